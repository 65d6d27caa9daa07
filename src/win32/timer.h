#pragma once
// The window library's timer over SetTimer on a window, following the
// timer's rules (commands/timer_rule.h): SetTimer only waits, the rules say
// when to tick. Ticks arrive as WM_TIMER, so they keep coming while a modal
// box's loop runs.
#include "commands/timer_rule.h"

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

    std::uint32_t Interval() const { return rule_.Interval(); }
    void SetInterval(std::uint32_t ms);
    bool Enabled() const { return rule_.Enabled(); }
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
    TTimerRule rule_;
};
