#pragma once
// The window library's timer over QTimer: assigning the value a property
// already holds does nothing, a new value re-arms, interval 0 never ticks,
// and the interval is 32-bit unsigned milliseconds. Periods longer than
// QTimer takes are made of shorter waits towards one deadline.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>

class TTimer : public QObject {
    Q_OBJECT
  public:
    explicit TTimer(QObject* parent = nullptr);

    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

    // Milliseconds until the next tick is due, or -1 when none is pending.
    std::int64_t RemainingTime() const;

    // The longest single wait handed to QTimer; a longer period is chained.
    // Tests shorten it to see the chaining at work.
    void SetLongestWait(int ms);

    std::function<void()> OnTimer;

  private:
    void Rearm();
    void Expired();
    void PostTick();

    using Clock = std::chrono::steady_clock;
    QTimer timer_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
    int longestWait_;
    // Set when the period is longer than one wait: ticks come at this moment.
    bool chained_ = false;
    Clock::time_point deadline_;
    // Counts the armings, so that a tick posted before a re-arm or a switch
    // off is dropped, as the other OS drops a pending timer message.
    std::uint64_t generation_ = 0;
};
