#pragma once
// The settings window and the state it owns.
#include "commands/form_commands.h"
#include "commands/form_design.h"
#include "commands/report_queue.h"
#include "widgets/dialogs.h"
#include "widgets/spin_edit.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QAction;
class TTimer;

// The widget each kind of control is made as (ui/layout.cpp).
template <TControlKind Kind> struct TWidgetOf;
template <> struct TWidgetOf<TControlKind::Label> { using Type = QLabel; };
template <> struct TWidgetOf<TControlKind::ListBox> { using Type = QListWidget; };
template <> struct TWidgetOf<TControlKind::Button> { using Type = QPushButton; };
template <> struct TWidgetOf<TControlKind::Edit> { using Type = QLineEdit; };
template <> struct TWidgetOf<TControlKind::SpinEdit> { using Type = TCSpinEdit; };
template <> struct TWidgetOf<TControlKind::Memo> { using Type = QPlainTextEdit; };
template <> struct TWidgetOf<TControlKind::Bevel> { using Type = QFrame; };
template <> struct TWidgetOf<TControlKind::LinkLabel> { using Type = QLabel; };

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

    // The designed controls (commands/form_design.h) by their names, each as
    // the widget its kind is made as: Control<"Edit1">() is the game path.
    template <TControlName Name> auto* Control() const {
        using TWidget = typename TWidgetOf<FormControls[Name.Index].Kind>::Type;
        return static_cast<TWidget*>(controls_[Name.Index]);
    }
    TTimer* Timer1 = nullptr; // the shuffle tick
    TOpenDialog OpenDialog1;  // the game file dialog

    // The window's rules and the state they own, among it the game watch
    // (with MugenExited).
    std::unique_ptr<TFormCommands> Commands;
    TGameWatch* const GameWatch;

    // The folder list's context menu as designed; its kind items ("mp3
    // files" ... "wav files") in the order of kKindItems.
    QMenu* PopupMenu1 = nullptr;
    template <TMenuItemName Name> QAction* MenuItem() const { return menuItems_[Name.Index]; }
    std::vector<QAction*> FilesKind1;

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
    // Greys the menu's items about the selected folder while none is, and
    // checks the selected entry's kind.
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
    // Runs the handler the design gives the control or menu item.
    void Click(std::string_view name, QObject* sender);
    void BuildPopupMenu();
    void PostReport(const std::string& message);
    // The game let go of a track a step left: its folder is stepped again.
    void WatchReleases();
    void Released();

    std::array<QWidget*, std::size(FormControls)> controls_{};
    // Null for the separators and for the kind items' row.
    std::array<QAction*, std::size(PopupMenuItems)> menuItems_{};

    TReportQueue reports_;

    TTickErrorBox tickErrors_;
    // Where the system tells of a let-go track with no event, it is looked
    // at on this timer instead.
    TTimer* releaseTimer_ = nullptr;
};
