#pragma once
// The shuffle period for an interval in seconds.
#include <cstdint>

// A product within the signed 32-bit range is taken as its 32 bits read
// unsigned, so a negative interval from the file gives a period of weeks.
// Beyond that range, only an unedited file can lead, and the low 32 bits
// would be an arbitrary period, as short as a few milliseconds; such an
// interval gets the longest period instead. 0 never ticks.
std::uint32_t IntervalMilliseconds(std::int32_t seconds);
