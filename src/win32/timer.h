#pragma once
// The window library's timer over SetTimer on a window: assigning the value
// a property already holds does nothing, a new value re-arms, interval 0
// never ticks, and the interval is 32-bit unsigned milliseconds (periods
// longer than SetTimer takes are waited for in parts towards one deadline).
// Ticks arrive as WM_TIMER, so they keep coming while a modal box's loop
// runs.
#include <windows.h>

#include <cstdint>
#include <functional>

class TTimer {
  public:
    // The window whose WM_TIMER with this id the timer handles.
    TTimer(HWND window, UINT_PTR id);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

    // The longest single wait handed to SetTimer; a longer period is
    // chained. Tests shorten it to see the chaining at work.
    void SetLongestWait(std::uint32_t ms);

    // The window procedure hands each WM_TIMER here; true when it was this
    // timer's (OnTimer has then run when a tick was due).
    bool HandleTimerMessage(WPARAM id);

    std::function<void()> OnTimer;

  private:
    void Rearm();

    HWND window_;
    UINT_PTR id_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
    std::uint32_t longestWait_ = USER_TIMER_MAXIMUM;
    bool chained_ = false;
    ULONGLONG deadline_ = 0;
};
