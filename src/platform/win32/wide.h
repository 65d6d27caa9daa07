#pragma once
// Names cross into the Win32 API here and nowhere else: the program holds
// them as WTF-8, Windows as UTF-16 (where an unpaired surrogate is a legal
// file name character, and must survive the trip).
#include "platform/utf8.h"

#include <string>
#include <string_view>

inline std::wstring ToWide(std::string_view s) {
    const std::u16string u = Wtf8ToUtf16(s);
    return std::wstring(u.begin(), u.end());
}

inline std::string FromWide(std::wstring_view s) {
    return Utf16ToWtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size()));
}
