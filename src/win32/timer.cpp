#include "win32/timer.h"

#include "platform/errors.h"

#include <algorithm>

TTimer::TTimer(HWND window, UINT_PTR id) : window_(window), id_(id) {}

TTimer::~TTimer() {
    if (IsWindow(window_))
        KillTimer(window_, id_);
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

void TTimer::SetLongestWait(std::uint32_t ms) {
    longestWait_ = std::clamp<std::uint32_t>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    Rearm();
}

void TTimer::Rearm() {
    KillTimer(window_, id_);
    chained_ = false;
    if (!enabled_ || interval_ == 0)
        return;
    UINT wait = interval_;
    if (interval_ > longestWait_) {
        chained_ = true;
        deadline_ = GetTickCount64() + interval_;
        wait = longestWait_;
    }
    if (!SetTimer(window_, id_, wait, nullptr))
        throw Exception(SystemErrorText(static_cast<int>(GetLastError())));
}

bool TTimer::HandleTimerMessage(WPARAM id) {
    if (id != id_)
        return false;
    // A message that was already on its way when the timer was stopped.
    if (!enabled_ || interval_ == 0)
        return true;
    if (chained_) {
        const ULONGLONG now = GetTickCount64();
        if (now < deadline_) {
            SetTimer(window_, id_,
                     static_cast<UINT>(std::min<ULONGLONG>(deadline_ - now, longestWait_)),
                     nullptr);
            return true;
        }
        deadline_ = now + interval_;
        SetTimer(window_, id_, longestWait_, nullptr);
    }
    if (OnTimer)
        OnTimer();
    return true;
}
