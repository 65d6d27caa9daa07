#pragma once
// UTF-8 as the file system hands it over: any bytes at all. A name that is
// not valid UTF-8 must still be sorted, cut and renamed byte for byte.
#include <cstddef>
#include <string>
#include <string_view>

// Decodes one code point at the start of s. Returns the number of bytes it
// takes (1 to 4) and sets cp, or returns 0 when the first byte does not
// start a well-formed sequence (stray continuation byte, overlong form,
// encoded surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeUtf8(std::string_view s, char32_t& cp);

bool IsValidUtf8(std::string_view s);

// UTF-16 to WTF-8: UTF-8 in which an unpaired surrogate is encoded as any
// other code point, so that every Windows name round-trips.
std::string Utf16ToWtf8(std::u16string_view s);
// WTF-8 (and so UTF-8) back to UTF-16; a byte that starts no sequence
// becomes U+FFFD.
std::u16string Wtf8ToUtf16(std::string_view s);
// Appends a code point (a lone surrogate too) in UTF-8's form.
void AppendUtf8(char32_t cp, std::string& out);

// The length a Windows wide string of this name would have: a code point
// above U+FFFF counts two, any other one, and an invalid byte one.
std::size_t Utf16Length(std::string_view s);

// The longest prefix of s that holds at most units UTF-16 code units
// without splitting a code point (a pair that would be cut is left out
// whole, so no half character ever reaches a file name).
std::string_view Utf16Prefix(std::string_view s, std::size_t units);

// The simple lower case of a code point (Unicode's one-to-one mapping).
char32_t SimpleLower(char32_t cp);

// The sort key of a name: ASCII letters in lower case always; where the
// whole name is valid UTF-8, every other letter by its simple lower case.
// Appends to key.
void AppendFoldedKey(std::string_view name, std::string& key);
