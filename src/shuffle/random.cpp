/*
 * Every draw advances one per-thread state, so the same seed and the same calls after it give the
 * same permutation.
 */
#include "shuffle/random.h"

#include <numeric>
#include <utility>

namespace {
thread_local std::uint32_t state = 1;

void Advance() {
    state = state * 22695477u + 1u;
}
} // namespace

void SeedRandom(std::uint32_t seed) {
    state = seed;
    // SeedRandom(1) thus runs one step ahead of a thread that never seeds.
    Advance();
}

int NextRandom() {
    Advance();
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

std::uint32_t RandomBelow(std::uint32_t bound) {
    for (;;) {
        std::uint32_t ret = 0;
        std::uint32_t mask = 0;
        while (mask < bound - 1) {
            ret = (ret << 15) | static_cast<std::uint32_t>(NextRandom());
            mask = (mask << 15) | 0x7FFFu;
        }
        // With bound 10, mask is 32767: 32760..32767 would favour 0..7, so they are drawn again.
        if (ret / bound < mask / bound || mask % bound == bound - 1)
            return ret % bound;
    }
}

std::vector<std::int32_t> ShuffleIndices(std::int32_t n) {
    std::vector<std::int32_t> v(n > 0 ? static_cast<std::size_t>(n) : 0);
    std::iota(v.begin(), v.end(), 0);
    for (std::int32_t i = 1; i < n; ++i) {
        // r may equal i; without that no element could keep its place.
        const auto r = RandomBelow(static_cast<std::uint32_t>(i) + 1u);
        std::swap(v[static_cast<std::size_t>(i)], v[r]);
    }
    return v;
}
