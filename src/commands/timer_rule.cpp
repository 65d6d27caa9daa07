/*
 * Splits a period into waits the system timer can take, all counted towards one stored deadline.
 * When a setter returns true the caller runs Arm(), then asks Expired() at each expiry whether to
 * tick and how long to wait next. Nothing here locks or starts a timer itself.
 */
#include "commands/timer_rule.h"

#include <algorithm>
#include <utility>

using std::chrono::milliseconds;

TTimerRule::TTimerRule(TClock clock, std::uint32_t longestWait)
    : clock_(std::move(clock)),
      longestWait_(std::clamp<std::uint32_t>(longestWait, 1, LongestSystemWait)) {}

bool TTimerRule::SetInterval(std::uint32_t ms) {
    if (ms == interval_)
        return false;
    interval_ = ms;
    return true;
}

bool TTimerRule::SetEnabled(bool on) {
    if (on == enabled_)
        return false;
    enabled_ = on;
    return true;
}

void TTimerRule::SetLongestWait(std::uint32_t ms) {
    longestWait_ = std::clamp<std::uint32_t>(ms, 1, LongestSystemWait);
}

std::optional<std::uint32_t> TTimerRule::Arm() {
    armed_ = Ticking();
    chained_ = false;
    if (!armed_)
        return std::nullopt;
    deadline_ = clock_() + milliseconds(interval_);
    if (interval_ <= longestWait_)
        return interval_;
    chained_ = true;
    return longestWait_;
}

TTimerRule::TExpiry TTimerRule::Expired() {
    // An expiry already on its way when the timer was stopped.
    if (!armed_ || !Ticking())
        return {};
    const auto now = clock_();
    // The system timer already repeats the whole period, so only the deadline moves, for
    // RemainingTime().
    if (!chained_) {
        deadline_ = now + milliseconds(interval_);
        return {true, std::nullopt};
    }
    if (now < deadline_) {
        // Rounded up, so the last wait cannot end just short of the deadline. A 2500 ms period
        // with 1000 ms waits runs 1000, 1000, 500.
        const auto left = std::chrono::ceil<milliseconds>(deadline_ - now).count();
        return {false, static_cast<std::uint32_t>(std::min<std::int64_t>(left, longestWait_))};
    }
    deadline_ = now + milliseconds(interval_);
    // The last wait was usually a short remainder, so the full one is set again.
    return {true, longestWait_};
}

std::int64_t TTimerRule::RemainingTime() const {
    if (!armed_ || !Ticking())
        return -1;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - clock_()).count();
    return std::max<std::int64_t>(left, 0);
}
