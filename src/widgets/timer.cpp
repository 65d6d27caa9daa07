#include "widgets/timer.h"

#include <algorithm>
#include <climits>

TTimer::TTimer(QObject* parent) : QObject(parent), longestWait_(INT_MAX) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TTimer::Expired);
}

void TTimer::SetInterval(std::uint32_t ms) {
    if (ms == interval_)
        return;
    interval_ = ms;
    Rearm();
}

void TTimer::SetEnabled(bool on) {
    if (on == enabled_)
        return;
    enabled_ = on;
    Rearm();
}

void TTimer::SetLongestWait(int ms) {
    longestWait_ = std::max(ms, 1);
    Rearm();
}

std::int64_t TTimer::RemainingTime() const {
    if (!timer_.isActive())
        return -1;
    if (!chained_)
        return timer_.remainingTime();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return std::max<std::int64_t>(left.count(), 0);
}

void TTimer::Rearm() {
    ++generation_;
    timer_.stop();
    chained_ = false;
    if (!enabled_ || interval_ == 0)
        return;
    if (interval_ <= static_cast<std::uint32_t>(longestWait_)) {
        timer_.setSingleShot(false);
        timer_.start(static_cast<int>(interval_));
        return;
    }
    chained_ = true;
    deadline_ = Clock::now() + std::chrono::milliseconds(interval_);
    timer_.setSingleShot(true);
    timer_.start(longestWait_);
}

void TTimer::Expired() {
    if (chained_) {
        const auto now = Clock::now();
        if (now < deadline_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count();
            timer_.start(static_cast<int>(std::min<std::int64_t>(left, longestWait_)));
            return;
        }
        // Missed periods are not made up: the next one counts from now.
        deadline_ = now + std::chrono::milliseconds(interval_);
        timer_.start(longestWait_);
    }
    PostTick();
}

// The tick runs from a posted event rather than inside QTimer's own
// activation: Qt never re-enters a timer whose handler is still running, but
// ticks must go on while a tick shows a modal box.
void TTimer::PostTick() {
    const std::uint64_t armed = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, armed] {
            if (armed != generation_ || !enabled_ || interval_ == 0)
                return;
            if (OnTimer)
                OnTimer();
        },
        Qt::QueuedConnection);
}
