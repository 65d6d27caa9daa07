#pragma once
#include <cstdint>

// Milliseconds since boot, suspend included, cut to 32 bits.
std::uint32_t GetTickCount();
