#include "test_support.h"
#include "widgets/timer.h"

#include <QEventLoop>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// Lets the event loop run for a while; for checks that something does NOT
// happen, where no condition can end the wait early.
void RunEventsFor(std::chrono::milliseconds span) {
    test::WaitFor([] { return false; }, span);
}
} // namespace

TEST(Timer, CreatedOffWithADefaultPeriodAndTicksOnlyWhenEnabled) {
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_EQ(timer.RemainingTime(), -1);

    timer.SetInterval(20);
    RunEventsFor(150ms);
    EXPECT_EQ(ticks, 0);

    timer.SetEnabled(true);
    ASSERT_TRUE(test::WaitFor([&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    const int seen = ticks;
    RunEventsFor(150ms);
    EXPECT_EQ(ticks, seen);
}

TEST(Timer, AssigningTheSameValueKeepsTheRhythmAndANewValueRearms) {
    TTimer timer;
    timer.OnTimer = [] {};
    timer.SetInterval(10000);
    timer.SetEnabled(true);
    // A good part of the period gone, so that a new full period is plainly
    // longer than what is left, however slowly the checks below run.
    ASSERT_TRUE(test::WaitFor([&] { return timer.RemainingTime() < 8500; }));
    const auto before = timer.RemainingTime();

    timer.SetInterval(10000);
    timer.SetEnabled(true);
    EXPECT_LE(timer.RemainingTime(), before) << "the same value restarted the period";

    timer.SetInterval(20000);
    EXPECT_GT(timer.RemainingTime(), 10000) << "a new value must re-arm for a full period";

    timer.SetInterval(10000);
    EXPECT_GT(timer.RemainingTime(), before) << "going back is a new value too";

    timer.SetEnabled(false);
    EXPECT_EQ(timer.RemainingTime(), -1);
    ASSERT_TRUE(test::WaitFor([] { return true; }));
    timer.SetEnabled(true);
    EXPECT_GT(timer.RemainingTime(), before) << "switching on again starts a full period";
}

TEST(Timer, IntervalZeroNeverTicksEvenWhileEnabled) {
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(0);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.RemainingTime(), -1);
    RunEventsFor(200ms);
    EXPECT_EQ(ticks, 0);

    // A later nonzero interval re-arms it.
    timer.SetInterval(10);
    ASSERT_TRUE(test::WaitFor([&] { return ticks >= 1; }));
}

TEST(Timer, APeriodLongerThanOneWaitIsChainedToItsFullLength) {
    TTimer timer;
    timer.SetLongestWait(15);
    int ticks = 0;
    Clock::time_point first;
    timer.OnTimer = [&] {
        if (++ticks == 1)
            first = Clock::now();
    };
    const auto armed = Clock::now();
    timer.SetInterval(200);
    timer.SetEnabled(true);
    EXPECT_GT(timer.RemainingTime(), 15);
    ASSERT_TRUE(test::WaitFor([&] { return ticks >= 2; }));
    EXPECT_GE(first - armed, 200ms) << "the tick came after one short wait, not the whole period";
}

TEST(Timer, PeriodsBeyondWhatQTimerTakesArePendingForTheirFullLength) {
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    // A negative interval of -5 s from the file, read as unsigned ms: weeks.
    const std::uint32_t weeks = static_cast<std::uint32_t>(-5) * 1000u;
    timer.SetInterval(weeks);
    timer.SetEnabled(true);
    EXPECT_EQ(timer.Interval(), weeks);
    EXPECT_GT(timer.RemainingTime(), std::int64_t{weeks} - 60000);
    timer.SetInterval(0xFFFFFFFFu);
    EXPECT_GT(timer.RemainingTime(), std::int64_t{0xFFFFFFFFu} - 60000);
    RunEventsFor(100ms);
    EXPECT_EQ(ticks, 0);
}

TEST(Timer, TicksGoOnWhileATickHoldsAModalLoop) {
    // A tick that shows a box runs a nested event loop; further ticks come
    // inside it, each one deeper, as they do under a modal box.
    TTimer timer;
    int ticks = 0;
    int deepest = 0;
    int depth = 0;
    timer.OnTimer = [&] {
        ++ticks;
        ++depth;
        deepest = std::max(deepest, depth);
        if (ticks == 1) {
            QEventLoop box;
            const auto until = Clock::now() + 20s;
            while (ticks < 4 && Clock::now() < until)
                box.processEvents(QEventLoop::AllEvents, 20);
        }
        --depth;
    };
    timer.SetInterval(10);
    timer.SetEnabled(true);
    ASSERT_TRUE(test::WaitFor([&] { return ticks >= 4 && depth == 0; }));
    EXPECT_GE(deepest, 2);
}

TEST(Timer, ATickSwitchingTheTimerOffIsTheLast) {
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        timer.SetEnabled(false);
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    ASSERT_TRUE(test::WaitFor([&] { return ticks >= 1; }));
    RunEventsFor(100ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.Enabled());
}
