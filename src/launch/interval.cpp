/*
 * Multiplies in 64 bits before narrowing: -1 gives 4294966296, while 4294968 gives UINT32_MAX.
 */
#include "launch/interval.h"

#include <cstdint>

std::uint32_t IntervalMilliseconds(std::int32_t seconds) {
    const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
    if (ms < INT32_MIN || ms > std::int64_t{UINT32_MAX})
        return UINT32_MAX;
    return static_cast<std::uint32_t>(ms);
}
