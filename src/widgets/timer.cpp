#include "widgets/timer.h"

#include <algorithm>
#include <chrono>

namespace {
std::chrono::nanoseconds SteadyNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}
} // namespace

TTimer::TTimer(QObject* parent) : QObject(parent), rule_(&SteadyNow) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TTimer::Expired);
}

void TTimer::SetInterval(std::uint32_t ms) {
    if (rule_.SetInterval(ms))
        Rearm();
}

void TTimer::SetEnabled(bool on) {
    if (rule_.SetEnabled(on))
        Rearm();
}

void TTimer::SetLongestWait(int ms) {
    rule_.SetLongestWait(static_cast<std::uint32_t>(std::max(ms, 1)));
    Rearm();
}

void TTimer::Rearm() {
    ++generation_;
    timer_.stop();
    if (const auto wait = rule_.Arm())
        timer_.start(static_cast<int>(*wait));
}

void TTimer::Expired() {
    const TTimerRule::TExpiry expiry = rule_.Expired();
    if (expiry.NextWait)
        timer_.start(static_cast<int>(*expiry.NextWait));
    if (expiry.Tick)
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
            if (armed != generation_ || !rule_.Ticking())
                return;
            if (OnTimer)
                OnTimer();
        },
        Qt::QueuedConnection);
}
