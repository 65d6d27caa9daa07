#pragma once
// SHA-256 (FIPS 180-4), for the names of the record's journals: they must
// stay the names earlier versions gave, so existing records are found.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

// The digest in lower-case hexadecimal, 64 digits.
std::string Sha256Hex(std::string_view bytes);
