#pragma once
// For the tests of the shuffle layer: a seed that makes the next draw the
// one a case needs. Apart from core_support.h, which links the platform
// layer alone.
#include "shuffle/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace test {

// A seed after which ShuffleIndices(n) draws exactly v.
inline std::uint32_t SeedFor(const std::vector<std::int32_t>& v) {
    for (std::uint32_t seed = 0; seed < 100000; ++seed) {
        SeedRandom(seed);
        if (ShuffleIndices(static_cast<std::int32_t>(v.size())) == v)
            return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 0;
}

} // namespace test
