#include "ui/Main.h"

#include "widgets/application.h"
#include "widgets/timer.h"

#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>

TForm1::TForm1(QWidget* owner)
    : QWidget(owner), Commands(std::make_unique<TFormCommands>(
                          *this, TSettingsPlace::TStartDirectory,
                          [this](const std::string& message) { PostReport(message); })),
      GameWatch(&Commands->GameWatch()) {
    BuildLayout();
    BindEvents();
    BuildPopupMenu();
    WatchReleases();
}

TForm1::~TForm1() {
    // First: from here on no worker may post to the window.
    Commands.reset();
}

// The desktop's own report when nothing could be started: one error box
// owned by the window, shown on its thread (the worker touches no widget).
// The text crosses through the report queue, as in the Win32 window, and the
// call by its name, so that no object the worker made is read on the
// window's thread without a lock the race checker can see. A report posted
// as the window goes is dropped with it.
void TForm1::PostReport(const std::string& message) {
    reports_.Post(message);
    QMetaObject::invokeMethod(this, "TakeReports", Qt::QueuedConnection);
}

void TForm1::TakeReports() {
    for (const std::string& message : reports_.Take())
        ShowException(QString::fromStdString(message));
}

void TForm1::BindEvents() {
    auto bind = [this](QPushButton* button, void (TForm1::*handler)(QObject*)) {
        connect(button, &QPushButton::clicked, this,
                [this, button, handler] { Guarded([&] { (this->*handler)(button); }); });
    };
    bind(Button1, &TForm1::Button1Click);
    bind(Button2, &TForm1::Button2Click);
    bind(Button3, &TForm1::Button3Click);
    bind(Button4, &TForm1::Button4Click);
    bind(Button5, &TForm1::Button5Click);
    bind(Button6, &TForm1::Button6Click);
    connect(LinkLabel1, &QLabel::linkActivated, this, [this](const QString& link) {
        Guarded([&] { LinkLabel1LinkClick(LinkLabel1, link); });
    });
    Timer1->OnTimer = [this] {
        tickErrors_.Run(
            [this] { Timer1Timer(Timer1); },
            [](const std::string& message) { ShowException(QString::fromStdString(message)); });
    };
}

// Close events of the folders' held tracks come on a descriptor: read only
// when there are some, so the wait costs nothing between them.
void TForm1::WatchReleases() {
    if (const std::intptr_t handle = Commands->ReleaseHandle(); handle >= 0) {
        auto* events =
            new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read, this);
        connect(events, &QSocketNotifier::activated, this, [this] { Released(); });
    }
    releaseTimer_ = new TTimer(this);
    releaseTimer_->SetEnabled(false);
    releaseTimer_->OnTimer = [this] { Released(); };
}

void TForm1::Released() {
    tickErrors_.Run(
        [this] { Commands->Released(); },
        [](const std::string& message) { ShowException(QString::fromStdString(message)); });
}

void TForm1::SetReleaseTimer(std::uint32_t milliseconds) {
    if (!releaseTimer_)
        return;
    if (milliseconds != 0)
        releaseTimer_->SetInterval(milliseconds);
    releaseTimer_->SetEnabled(milliseconds != 0);
}
