/*
 * Converts text between UTF-16 and UTF-8 or WTF-8 (UTF-8 that may also carry lone surrogates),
 * measures and cuts UTF-8 in UTF-16 units, and folds names to lower case for keys. Reading of
 * multi-byte characters goes through Decode, which answers 0 for bytes it refuses, and each caller
 * chooses what a refusal means: a replacement character, one unit, or an invalid text. Characters
 * are written by AppendUtf8, which checks nothing. The only shared data is the constant lower-case
 * table, so the functions can be called in any order and from several threads at once.
 */
#include "platform/utf8.h"

#include <algorithm>
#include <iterator>

namespace {
// Reads one character from the front of s and returns its length in bytes, 1 to 4, or 0 when s is
// empty, cut short or malformed. On 0, cp may already hold a partial value, so callers must test
// the length before using it. With surrogates set, the three-byte forms of U+D800 to U+DFFF pass
// too, as WTF-8 needs.
std::size_t Decode(std::string_view s, char32_t& cp, bool surrogates) {
    if (s.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    // The smallest code point that needs this many bytes; anything below it was written longer
    // than necessary and is refused at the end.
    char32_t min;
    // Leads C0 and C1 are left out because they could only begin overlong forms of ASCII, and F5
    // and up because they would exceed U+10FFFF. Continuation bytes, 80 to BF, can't start a
    // character either.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        min = 0x80;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        min = 0x800;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        min = 0x10000;
        cp = b0 & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which indexes up to len - 1 without looking at the size again.
    if (s.size() < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // The lead byte alone doesn't rule these out: E0 80 AF gives 0x2F, below its minimum of 0x800;
    // F4 90 80 80 gives 0x110000, past the last code point; ED A0 80 gives the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (!surrogates && cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}
} // namespace

// The strict form: surrogates are refused. As 0 also stands for empty input, a loop that advances
// by the result has to handle 0 itself or it would never end.
std::size_t DecodeUtf8(std::string_view s, char32_t& cp) {
    return Decode(s, cp, false);
}

// Keeps unpaired surrogates, each as three bytes, so that ill-formed UTF-16 survives the way to
// bytes and back.
std::string Utf16ToWtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i skips the low half, which would otherwise be written a
            // second time on its own.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(cp, out);
    }
    return out;
}

std::u16string Wtf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for any input: no sequence yields more units than it has bytes (four bytes give two
    // units, an invalid byte gives one).
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t len = Decode(s.substr(i), cp, true);
        if (len == 0) {
            // Moves on by a single byte, so decoding picks up again at the next possible lead; a
            // sequence broken after two bytes gives two replacement characters.
            cp = 0xFFFD;
            len = 1;
        }
        if (cp > 0xFFFF) {
            // The reverse of the joining above: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits
            // are 0x3D and lower ten 0x200, giving D83D DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// Empty text is valid; an encoded surrogate is not, even though Wtf8ToUtf16 accepts it.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // ASCII is passed over without a call to the decoder.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = DecodeUtf8(s.substr(i), cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

namespace {
// Bytes and UTF-16 units of the next character; an invalid byte is one of each.
std::size_t NextUnit(std::string_view s, std::size_t& units) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(s, cp);
    // Never returns 0, so the loops below always advance; they call it only while bytes remain.
    if (len == 0) {
        units = 1;
        return 1;
    }
    units = cp > 0xFFFF ? 2 : 1;
    return len;
}
} // namespace

std::size_t Utf16Length(std::string_view s) {
    std::size_t total = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t units;
        i += NextUnit(s.substr(i), units);
        total += units;
    }
    return total;
}

// The longest front part of s that fits in units UTF-16 units, as a view into the caller's bytes.
// A character that needs two units is never split: for "a" followed by U+1F600 and a limit of 2,
// the result is "a" alone.
std::string_view Utf16Prefix(std::string_view s, std::size_t units) {
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t u;
        const std::size_t len = NextUnit(s.substr(i), u);
        if (used + u > units)
            break;
        used += u;
        i += len;
    }
    return s.substr(0, i);
}

