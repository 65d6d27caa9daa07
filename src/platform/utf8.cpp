#include "platform/utf8.h"

#include <QChar>

std::size_t DecodeUtf8(std::string_view s, char32_t& cp) {
    if (s.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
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
    if (s.size() < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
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

namespace {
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

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
} // namespace

void AppendFoldedKey(std::string_view name, std::string& key) {
    bool ascii = true;
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii || !IsValidUtf8(name)) {
        const std::size_t start = key.size();
        key.append(name);
        for (std::size_t i = start; i < key.size(); ++i)
            key[i] = AsciiLower(key[i]);
        return;
    }
    std::size_t i = 0;
    while (i < name.size()) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(name.substr(i), cp);
        AppendUtf8(QChar::toLower(cp), key);
        i += len;
    }
}
