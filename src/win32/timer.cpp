/*
 * Runs a repeating timer over a window's WM_TIMER, with rule_ deciding the length of each wait and
 * whether its end is a tick. A changed setting restarts the wait through Rearm, while an expiry
 * asks the rule for the next one.
 */
#include "win32/timer.h"

#include "platform/errors.h"

#include <algorithm>
#include <chrono>

namespace {
// The clock SetTimer counts on.
std::chrono::nanoseconds TickNow() {
    return std::chrono::milliseconds(GetTickCount64());
}
} // namespace

TTimer::TTimer(HWND window, UINT_PTR id)
    : window_(window), id_(id), rule_(&TickNow, USER_TIMER_MAXIMUM) {}

TTimer::~TTimer() {
    if (IsWindow(window_))
        KillTimer(window_, id_);
}

void TTimer::SetInterval(std::uint32_t ms) {
    if (rule_.SetInterval(ms))
        Rearm();
}

void TTimer::SetEnabled(bool on) {
    if (rule_.SetEnabled(on))
        Rearm();
}

void TTimer::SetLongestWait(std::uint32_t ms) {
    rule_.SetLongestWait(std::clamp<std::uint32_t>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    Rearm();
}

void TTimer::Rearm() {
    KillTimer(window_, id_);
    if (const auto wait = rule_.Arm()) {
        if (!SetTimer(window_, id_, *wait, nullptr))
            throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
    }
}

bool TTimer::HandleTimerMessage(WPARAM id) {
    if (id != id_)
        return false;
    const TTimerRule::TExpiry expiry = rule_.Expired();
    // The next wait is set before OnTimer runs, so a handler that changes the interval or disables
    // the timer has the last word.
    if (expiry.NextWait)
        SetTimer(window_, id_, *expiry.NextWait, nullptr);
    if (expiry.Tick && OnTimer)
        OnTimer();
    return true;
}
