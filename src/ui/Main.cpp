#include "ui/Main.h"

#include "widgets/application.h"
#include "widgets/timer.h"

#include <QLabel>
#include <QPushButton>

namespace {
// The desktop's own report when nothing could be started: one error box
// owned by the window, shown on its thread (the worker touches no widget).
// A report posted as the window goes is dropped with it.
TLaunchReporter ReportTo(QWidget* window) {
    return [window](const std::string& message) {
        QMetaObject::invokeMethod(
            window, [text = QString::fromStdString(message)] { ShowException(text); },
            Qt::QueuedConnection);
    };
}
} // namespace

TForm1::TForm1(QWidget* owner)
    : QWidget(owner), Commands(std::make_unique<TFormCommands>(
                          *this, TSettingsPlace::TStartDirectory, ReportTo(this))),
      GameWatch(&Commands->GameWatch()), FileListBox1(Commands->FileListBox()),
      FormerNames(Commands->FormerNames()) {
    BuildLayout();
    BindEvents();
    BuildPopupMenu();
}

TForm1::~TForm1() {
    // First: from here on no worker may post to the window.
    GameWatch = nullptr;
    Commands.reset();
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
        try {
            Timer1Timer(Timer1);
        } catch (...) {
            // Ticks go on under a modal box, so a folder that stays broken
            // would stack one box per tick, each a level deeper in the stack,
            // until the program crashes. One open box already tells the user.
            if (tickErrorShown_)
                return;
            tickErrorShown_ = true;
            ShowException(std::current_exception());
            tickErrorShown_ = false;
        }
    };
}