// The caller must keep cp at or below U+10FFFF. Surrogates are written like any other three-byte
// value, which Utf16ToWtf8 relies on.
void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// Simple lower-case mappings beyond ASCII, as Unicode's UnicodeData gives
// them (the same as the Qt build the Linux window uses, checked by a test):
// first..last, every step-th code point, maps to itself plus delta.
struct TLowerRange {
    char32_t first;
    char32_t last;
    // Signed, as some lower-case forms lie below their capitals: 0x178 - 121 = 0xFF.
    int delta;
    // 2 where capitals and small letters alternate, so that the small letters in between aren't
    // shifted.
    unsigned step;
};
// Must stay sorted by first and free of overlaps, since SimpleLower searches it by halves and
// looks at one range only.
constexpr TLowerRange kLowerRanges[] = {
    {0x000C0, 0x000D6, 32, 1},     {0x000D8, 0x000DE, 32, 1},     {0x00100, 0x0012E, 1, 2},
    {0x00132, 0x00136, 1, 2},      {0x00139, 0x00147, 1, 2},      {0x0014A, 0x00176, 1, 2},
    {0x00178, 0x00178, -121, 1},   {0x00179, 0x0017D, 1, 2},      {0x00181, 0x00181, 210, 1},
    {0x00182, 0x00184, 1, 2},      {0x00186, 0x00186, 206, 1},    {0x00187, 0x00187, 1, 1},
    {0x00189, 0x0018A, 205, 1},    {0x0018B, 0x0018B, 1, 1},      {0x0018E, 0x0018E, 79, 1},
    {0x0018F, 0x0018F, 202, 1},    {0x00190, 0x00190, 203, 1},    {0x00191, 0x00191, 1, 1},
    {0x00193, 0x00193, 205, 1},    {0x00194, 0x00194, 207, 1},    {0x00196, 0x00196, 211, 1},
    {0x00197, 0x00197, 209, 1},    {0x00198, 0x00198, 1, 1},      {0x0019C, 0x0019C, 211, 1},
    {0x0019D, 0x0019D, 213, 1},    {0x0019F, 0x0019F, 214, 1},    {0x001A0, 0x001A4, 1, 2},
    {0x001A6, 0x001A6, 218, 1},    {0x001A7, 0x001A7, 1, 1},      {0x001A9, 0x001A9, 218, 1},
    {0x001AC, 0x001AC, 1, 1},      {0x001AE, 0x001AE, 218, 1},    {0x001AF, 0x001AF, 1, 1},
    {0x001B1, 0x001B2, 217, 1},    {0x001B3, 0x001B5, 1, 2},      {0x001B7, 0x001B7, 219, 1},
    {0x001B8, 0x001B8, 1, 1},      {0x001BC, 0x001BC, 1, 1},      {0x001C4, 0x001C4, 2, 1},
    {0x001C5, 0x001C5, 1, 1},      {0x001C7, 0x001C7, 2, 1},      {0x001C8, 0x001C8, 1, 1},
    {0x001CA, 0x001CA, 2, 1},      {0x001CB, 0x001DB, 1, 2},      {0x001DE, 0x001EE, 1, 2},
    {0x001F1, 0x001F1, 2, 1},      {0x001F2, 0x001F4, 1, 2},      {0x001F6, 0x001F6, -97, 1},
    {0x001F7, 0x001F7, -56, 1},    {0x001F8, 0x0021E, 1, 2},      {0x00220, 0x00220, -130, 1},
    {0x00222, 0x00232, 1, 2},      {0x0023A, 0x0023A, 10795, 1},  {0x0023B, 0x0023B, 1, 1},
    {0x0023D, 0x0023D, -163, 1},   {0x0023E, 0x0023E, 10792, 1},  {0x00241, 0x00241, 1, 1},
    {0x00243, 0x00243, -195, 1},   {0x00244, 0x00244, 69, 1},     {0x00245, 0x00245, 71, 1},
    {0x00246, 0x0024E, 1, 2},      {0x00370, 0x00372, 1, 2},      {0x00376, 0x00376, 1, 1},
    {0x0037F, 0x0037F, 116, 1},    {0x00386, 0x00386, 38, 1},     {0x00388, 0x0038A, 37, 1},
    {0x0038C, 0x0038C, 64, 1},     {0x0038E, 0x0038F, 63, 1},     {0x00391, 0x003A1, 32, 1},
    {0x003A3, 0x003AB, 32, 1},     {0x003CF, 0x003CF, 8, 1},      {0x003D8, 0x003EE, 1, 2},
    {0x003F4, 0x003F4, -60, 1},    {0x003F7, 0x003F7, 1, 1},      {0x003F9, 0x003F9, -7, 1},
    {0x003FA, 0x003FA, 1, 1},      {0x003FD, 0x003FF, -130, 1},   {0x00400, 0x0040F, 80, 1},
    {0x00410, 0x0042F, 32, 1},     {0x00460, 0x00480, 1, 2},      {0x0048A, 0x004BE, 1, 2},
    {0x004C0, 0x004C0, 15, 1},     {0x004C1, 0x004CD, 1, 2},      {0x004D0, 0x0052E, 1, 2},
    {0x00531, 0x00556, 48, 1},     {0x010A0, 0x010C5, 7264, 1},   {0x010C7, 0x010C7, 7264, 1},
    {0x010CD, 0x010CD, 7264, 1},   {0x013A0, 0x013EF, 38864, 1},  {0x013F0, 0x013F5, 8, 1},
    {0x01C90, 0x01CBA, -3008, 1},  {0x01CBD, 0x01CBF, -3008, 1},  {0x01E00, 0x01E94, 1, 2},
    {0x01E9E, 0x01E9E, -7615, 1},  {0x01EA0, 0x01EFE, 1, 2},      {0x01F08, 0x01F0F, -8, 1},
    {0x01F18, 0x01F1D, -8, 1},     {0x01F28, 0x01F2F, -8, 1},     {0x01F38, 0x01F3F, -8, 1},
    {0x01F48, 0x01F4D, -8, 1},     {0x01F59, 0x01F5F, -8, 2},     {0x01F68, 0x01F6F, -8, 1},
    {0x01F88, 0x01F8F, -8, 1},     {0x01F98, 0x01F9F, -8, 1},     {0x01FA8, 0x01FAF, -8, 1},
    {0x01FB8, 0x01FB9, -8, 1},     {0x01FBA, 0x01FBB, -74, 1},    {0x01FBC, 0x01FBC, -9, 1},
    {0x01FC8, 0x01FCB, -86, 1},    {0x01FCC, 0x01FCC, -9, 1},     {0x01FD8, 0x01FD9, -8, 1},
    {0x01FDA, 0x01FDB, -100, 1},   {0x01FE8, 0x01FE9, -8, 1},     {0x01FEA, 0x01FEB, -112, 1},
    {0x01FEC, 0x01FEC, -7, 1},     {0x01FF8, 0x01FF9, -128, 1},   {0x01FFA, 0x01FFB, -126, 1},
    {0x01FFC, 0x01FFC, -9, 1},     {0x02126, 0x02126, -7517, 1},  {0x0212A, 0x0212A, -8383, 1},
    {0x0212B, 0x0212B, -8262, 1},  {0x02132, 0x02132, 28, 1},     {0x02160, 0x0216F, 16, 1},
    {0x02183, 0x02183, 1, 1},      {0x024B6, 0x024CF, 26, 1},     {0x02C00, 0x02C2F, 48, 1},
    {0x02C60, 0x02C60, 1, 1},      {0x02C62, 0x02C62, -10743, 1}, {0x02C63, 0x02C63, -3814, 1},
    {0x02C64, 0x02C64, -10727, 1}, {0x02C67, 0x02C6B, 1, 2},      {0x02C6D, 0x02C6D, -10780, 1},
    {0x02C6E, 0x02C6E, -10749, 1}, {0x02C6F, 0x02C6F, -10783, 1}, {0x02C70, 0x02C70, -10782, 1},
    {0x02C72, 0x02C72, 1, 1},      {0x02C75, 0x02C75, 1, 1},      {0x02C7E, 0x02C7F, -10815, 1},
    {0x02C80, 0x02CE2, 1, 2},      {0x02CEB, 0x02CED, 1, 2},      {0x02CF2, 0x02CF2, 1, 1},
    {0x0A640, 0x0A66C, 1, 2},      {0x0A680, 0x0A69A, 1, 2},      {0x0A722, 0x0A72E, 1, 2},
    {0x0A732, 0x0A76E, 1, 2},      {0x0A779, 0x0A77B, 1, 2},      {0x0A77D, 0x0A77D, -35332, 1},
    {0x0A77E, 0x0A786, 1, 2},      {0x0A78B, 0x0A78B, 1, 1},      {0x0A78D, 0x0A78D, -42280, 1},
    {0x0A790, 0x0A792, 1, 2},      {0x0A796, 0x0A7A8, 1, 2},      {0x0A7AA, 0x0A7AA, -42308, 1},
    {0x0A7AB, 0x0A7AB, -42319, 1}, {0x0A7AC, 0x0A7AC, -42315, 1}, {0x0A7AD, 0x0A7AD, -42305, 1},
    {0x0A7AE, 0x0A7AE, -42308, 1}, {0x0A7B0, 0x0A7B0, -42258, 1}, {0x0A7B1, 0x0A7B1, -42282, 1},
    {0x0A7B2, 0x0A7B2, -42261, 1}, {0x0A7B3, 0x0A7B3, 928, 1},    {0x0A7B4, 0x0A7C2, 1, 2},
    {0x0A7C4, 0x0A7C4, -48, 1},    {0x0A7C5, 0x0A7C5, -42307, 1}, {0x0A7C6, 0x0A7C6, -35384, 1},
    {0x0A7C7, 0x0A7C9, 1, 2},      {0x0A7D0, 0x0A7D0, 1, 1},      {0x0A7D6, 0x0A7D8, 1, 2},
    {0x0A7F5, 0x0A7F5, 1, 1},      {0x0FF21, 0x0FF3A, 32, 1},     {0x10400, 0x10427, 40, 1},
    {0x104B0, 0x104D3, 40, 1},     {0x10570, 0x1057A, 39, 1},     {0x1057C, 0x1058A, 39, 1},
    {0x1058C, 0x10592, 39, 1},     {0x10594, 0x10595, 39, 1},     {0x10C80, 0x10CB2, 64, 1},
    {0x118A0, 0x118BF, 32, 1},     {0x16E40, 0x16E5F, 32, 1},     {0x1E900, 0x1E921, 34, 1},
};

