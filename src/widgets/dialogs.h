#pragma once
// The folder picker, the file-open dialog and the desktop's "open" action,
// behind one small interface: the program uses Qt's, tests give scripted
// answers.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

// What the folder picker is asked.
struct TFolderPickerRequest {
    QString Instruction; // the line shown above the folder view
    QString Selected;    // the folder selected as the picker opens; empty: none
};

// What the file-open dialog is asked.
struct TOpenFileRequest {
    QString FileName;    // shown in the file name box as the dialog opens
    QStringList Filters; // Qt name filters, "Description (*.ext)"
    int FilterIndex = 0; // the filter shown first, counted from 0
    QString DefaultExt;  // tried when a typed name has no extension
};

struct TOpenFileAnswer {
    QString FileName;    // full path of an existing file
    int FilterIndex = 0; // the filter in use when the user confirmed
};

class TDialogs {
  public:
    virtual ~TDialogs() = default;
    // Modal. The chosen folder's full path as the picker gives it, or
    // nothing when the user cancelled.
    virtual std::optional<QString> PickFolder(QWidget* owner,
                                              const TFolderPickerRequest& request) = 0;
    // Modal. Only an existing file can be confirmed; nothing when cancelled.
    // Never changes the process's current directory.
    virtual std::optional<TOpenFileAnswer> OpenFile(QWidget* owner,
                                                    const TOpenFileRequest& request) = 0;
    // Hands the address to the user's default handler; a failure is not reported.
    virtual void OpenUrl(const QUrl& url) = 0;
};

// Qt's own dialogs and QDesktopServices.
TDialogs& SystemDialogs();

// The window library's file-open dialog: its settings, and the filter in use
// at the last confirmed showing, which it keeps for the next one.
class TOpenDialog {
  public:
    QString FileName;
    QString DefaultExt;
    QStringList Filter;
    int FilterIndex = 1; // counted from 1

    // Shows the dialog; on confirmation takes the chosen file and filter and
    // returns true. A cancelled dialog changes nothing.
    bool Execute(TDialogs& dialogs, QWidget* owner);
};
