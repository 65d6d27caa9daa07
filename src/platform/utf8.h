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

// The length a Windows wide string of this name would have: a code point
// above U+FFFF counts two, any other one, and an invalid byte one.
std::size_t Utf16Length(std::string_view s);

// The longest prefix of s that holds at most units UTF-16 code units
// without splitting a code point (a pair that would be cut is left out
// whole, so no half character ever reaches a file name).
std::string_view Utf16Prefix(std::string_view s, std::size_t units);

// The sort key of a name: ASCII letters in lower case always; where the
// whole name is valid UTF-8, every other letter by its simple lower case.
// Appends to key.
void AppendFoldedKey(std::string_view name, std::string& key);
