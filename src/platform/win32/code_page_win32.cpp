/*
 * Converts between code page bytes and the program's text by way of UTF-16, leaving UTF-8 itself
 * to the shared routines. Decoding falls back to those when Windows cannot convert; encoding
 * returns nothing when a character does not fit the code page.
 */
#include "platform/code_page.h"

#include "platform/win32/wide.h"

#include <climits>
#include <windows.h>

unsigned AnsiCodePage() {
    return GetACP();
}

std::string DecodeCodePage(std::string_view bytes, unsigned codePage) {
    // One set of UTF-8 rules on both systems, whatever Windows' own would be.
    if (codePage == Utf8CodePage || bytes.size() > INT_MAX)
        return DecodeUtf8Text(bytes);
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    // Without a buffer the call only measures; the second one fills a string of exactly that size.
    const int units = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0)
        return DecodeUtf8Text(bytes);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), units);
    return FromWide(wide);
}

std::optional<std::string> EncodeCodePage(std::string_view text, unsigned codePage) {
    if (codePage == Utf8CodePage)
        return EncodeUtf8Text(text);
    if (text.empty())
        return std::string();
    const std::wstring wide = ToWide(text);
    // Keeps the byte count within an int as long as a unit takes at most four bytes.
    if (wide.size() > INT_MAX / 4)
        return std::nullopt;
    const int units = static_cast<int>(wide.size());
    // No look-alike in place of a character the code page lacks: that one
    // is a character that does not fit.
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), units,
                                         nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), units, bytes.data(), size,
                        nullptr, &usedDefault);
    if (usedDefault)
        return std::nullopt;
    return bytes;
}

std::string TextFromUtf16(std::u16string_view units) {
    return Utf16ToWtf8(units);
}

std::optional<std::u16string> Utf16FromText(std::string_view text) {
    std::u16string units = Wtf8ToUtf16(text);
    // A malformed byte has become U+FFFD, which encodes as EF BF BD, so the comparison fails; a
    // U+FFFD really in the text passes.
    if (Utf16ToWtf8(units) != text)
        return std::nullopt;
    return units;
}
