#include "ui/Main.h"

#include "platform/timer.h"
#include "shuffle/folder_shuffle.h"
#include "widgets/spin_edit.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>

#include <cstdint>

namespace {
// The period for an interval in seconds. A product within the signed 32-bit
// range is taken as its 32 bits read unsigned, so a negative interval from
// the file gives a period of weeks. Beyond that range, only an unedited file
// can lead, and the low 32 bits would be an arbitrary period, as short as a
// few milliseconds; such an interval gets the longest period instead.
std::uint32_t IntervalMilliseconds(std::int32_t seconds) {
    const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
    if (ms < INT32_MIN || ms > std::int64_t{UINT32_MAX})
        return UINT32_MAX;
    return static_cast<std::uint32_t>(ms);
}
} // namespace

void TForm1::Button6Click(QObject*) {
    GameWatch->MugenExited.store(false);
    const std::int32_t seconds = CSpinEdit1->Value();
    Timer1->SetInterval(IntervalMilliseconds(seconds));
    Timer1->SetEnabled(true);
    LaunchBlock_.Handle = winId();
    LaunchBlock_.GamePath = Edit1->text();
    GameWatch->Start(LaunchBlock_);
}

void TForm1::Timer1Timer(QObject*) {
    if (GameWatch->MugenExited.load()) {
        Timer1->SetEnabled(false);
        return;
    }
    if (ListBox1->count() == 0)
        return;
    // The count is read anew after each folder; an error ends the tick here
    // and the timer stays on.
    int i = 0;
    do {
        ShuffleFolder(FileListBox1, QFile::encodeName(ListBox1->item(i)->text()).toStdString());
        ++i;
    } while (i < ListBox1->count());
}
