// The window's handlers, each routed to its rule, and the controls' values
// as the rules ask for them.
#include "ui/Main.h"

#include "widgets/application.h"
#include "widgets/spin_edit.h"
#include "widgets/timer.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>

namespace {
// Takes the bytes as UTF-8, the encoding toStdString writes in the getters below, so text set
// through a setter and read back keeps its characters.
QString Shown(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

void TForm1::Button4Click(QObject*) {
    close();
}

// Click runs this under Guarded, after finding it by the control's name. The rules were given this
// window as their TFormControls, so they reach the controls through the overrides further down.
void TForm1::Button1Click(QObject*) {
    Commands->Add();
}

void TForm1::Button5Click(QObject*) {
    Commands->Delete();
}

void TForm1::Button2Click(QObject*) {
    Commands->Browse();
}

// Link is the href that MakeControl put in the label. The label has opening of external links
// turned off, so the address is opened only by this call.
void TForm1::LinkLabel1LinkClick(QObject*, const QString& Link) {
    Dialogs->OpenUrl(QUrl(Link));
}

void TForm1::Button3Click(QObject*) {
    Commands->Save();
}

void TForm1::Button6Click(QObject*) {
    // The press may shuffle as a tick does: its error is shown as a tick's,
    // so the ticks under its box don't stack another.
    tickErrors_.Run(
        [this] { Commands->Launch(); },
        [](const std::string& message) { ShowException(QString::fromStdString(message)); });
}

void TForm1::Timer1Timer(QObject*) {
    Commands->Tick();
}

void TForm1::RestoreFormerNames1Click(QObject*) {
    Commands->Restore();
}

std::string TForm1::GamePath() const {
    return Control<"Edit1">()->text().toStdString();
}

void TForm1::SetGamePath(const std::string& path) {
    Control<"Edit1">()->setText(Shown(path));
}

std::string TForm1::IntervalText() const {
    return Control<"CSpinEdit1">()->Text().toStdString();
}

void TForm1::SetIntervalText(const std::string& text) {
    Control<"CSpinEdit1">()->SetText(Shown(text));
}

std::int32_t TForm1::IntervalValue() {
    return Control<"CSpinEdit1">()->Value();
}

std::size_t TForm1::FolderCount() const {
    return static_cast<std::size_t>(Control<"ListBox1">()->count());
}

std::string TForm1::Folder(std::size_t index) const {
    // item() gives null past the end, so index must be below FolderCount() at the time of the
    // call.
    return Control<"ListBox1">()->item(static_cast<int>(index))->text().toStdString();
}

void TForm1::AddFolder(const std::string& folder) {
    Control<"ListBox1">()->addItem(Shown(folder));
}

std::optional<std::size_t> TForm1::SelectedFolder() const {
    // Asks for the selection, not the current row: a list can have a current row with nothing
    // selected, and that must count as no folder.
    const QModelIndexList selected = Control<"ListBox1">()->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return static_cast<std::size_t>(selected.first().row());
}

void TForm1::DeleteFolder(std::size_t index) {
    // takeItem hands the item over to the caller, so it has to be deleted here. The rows after it
    // move up by one: with three folders, deleting index 1 makes the former index 2 the new index
    // 1.
    delete Control<"ListBox1">()->takeItem(static_cast<int>(index));
    // Nothing is selected afterwards, so a second press does nothing.
    Control<"ListBox1">()->selectionModel()->clear();
}

void TForm1::SetTimerInterval(std::uint32_t milliseconds) {
    Timer1->SetInterval(milliseconds);
}

void TForm1::SetTimerEnabled(bool on) {
    Timer1->SetEnabled(on);
}

std::uintptr_t TForm1::NativeHandle() const {
    // winId() makes the native window if there is none yet, so the handle is valid even before the
    // window is shown.
    return static_cast<std::uintptr_t>(winId());
}

// The leading :: is needed in this and the next two methods: inside the class the plain name finds
// the member, which hides the free function.
void TForm1::ShowMessage(const std::string& text) {
    ::ShowMessage(Shown(text));
}

bool TForm1::AskYesNo(const std::string& question) {
    return ::AskYesNo(Shown(question));
}

void TForm1::ShowNotice(const std::string& text) {
    ::ShowNotice(Shown(text));
}

std::optional<std::string> TForm1::PickFolder(const std::string& instruction,
                                              const std::string& start) {
    const auto picked = Dialogs->PickFolder(this, {Shown(instruction), Shown(start)});
    // No choice comes back as nullopt, kept apart from a chosen path.
    if (!picked)
        return std::nullopt;
    return picked->toStdString();
}

std::optional<std::string> TForm1::PickGameFile(const std::string& current) {
    // FileName carries the path both ways: it holds the current one going in, and is read back
    // only when Execute returns true.
    OpenDialog1.FileName = Shown(current);
    if (!OpenDialog1.Execute(*Dialogs, this))
        return std::nullopt;
    return OpenDialog1.FileName.toStdString();
}
