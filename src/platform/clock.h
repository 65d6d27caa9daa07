#pragma once
#include <cstdint>

// Milliseconds since the system started, cut to 32 bits: the system's tick
// count (GetTickCount on Windows; on Linux CLOCK_BOOTTIME, which runs on
// through suspend as the tick count does).
std::uint32_t TickCount();
