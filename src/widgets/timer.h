#pragma once
// The window library's timer over QTimer, following the timer's rules
// (commands/timer_rule.h): QTimer only waits, the rules say when to tick.
#include "commands/timer_rule.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class TTimer : public QObject {
    Q_OBJECT
  public:
    explicit TTimer(QObject* parent = nullptr);

    std::uint32_t Interval() const { return rule_.Interval(); }
    void SetInterval(std::uint32_t ms);
    bool Enabled() const { return rule_.Enabled(); }
    void SetEnabled(bool on);

    // Milliseconds until the next tick is due, or -1 when none is pending.
    std::int64_t RemainingTime() const { return rule_.RemainingTime(); }

    // The longest single wait handed to QTimer; a longer period is chained.
    // Tests shorten it to see the chaining at work.
    void SetLongestWait(int ms);

    std::function<void()> OnTimer;

  private:
    void Rearm();
    void Expired();
    void PostTick();

    QTimer timer_;
    TTimerRule rule_;
    // Counts the armings, so that a tick posted before a re-arm or a switch
    // off is dropped, as the other OS drops a pending timer message.
    std::uint64_t generation_ = 0;
};
