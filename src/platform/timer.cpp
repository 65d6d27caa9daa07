/*
 * Keeps the interval and the enabled flag itself and restarts the QTimer from both when either
 * changes.
 */
#include "platform/timer.h"

TTimer::TTimer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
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

void TTimer::Rearm() {
    timer_.stop();
    // A QTimer at 0 would fire continually, and start takes an int; such intervals leave it
    // stopped.
    if (enabled_ && interval_ != 0 && interval_ <= static_cast<std::uint32_t>(INT32_MAX))
        timer_.start(static_cast<int>(interval_));
}
