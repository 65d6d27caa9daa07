#include "ui/Main.h"

#include "launch/interval.h"
#include "widgets/spin_edit.h"
#include "widgets/timer.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>

#include <cstdint>

void TForm1::Button6Click(QObject*) {
    GameWatch->MugenExited.store(false);
    const std::int32_t seconds = CSpinEdit1->Value();
    Timer1->SetInterval(IntervalMilliseconds(seconds));
    Timer1->SetEnabled(true);
    LaunchBlock_.Handle = static_cast<std::uintptr_t>(winId());
    LaunchBlock_.GamePath = QFile::encodeName(Edit1->text()).toStdString();
    GameWatch->Start(LaunchBlock_);
}

void TForm1::Timer1Timer(QObject*) {
    if (GameWatch->MugenExited.load()) {
        Timer1->SetEnabled(false);
        return;
    }
    // The count is read anew after each folder; an error ends the tick here
    // and the timer stays on.
    Shuffle.Tick(
        [this] { return static_cast<std::size_t>(ListBox1->count()); },
        [this](std::size_t i) {
            return QFile::encodeName(ListBox1->item(static_cast<int>(i))->text()).toStdString();
        });
}
