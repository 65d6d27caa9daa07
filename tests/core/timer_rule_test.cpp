// The timer's rules as both windows' timers follow them, on a clock the
// test moves by hand: what re-arms and what does not, zero, the chained
// deadline of a period longer than one wait, and late ticks.
#include "commands/timer_rule.h"
#include "core_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {
class TimerRule : public ::testing::Test {
  protected:
    std::chrono::nanoseconds now_ = 1000s;
    TTimerRule rule_{[this] { return now_; }};

    // What an adapter does on a setter that reports a change.
    std::optional<std::uint32_t> armed_;
    int arms_ = 0;
    void Rearm() {
        armed_ = rule_.Arm();
        ++arms_;
    }
    void SetInterval(std::uint32_t ms) {
        if (rule_.SetInterval(ms))
            Rearm();
    }
    void SetEnabled(bool on) {
        if (rule_.SetEnabled(on))
            Rearm();
    }
};
} // namespace

TEST_F(TimerRule, StartsOffAtOneSecondAndOnlyANewValueRearms) {
    EXPECT_FALSE(rule_.Enabled());
    EXPECT_EQ(rule_.Interval(), 1000u);
    EXPECT_EQ(rule_.RemainingTime(), -1);

    SetEnabled(true);
    EXPECT_EQ(armed_, 1000u);
    now_ += 600ms;
    SetEnabled(true);
    SetInterval(1000);
    EXPECT_EQ(arms_, 1) << "the same value re-armed";
    EXPECT_EQ(rule_.RemainingTime(), 400);

    SetInterval(2000);
    EXPECT_EQ(arms_, 2);
    EXPECT_EQ(armed_, 2000u);
    EXPECT_EQ(rule_.RemainingTime(), 2000) << "a new value starts a full period";

    SetEnabled(false);
    EXPECT_EQ(armed_, std::nullopt);
    EXPECT_EQ(rule_.RemainingTime(), -1);
    EXPECT_FALSE(rule_.Expired().Tick) << "an expiry on its way after the stop";
    now_ += 5s;
    SetEnabled(true);
    EXPECT_EQ(rule_.RemainingTime(), 2000) << "switched on again: a full period";
}

TEST_F(TimerRule, IntervalZeroNeverTicksUntilANewIntervalArmsIt) {
    SetEnabled(true);
    SetInterval(0);
    EXPECT_TRUE(rule_.Enabled());
    EXPECT_FALSE(rule_.Ticking());
    EXPECT_EQ(armed_, std::nullopt);
    EXPECT_EQ(rule_.RemainingTime(), -1);
    now_ += 10s;
    EXPECT_FALSE(rule_.Expired().Tick);

    SetInterval(10);
    EXPECT_EQ(armed_, 10u);
    now_ += 10ms;
    EXPECT_TRUE(rule_.Expired().Tick);
}

TEST_F(TimerRule, AShortPeriodRepeatsOneWaitAndTicksAtEachExpiry) {
    SetInterval(250);
    SetEnabled(true);
    ASSERT_EQ(armed_, 250u);
    for (int i = 0; i < 3; ++i) {
        now_ += 250ms;
        const TTimerRule::TExpiry expiry = rule_.Expired();
        EXPECT_TRUE(expiry.Tick);
        EXPECT_EQ(expiry.NextWait, std::nullopt) << "the system timer repeats as armed";
        EXPECT_EQ(rule_.RemainingTime(), 250);
    }
}

TEST_F(TimerRule, APeriodLongerThanOneWaitTicksOnlyAtItsDeadline) {
    rule_.SetLongestWait(15);
    SetInterval(200);
    SetEnabled(true);
    ASSERT_EQ(armed_, 15u);
    EXPECT_EQ(rule_.RemainingTime(), 200);

    // Waits of 15 ms until the last, which is what is left (rounded up).
    std::chrono::nanoseconds waited{};
    int waits = 1;
    std::uint32_t wait = *armed_;
    for (;;) {
        now_ += std::chrono::milliseconds(wait);
        waited += std::chrono::milliseconds(wait);
        const TTimerRule::TExpiry expiry = rule_.Expired();
        ASSERT_TRUE(expiry.NextWait);
        if (expiry.Tick) {
            EXPECT_EQ(*expiry.NextWait, 15u) << "the next period starts with a full wait";
            break;
        }
        wait = *expiry.NextWait;
        ++waits;
        ASSERT_LE(waits, 20);
    }
    EXPECT_EQ(waited, 200ms);
    EXPECT_EQ(waits, 14) << "13 waits of 15 ms and one of 5 ms";
    EXPECT_EQ(rule_.RemainingTime(), 200);

    // A wait that ends a fraction of a millisecond early asks for the rest.
    now_ += 199ms + 500us;
    const TTimerRule::TExpiry early = rule_.Expired();
    EXPECT_FALSE(early.Tick);
    EXPECT_EQ(early.NextWait, 1u);
}

TEST_F(TimerRule, PeriodsBeyondAnySystemWaitArePendingForTheirFullLength) {
    // A negative interval of -5 s from the file, read as unsigned ms: weeks.
    const std::uint32_t weeks = static_cast<std::uint32_t>(-5) * 1000u;
    SetInterval(weeks);
    SetEnabled(true);
    EXPECT_EQ(armed_, TTimerRule::LongestSystemWait);
    EXPECT_EQ(rule_.RemainingTime(), std::int64_t{weeks});
    now_ += std::chrono::milliseconds(TTimerRule::LongestSystemWait);
    const TTimerRule::TExpiry expiry = rule_.Expired();
    EXPECT_FALSE(expiry.Tick);
    EXPECT_EQ(expiry.NextWait, weeks - TTimerRule::LongestSystemWait) << "what is left";

    SetInterval(0xFFFFFFFFu);
    EXPECT_EQ(rule_.RemainingTime(), std::int64_t{0xFFFFFFFFu});
}

TEST_F(TimerRule, ALateTickDoesNotMakeUpTheMissedPeriods) {
    const struct {
        const char* what;
        std::uint32_t longestWait;
    } cases[] = {{"one wait", TTimerRule::LongestSystemWait}, {"chained", 40}};
    for (const auto& c : cases) {
        rule_.SetLongestWait(c.longestWait);
        SetInterval(100);
        SetEnabled(true);
        Rearm();
        // The period's last wait ends 350 ms late: a tick's modal box held
        // the loop.
        now_ += 450ms;
        EXPECT_TRUE(rule_.Expired().Tick) << c.what;
        EXPECT_EQ(rule_.RemainingTime(), 100) << c.what << ": the next period counts from now";
        SetEnabled(false);
    }
    // Chained, the waits after the late tick lead to one tick a full period
    // on, not to three at once.
    SetEnabled(true);
    now_ += 450ms;
    ASSERT_TRUE(rule_.Expired().Tick);
    int ticks = 0;
    for (int i = 0; i < 3; ++i) {
        now_ += 40ms;
        ticks += rule_.Expired().Tick ? 1 : 0;
    }
    EXPECT_EQ(ticks, 1);
}
