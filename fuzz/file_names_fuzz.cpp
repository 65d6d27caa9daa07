// Any bytes as a file name: the names the folder step derives from it keep
// their promises. The name without extension is a prefix cut at the last
// ".", unless a "\" or ":" follows it; the fallback name is a prefix of
// whole characters, five UTF-16 units shorter (one more when a pair would be
// split), followed by ".mp3"; a temporary name falls back to the name the
// file had before, with ".mp3" in lower case.
#include "platform/utf8.h"
#include "shuffle/folder_shuffle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
std::string_view input;

void Fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\ninput (hex):", what);
    for (unsigned char c : input)
        std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

void CheckStrip(std::string_view name) {
    const std::string_view stem = StripExtension(name);
    if (!StartsWith(name, stem))
        Fail("StripExtension is not a prefix");
    const std::size_t lastDot = name.rfind('.');
    if (stem.size() == name.size()) {
        // No extension: no dot, or a "\" or ":" after the last one.
        if (lastDot != std::string_view::npos &&
            name.find_first_of("\\:", lastDot) == std::string_view::npos)
            Fail("StripExtension kept an extension");
    } else if (stem.size() != lastDot ||
               name.find_first_of("\\:", lastDot) != std::string_view::npos) {
        Fail("StripExtension cut somewhere else than the last dot");
    }
}

void CheckFallback(std::string_view name) {
    const std::string fallback = FallbackName(name);
    if (fallback.size() < 4 || fallback.compare(fallback.size() - 4, 4, ".mp3") != 0)
        Fail("fallback does not end in .mp3");
    const std::string_view kept = std::string_view(fallback).substr(0, fallback.size() - 4);
    if (!StartsWith(name, kept))
        Fail("fallback is not a cut of the name");
    const std::size_t units = Utf16Length(name);
    const std::size_t keptUnits = Utf16Length(kept);
    const std::size_t wanted = units > 5 ? units - 5 : 0;
    if (keptUnits > wanted || keptUnits + 1 < wanted)
        Fail("fallback keeps the wrong number of UTF-16 units");
    // Only a pair that the cut would split may cost the extra unit.
    if (keptUnits + 1 == wanted) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(name.substr(kept.size()), cp);
        if (len != 4)
            Fail("fallback cut a unit short without a pair to keep whole");
    }
    // Whole characters only: valid text stays valid text.
    if (IsValidUtf8(name) && !IsValidUtf8(fallback))
        Fail("fallback split a character");
    if (Utf16Length(kept) != Utf16Length(Utf16Prefix(name, wanted)))
        Fail("fallback differs from the prefix of whole characters");
}

void CheckRoundTrip(std::string_view name) {
    // Pass 1 then the fallback: the former stem with ".mp3".
    const std::string temporary = TemporaryName(name);
    std::string expected(StripExtension(name));
    if (temporary != expected + "_.mp3")
        Fail("temporary name is not stem + _.mp3");
    expected += ".mp3";
    if (FallbackName(temporary) != expected)
        Fail("temporary name does not fall back to the former name");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    input = std::string_view(reinterpret_cast<const char*>(data), size);
    CheckStrip(input);
    CheckFallback(input);
    CheckRoundTrip(input);
    // Numbered names: digits and ".mp3", read back as the same number.
    if (size >= 4) {
        int j = 0;
        for (int k = 0; k < 4; ++k)
            j = j << 8 | data[k];
        j &= 0x7FFFFFFF;
        const std::string numbered = NumberedName(j);
        if (numbered != std::to_string(j) + ".mp3")
            Fail("numbered name");
    }
    return 0;
}
