#pragma once
// The settings window and the state it owns.
#include "launch/launch.h"
#include "platform/dialogs.h"
#include "platform/file_list.h"
#include "settings/string_list.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class QFrame;
class TCSpinEdit;
class TTimer;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // Controls, named as the layout names them.
    QListWidget* ListBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label3 = nullptr;
    TCSpinEdit* CSpinEdit1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button5 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* LinkLabel1 = nullptr;
    QPushButton* Button6 = nullptr;
    TTimer* Timer1 = nullptr;
    TFileListBox FileListBox1;
    TOpenDialog OpenDialog1;

    // The folder picker, file dialog and desktop "open" the commands use;
    // tests put scripted ones here.
    TDialogs* Dialogs = &SystemDialogs();

    // Event handlers.
    void Button4Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button5Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void LinkLabel1LinkClick(QObject* Sender, const QString& Link);
    void Button3Click(QObject* Sender);
    void Button6Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);

    const TLaunchBlock& LaunchBlock() const { return LaunchBlock_; }

private:
    void BuildLayout();
    void BindEvents();
    void LoadSettings();
    void SaveSettings();

    std::unique_ptr<TStringList> SettingsList;
    TLaunchBlock LaunchBlock_;

    // The folder "&Add..." picked last; empty until the first pick and
    // after it has vanished from disk.
    QString LastPickedFolder;
};

// The one window object, and the flag the launch worker sets when the game
// has ended.
extern TForm1* Form1;
extern std::atomic<bool> MugenExited;
