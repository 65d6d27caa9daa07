#pragma once
// The settings window and the state it owns.
#include "commands/form_commands.h"
#include "commands/report_queue.h"
#include "widgets/dialogs.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class QFrame;
class QMenu;
class QAction;
class TCSpinEdit;
class TTimer;

// Draws the controls and routes their events to the window's rules
// (commands/form_commands.h), whose questions about the controls it answers.
class TForm1 : public QWidget, public TFormControls {
    Q_OBJECT
  public:
    // Builds the controls only, with "Setting.dat" at place; StartUpForm
    // (ui/startup.h) does the rest of what start-up does before the window
    // shows.
    explicit TForm1(TSettingsPlace place, QWidget* owner = nullptr);
    ~TForm1() override;

    // Controls, by their designed names; commands/form_design.h holds their
    // captions and places.
    QListWidget* ListBox1 = nullptr;  // the folders to shuffle
    QLabel* Label1 = nullptr;         // names the folder list
    QPushButton* Button1 = nullptr;   // adds a folder
    QLabel* Label2 = nullptr;         // names the game path
    QPushButton* Button2 = nullptr;   // browses for the game
    QLabel* Label3 = nullptr;         // names the interval
    TCSpinEdit* CSpinEdit1 = nullptr; // the interval in seconds
    QLabel* Label4 = nullptr;         // the interval's unit
    QLabel* Label5 = nullptr;         // the note on short intervals
    QPlainTextEdit* Memo1 = nullptr;  // the notes
    QPushButton* Button3 = nullptr;   // saves the settings
    QPushButton* Button4 = nullptr;   // closes the window
    QLineEdit* Edit1 = nullptr;       // the game path
    QPushButton* Button5 = nullptr;   // deletes the selected folder
    QFrame* Bevel1 = nullptr;         // the line above the bottom row
    QLabel* Label6 = nullptr;         // the credit
    QLabel* LinkLabel1 = nullptr;     // the link to the website
    QPushButton* Button6 = nullptr;   // launches the game
    TTimer* Timer1 = nullptr;         // the shuffle tick
    TOpenDialog OpenDialog1;          // the game file dialog

    // The window's rules and the state they own, among it the game watch
    // (with MugenExited).
    std::unique_ptr<TFormCommands> Commands;
    TGameWatch* const GameWatch;

    // The folder list's context menu: "Restore former names", and the kind
    // of music of the selected entry ("mp3 files" ... "wav files").
    QMenu* PopupMenu1 = nullptr;
    QAction* RestoreFormerNames1 = nullptr;
    QAction* CheckStages1 = nullptr;  // opens the stage check (ui/stage_dialog.h)
    std::vector<QAction*> FilesKind1; // in the order of kKindItems

    // The folder picker, file dialog and desktop "open" the commands use;
    // tests put scripted ones here.
    TDialogs* Dialogs = &SystemDialogs();

    // Event handlers.
    void Button4Click(QObject* Sender);                             // "&Close"
    void Button1Click(QObject* Sender);                             // "&Add..."
    void Button5Click(QObject* Sender);                             // "&Delete"
    void Button2Click(QObject* Sender);                             // "..."
    void LinkLabel1LinkClick(QObject* Sender, const QString& Link); // "Visit website"
    void Button3Click(QObject* Sender);                             // "&Save"
    void Button6Click(QObject* Sender);                             // "Launch MUGEN"
    void Timer1Timer(QObject* Sender);                              // each tick

    void RestoreFormerNames1Click(QObject* Sender); // "Restore former names"
    void CheckStages1Click(QObject* Sender);        // "Check stages..."
    // The game's file as the stage check reads it.
    std::string GameFile() const;
    // A kind item: the selected entry rewritten for that kind.
    void FilesKindClick(QObject* Sender, TMusicKind Kind);
    // Checks the selected entry's kind in the menu.
    void ShowFilesKind();

    // Reads "Setting.dat" into the controls; a missing file only brings the
    // "Can't load" box, and not even that at a place of the program's own.
    void LoadSettings() { Commands->LoadSettings(); }

    const TLaunchBlock& LaunchBlock() const { return Commands->LaunchBlock(); }

    // The controls' values, as the rules ask for them.
    std::string GamePath() const override;
    void SetGamePath(const std::string& path) override;
    std::string IntervalText() const override;
    void SetIntervalText(const std::string& text) override;
    std::int32_t IntervalValue() override;
    std::size_t FolderCount() const override;
    std::string Folder(std::size_t index) const override;
    void AddFolder(const std::string& folder) override;
    std::optional<std::size_t> SelectedFolder() const override;
    void DeleteFolder(std::size_t index) override;
    void SetTimerInterval(std::uint32_t milliseconds) override;
    void SetTimerEnabled(bool on) override;
    std::uintptr_t NativeHandle() const override;
    void SetReleaseTimer(std::uint32_t milliseconds) override;
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    void ShowNotice(const std::string& text) override;
    std::optional<std::string> PickFolder(const std::string& instruction,
                                          const std::string& start) override;
    std::optional<std::string> PickGameFile(const std::string& current) override;

    // Shows the launch reports posted from the workers.
    Q_INVOKABLE void TakeReports();

  private:
    void BuildLayout();
    void BindEvents();
    void BuildPopupMenu();
    void PostReport(const std::string& message);
    // The game let go of a track a step left: its folder is stepped again.
    void WatchReleases();
    void Released();

    TReportQueue reports_;

    TTickErrorBox tickErrors_;
    // Where the system tells of a let-go track with no event, it is looked
    // at on this timer instead.
    TTimer* releaseTimer_ = nullptr;
};
