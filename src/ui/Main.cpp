#include "ui/Main.h"

#include "widgets/application.h"
#include "widgets/timer.h"

#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>

TForm1::TForm1(TSettingsPlace place, QWidget* owner)
    : QWidget(owner),
      Commands(std::make_unique<TFormCommands>(
          *this, place, [this](const std::string& message) { PostReport(message); })),
      GameWatch(&Commands->GameWatch()) {
    BuildLayout();
    BuildPopupMenu();
    BindEvents();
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

void TForm1::Click(std::string_view name, QObject* sender) {
    if (const auto handler = TFormClicks<TForm1>::For(name))
        Guarded([&] { (this->*handler)(sender); });
}

// Every button and menu item to the handler the design gives it.
void TForm1::BindEvents() {
    for (std::size_t i = 0; i < std::size(FormControls); ++i) {
        if (FormControls[i].Kind != TControlKind::Button)
            continue;
        auto* button = static_cast<QPushButton*>(controls_[i]);
        connect(button, &QPushButton::clicked, this,
                [this, button, name = FormControls[i].Name] { Click(name, button); });
    }
    for (std::size_t i = 0; i < std::size(PopupMenuItems); ++i) {
        if (QAction* item = menuItems_[i])
            connect(item, &QAction::triggered, this,
                    [this, item, name = PopupMenuItems[i].Name] { Click(name, item); });
    }
    QLabel* link = Control<"LinkLabel1">();
    connect(link, &QLabel::linkActivated, this, [this, link](const QString& target) {
        Guarded([&] { LinkLabel1LinkClick(link, target); });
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
