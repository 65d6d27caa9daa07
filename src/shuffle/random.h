#pragma once
// The 32-bit linear congruential generator and the Fisher-Yates permutation
// drawn from it. The state is per thread and starts at 1 in a thread that
// never seeds.
#include <cstdint>
#include <vector>

void SeedRandom(std::uint32_t seed);
// Bits 16..30 of the advanced state: 0..32767.
int NextRandom();
// Uniform in 0..bound-1, bound >= 2; rejects the incomplete last group.
std::uint32_t RandomBelow(std::uint32_t bound);
// A permutation of 0..n-1; draws nothing for n < 2.
std::vector<std::int32_t> ShuffleIndices(std::int32_t n);
