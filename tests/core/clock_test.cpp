// The tick count is the system's: it runs in milliseconds, and it runs on.
#include "core_support.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

TEST(Clock, TicksForwardInMilliseconds) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t first = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Unsigned: a wrap of the 32 bits between the readings still counts right.
    const std::uint32_t ticks = static_cast<std::uint32_t>(TickCount() - first);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    // Coarse (Windows' tick advances every 10 to 16 ms), never seconds off.
    EXPECT_GE(ticks, 150u);
    EXPECT_LE(ticks, static_cast<std::uint32_t>(elapsed) + 100u);
}
