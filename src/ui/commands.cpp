// The small commands of the window: folders in and out of the list, the game
// file, closing, and the website link.
#include "ui/Main.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>

#include <filesystem>
#include <system_error>

namespace {
bool IsExistingDirectory(const QString& path) {
    if (path.isEmpty())
        return false;
    std::error_code error;
    return std::filesystem::is_directory(QFile::encodeName(path).toStdString(), error);
}
} // namespace

void TForm1::Button4Click(QObject*) {
    close();
}

void TForm1::Button1Click(QObject*) {
    // The line above the picker names the folder that holds the last pick,
    // even when that pick has since gone from disk.
    const QString instruction =
        LastPickedFolder.left(LastPickedFolder.lastIndexOf(QLatin1Char('/')) + 1);
    // A vanished folder is forgotten now, whether or not the user then picks.
    if (!IsExistingDirectory(LastPickedFolder))
        LastPickedFolder.clear();

    const auto picked = Dialogs->PickFolder(this, {instruction, LastPickedFolder});
    if (!picked)
        return;
    LastPickedFolder = *picked;
    // As the picker gave it: no duplicate check, and the selection stays.
    ListBox1->addItem(LastPickedFolder);
}

void TForm1::Button5Click(QObject*) {
    const QModelIndexList selected = ListBox1->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    delete ListBox1->takeItem(selected.first().row());
    // Nothing is selected afterwards, so a second press does nothing.
    ListBox1->selectionModel()->clear();
}

void TForm1::Button2Click(QObject*) {
    OpenDialog1.FileName = Edit1->text();
    if (!OpenDialog1.Execute(*Dialogs, this))
        return;
    Edit1->setText(OpenDialog1.FileName);
}

void TForm1::LinkLabel1LinkClick(QObject*, const QString& Link) {
    Dialogs->OpenUrl(QUrl(Link));
}