// Independent of the locale, and leaves bytes from 0x80 up alone, so it can run over UTF-8 without
// damaging a sequence.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
} // namespace

char32_t SimpleLower(char32_t cp) {
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
    // Finds the first range that starts after cp; the one before it is the only range that can
    // contain cp.
    const auto* it = std::upper_bound(std::begin(kLowerRanges), std::end(kLowerRanges), cp,
                                      [](char32_t c, const TLowerRange& r) { return c < r.first; });
    if (it == std::begin(kLowerRanges))
        return cp;
    --it;
    // Past the end of the range, or between its steps: 0x101 lands in 0x100 to 0x12E, but its
    // distance of 1 isn't a multiple of 2, so it stays as it is.
    if (cp > it->last || (cp - it->first) % it->step != 0)
        return cp;
    return static_cast<char32_t>(static_cast<int>(cp) + it->delta);
}

// Adds to key and keeps what it already holds. The name must not be a view into key: it is read
// again after the append, which may have moved key's buffer.
void AppendFoldedKey(std::string_view name, std::string& key) {
    // One pass for the common name, all ASCII: folded as it is copied. Bytes
    // of an invalid name fold the same way; a valid one is decoded below.
    // The bounds are taken once: a write through char* could change the
    // string's own, as far as the compiler knows.
    const std::size_t start = key.size();
    key.append(name);
    // Collects the bits of every byte, so one test after the loop tells whether any byte was
    // outside ASCII.
    unsigned char bits = 0;
    for (char *c = key.data() + start, *end = c + name.size(); c != end; ++c) {
        bits |= static_cast<unsigned char>(*c);
        *c = AsciiLower(*c);
    }
    // An invalid name keeps its bytes beyond ASCII unchanged, so two such names that differ only
    // in the case of an accented letter get different keys.
    if (bits < 0x80 || !IsValidUtf8(name))
        return;
    // Drops the copy and starts again from name, because folding can change the length: U+212A
    // takes three bytes and becomes "k", while U+023A takes two and becomes U+2C65, which takes
    // three.
    key.resize(start);
    std::size_t i = 0;
    while (i < name.size()) {
        char32_t cp = 0;
        // Can't be 0 here, as the name was found valid above; without that check this loop could
        // stand still.
        const std::size_t len = DecodeUtf8(name.substr(i), cp);
        AppendUtf8(SimpleLower(cp), key);
        i += len;
    }
}
