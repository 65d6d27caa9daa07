#pragma once
// The window with scripted dialogs: a test says what the person answers in
// the folder picker and the file dialog, and sees what each was asked.
#include "test_support.h"
#include "ui/Main.h"
#include "widgets/dialogs.h"

#include <QString>
#include <QStringList>

#include <string>

#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Readable Qt strings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(list[i], os);
    }
    *os << '}';
}

namespace test {

class ScriptedDialogs : public TDialogs {
  public:
    // Answers, taken in order; nothing means the user cancelled. A showing
    // with no answer left fails the test and cancels.
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<std::optional<TOpenFileAnswer>> fileAnswers;

    // What each showing was asked, and by which window.
    std::vector<TFolderPickerRequest> folderRequests;
    std::vector<TOpenFileRequest> fileRequests;
    std::vector<QWidget*> owners;
    std::vector<QUrl> openedUrls;

    std::optional<QString> PickFolder(QWidget* owner, const TFolderPickerRequest& request) override;
    std::optional<TOpenFileAnswer> OpenFile(QWidget* owner,
                                            const TOpenFileRequest& request) override;
    void OpenUrl(const QUrl& url) override;
};

// "Setting.dat" with the designed values and no folders.
inline const std::string DesignedSettings = "\xEF\xBB\xBF"
                                            "c:\\mugen\\mugen.exe\r\n90\r\n";

// A shown window started from a folder of its own that holds the given
// "Setting.dat"; its dialogs are scripted and its message boxes recorded.
struct Window {
    explicit Window(const std::string& settings = DesignedSettings);
    ~Window();
    BoxRecorder boxes;
    TempDir start;
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;

    QStringList Folders() const;
    // Clicks a button with the mouse, as the user does.
    void Press(QWidget* button) const;
};

} // namespace test
