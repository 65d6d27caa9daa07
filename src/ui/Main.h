#pragma once
// The settings window and the state it owns.
#include "launch/launch.h"
#include "platform/file_list.h"
#include "settings/settings_place.h"
#include "settings/string_list.h"
#include "shuffle/former_names.h"
#include "shuffle/session.h"
#include "widgets/dialogs.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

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

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // Builds the controls only; StartUpForm (ui/startup.h) does the rest of
    // what start-up does before the window shows.
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // Controls, named as the layout names them, with what they show.
    QListWidget* ListBox1 = nullptr;       // the folders to shuffle
    QLabel* Label1 = nullptr;              // "Target Folder(s) to randomise mp3 files"
    QPushButton* Button1 = nullptr;        // "&Add..."
    QLabel* Label2 = nullptr;              // "MUGEN application file"
    QPushButton* Button2 = nullptr;        // "..." (browse for the game)
    QLabel* Label3 = nullptr;              // "Randomise Interval"
    TCSpinEdit* CSpinEdit1 = nullptr;      // the interval in seconds
    QLabel* Label4 = nullptr;              // "Seconds"
    QLabel* Label5 = nullptr;              // "Note : If you use SSD, ..."
    QPlainTextEdit* Memo1 = nullptr;       // the notes
    QPushButton* Button3 = nullptr;        // "&Save"
    QPushButton* Button4 = nullptr;        // "&Close"
    QLineEdit* Edit1 = nullptr;            // the game path
    QPushButton* Button5 = nullptr;        // "&Delete"
    QFrame* Bevel1 = nullptr;              // the line above the bottom row
    QLabel* Label6 = nullptr;              // "© Vintorel authors"
    QLabel* LinkLabel1 = nullptr;          // "Visit website"
    QPushButton* Button6 = nullptr;        // "Launch MUGEN"
    TTimer* Timer1 = nullptr;              // the shuffle tick
    TFileListBox FileListBox1;             // the listing of one folder's mp3 files
    TOpenDialog OpenDialog1;               // the game file dialog
    std::unique_ptr<TGameWatch> GameWatch; // starts the game; owns MugenExited

    // The folder list's context menu, and the record of former names that
    // the ticks keep and its "Restore former names" gives back.
    QMenu* PopupMenu1 = nullptr;
    QAction* RestoreFormerNames1 = nullptr;
    TFormerNames FormerNames;
    // What every tick steps the folders through.
    TShuffleSession Shuffle{FileListBox1, FormerNames};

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

    // Reads "Setting.dat" into the controls; a missing file only brings the
    // "Can't load" box.
    void LoadSettings();
    // Where "Setting.dat" is read and saved (--user-settings).
    TSettingsPlace SettingsPlace = TSettingsPlace::TStartDirectory;

    const TLaunchBlock& LaunchBlock() const { return LaunchBlock_; }

  private:
    void BuildLayout();
    void BindEvents();
    void BuildPopupMenu();
    void SaveSettings();

    std::unique_ptr<TStringList> SettingsList;
    TLaunchBlock LaunchBlock_;
    bool tickErrorShown_ = false;

    // The folder "&Add..." picked last; empty until the first pick and
    // after it has vanished from disk.
    QString LastPickedFolder;
};
