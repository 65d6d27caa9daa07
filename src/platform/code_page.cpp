/*
 * Both passes walk a shrinking view, let DecodeUtf8 measure the next sequence and copy good ones
 * unchanged. A length of 0 marks a bad spot, which becomes U+FFFD and is still stepped over, so
 * the loops end on any input.
 */
#include "platform/code_page.h"

#include "platform/utf8.h"

namespace {
constexpr std::string_view Replacement = "\xEF\xBF\xBD";
} // namespace

std::string DecodeUtf8Text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        // ASCII runs are copied whole: most of a settings file is ASCII.
        std::size_t ascii = 0;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        text.append(bytes.substr(0, ascii));
        bytes.remove_prefix(ascii);
        if (bytes.empty())
            break;
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(bytes, cp);
        if (n == 0) {
            text.append(Replacement);
            // Dropping one byte lets a good character right behind be found: E2 82 41 gives two
            // U+FFFD, then "A".
            bytes.remove_prefix(1);
        } else {
            text.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return text;
}

std::string EncodeUtf8Text(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    while (!text.empty()) {
        char32_t cp = 0;
        std::size_t n = DecodeUtf8(text, cp);
        if (n != 0) {
            bytes.append(text.substr(0, n));
        } else {
            // An unpaired surrogate in WTF-8 is one character, not three
            // stray bytes.
            const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
            // ED A0 80 is dropped whole for one U+FFFD, while ED 41 drops one byte and keeps the
            // "A". The size test must come first, as b(1) and b(2) would read past a shorter rest.
            n = text.size() >= 3 && b(0) == 0xED && b(1) >= 0xA0 && b(1) <= 0xBF &&
                        (b(2) & 0xC0) == 0x80
                    ? 3
                    : 1;
            bytes.append(Replacement);
        }
        text.remove_prefix(n);
    }
    return bytes;
}
