// The window's handlers, each routed to its rule, and the controls' values
// as the rules ask for them.
#include "platform/errors.h"
#include "platform/win32/wide.h"
#include "win32/Main.h"
#include "win32/application.h"
#include "win32/form_parts.h"

#include <shellapi.h>

// The event handlers: thin, each the command of its name.

void TForm1::Button1Click() {
    commands_->Add();
}

void TForm1::Button2Click() {
    commands_->Browse();
}

void TForm1::Button3Click() {
    commands_->Save();
}

void TForm1::Button4Click() {
    // Sent, not posted: Handle destroys the window before this returns, leaving hwnd_ null and
    // both timers gone, so nothing after it may use them.
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void TForm1::Button5Click() {
    commands_->Delete();
}

void TForm1::Button6Click() {
    // The press may shuffle as a tick does: its error is shown as a tick's,
    // so the ticks under its box don't stack another.
    tickErrors_.Run([this] { commands_->Launch(); }, ShowException);
}

void TForm1::LinkLabel1LinkClick(const std::wstring& link) {
    ShellExecuteW(hwnd_, L"open", link.c_str(), nullptr, nullptr, SW_SHOW);
}

void TForm1::Timer1Timer() {
    tickErrors_.Run([this] { commands_->Tick(); }, ShowException);
}

void TForm1::SpinStep(int direction) {
    // Each step starts from the text as it stands, typed or not. SpinEditProc passes only the
    // sign, so a delta of 5 still makes one step.
    const std::wstring text = WindowText(Control<"CSpinEdit1">());
    SetWindowTextW(Control<"CSpinEdit1">(),
                   FromU16(IntegerText(spinRules_.Stepped(View(text), direction))).c_str());
}

void TForm1::SpinFocusLost() {
    const std::wstring text = WindowText(Control<"CSpinEdit1">());
    // Without a value from the rule the text stays untouched.
    if (const auto value = spinRules_.OnFocusLost(View(text)))
        SetWindowTextW(Control<"CSpinEdit1">(), FromU16(IntegerText(*value)).c_str());
}

// TFormControls

std::string TForm1::GamePath() const {
    return FromWide(WindowText(Control<"Edit1">()));
}

void TForm1::SetGamePath(const std::string& path) {
    SetWindowTextW(Control<"Edit1">(), ToWide(path).c_str());
}

std::string TForm1::IntervalText() const {
    return FromWide(WindowText(Control<"CSpinEdit1">()));
}

void TForm1::SetIntervalText(const std::string& text) {
    SetWindowTextW(Control<"CSpinEdit1">(), ToWide(text).c_str());
}

std::int32_t TForm1::IntervalValue() {
    const std::wstring text = WindowText(Control<"CSpinEdit1">());
    const TSpinRules::TRead read = spinRules_.Read(View(text));
    // The value fallen back to is also written into the box, so the text shown and the number
    // returned agree; this is why the method isn't const.
    if (read.FallBack)
        SetWindowTextW(Control<"CSpinEdit1">(), FromU16(IntegerText(read.Value)).c_str());
    return read.Value;
}

std::size_t TForm1::FolderCount() const {
    const LRESULT count = SendMessageW(Control<"ListBox1">(), LB_GETCOUNT, 0, 0);
    // LB_ERR is -1, which the cast would turn into a huge count.
    return count == LB_ERR ? 0 : static_cast<std::size_t>(count);
}

std::string TForm1::Folder(std::size_t index) const {
    const LRESULT length = SendMessageW(Control<"ListBox1">(), LB_GETTEXTLEN, index, 0);
    if (length == LB_ERR)
        throw EStringListError(Format("List index out of bounds (%1)", {std::to_string(index)}));
    // LB_GETTEXTLEN leaves out the closing NUL but LB_GETTEXT writes it: an entry of 8 characters
    // needs room for 9, and the resize below cuts it back to 8.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(Control<"ListBox1">(), LB_GETTEXT, index,
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
    return FromWide(text);
}

void TForm1::AddFolder(const std::string& folder) {
    const LRESULT added = SendMessageW(Control<"ListBox1">(), LB_ADDSTRING, 0,
                                       reinterpret_cast<LPARAM>(ToWide(folder).c_str()));
    // Both failure codes are negative, while a successful add returns the new entry's index, 0
    // included. Either one throws before the scroll range is touched.
    if (added == LB_ERR || added == LB_ERRSPACE)
        throw Exception(SystemErrorText(OutOfMemoryCode()));
    WidenListFor(Control<"ListBox1">(), ToWide(folder));
}

std::optional<std::size_t> TForm1::SelectedFolder() const {
    const LRESULT selected = SendMessageW(Control<"ListBox1">(), LB_GETCURSEL, 0, 0);
    // No selection is told apart from index 0, which is the first folder.
    if (selected == LB_ERR)
        return std::nullopt;
    return static_cast<std::size_t>(selected);
}

void TForm1::DeleteFolder(std::size_t index) {
    SendMessageW(Control<"ListBox1">(), LB_DELETESTRING, index, 0);
    // An index of -1 clears the selection, so SelectedFolder gives nothing until another entry is
    // chosen. The refit follows because the removed entry may have been the widest.
    SendMessageW(Control<"ListBox1">(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    FitListToEntries(Control<"ListBox1">());
}

void TForm1::SetTimerInterval(std::uint32_t milliseconds) {
    // The constructor makes the timers before the commands, so the commands can set them from
    // their own construction on; WM_DESTROY ends both.
    Timer1->SetInterval(milliseconds);
}

void TForm1::SetTimerEnabled(bool on) {
    Timer1->SetEnabled(on);
}

void TForm1::SetReleaseTimer(std::uint32_t milliseconds) {
    // Zero means off and leaves the interval alone. Otherwise the interval goes in before the
    // timer is enabled, so it doesn't start on the old one: 500 sets 500 and switches on, a later
    // 0 only switches off.
    if (milliseconds != 0)
        releaseTimer_->SetInterval(milliseconds);
    releaseTimer_->SetEnabled(milliseconds != 0);
}

std::uintptr_t TForm1::NativeHandle() const {
    // Gives 0 once WM_NCDESTROY has cleared the handle.
    return reinterpret_cast<std::uintptr_t>(hwnd_);
}
