#pragma once
// The window library's timer rules, written once for each system's timer to
// follow: assigning the value a property already holds does nothing, a new
// value re-arms, interval 0 never ticks, and the interval is 32-bit unsigned
// milliseconds. A system timer waits at most so long at a time (QTimer and
// SetTimer both take a signed 32-bit wait); a longer period is made of
// shorter waits towards one deadline. The clock is given, so the rules can
// be checked without waiting.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class TTimerRule {
  public:
    // The time on a clock that only goes forward, from any fixed start.
    using TClock = std::function<std::chrono::nanoseconds()>;
    static constexpr std::uint32_t LongestSystemWait = 0x7FFFFFFF;

    explicit TTimerRule(TClock clock, std::uint32_t longestWait = LongestSystemWait);

    std::uint32_t Interval() const { return interval_; }
    bool Enabled() const { return enabled_; }
    // Each is true when the value changed: the system timer must then be
    // armed anew with Arm().
    bool SetInterval(std::uint32_t ms);
    bool SetEnabled(bool on);
    // The longest single wait handed to the system timer (at least 1); a
    // longer period is chained. Always re-arms.
    void SetLongestWait(std::uint32_t ms);
    std::uint32_t LongestWait() const { return longestWait_; }

    // Whether ticks are wanted at all: enabled with a nonzero interval.
    bool Ticking() const { return enabled_ && interval_ != 0; }

    // Starts a full period from now. The system timer is to repeat the wait
    // returned; nothing when no tick is wanted (the system timer stays off).
    std::optional<std::uint32_t> Arm();

    // What the system timer's expiry means: whether a tick is due now, and
    // the wait to arm the system timer anew with (nothing: it goes on
    // repeating as it is). A tick that comes late does not make up the
    // periods it missed: the next period counts from now.
    struct TExpiry {
        bool Tick = false;
        std::optional<std::uint32_t> NextWait;
    };
    TExpiry Expired();

    // Milliseconds until the next tick is due, or -1 when none is pending.
    std::int64_t RemainingTime() const;

  private:
    TClock clock_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
    std::uint32_t longestWait_;
    // Set when the period is longer than one wait.
    bool chained_ = false;
    bool armed_ = false;
    std::chrono::nanoseconds deadline_{};
};
