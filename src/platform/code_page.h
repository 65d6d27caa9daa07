#pragma once
// The system's ANSI code page and text in it. Text inside the program is
// UTF-8 (WTF-8 on Windows, so that an unpaired surrogate survives).
#include <optional>
#include <string>
#include <string_view>

inline constexpr unsigned Utf8CodePage = 65001;

// GetACP on Windows; Linux's is UTF-8, as Qt has it whatever the locale.
unsigned AnsiCodePage();

// Bytes in the code page as text. In UTF-8 a byte that starts no complete,
// well-formed sequence becomes U+FFFD on its own and the next byte is read
// afresh; a leading byte-order mark stays text.
std::string DecodeCodePage(std::string_view bytes, unsigned codePage);

// Text in the code page, or nothing when a character has no exact form in
// it (no look-alike is taken in its place). To UTF-8 everything fits: what
// UTF-8 can't carry (an unpaired surrogate, a byte that starts no sequence)
// becomes U+FFFD.
std::optional<std::string> EncodeCodePage(std::string_view text, unsigned codePage);

// Text from UTF-16 code units. An unpaired surrogate is kept on Windows,
// where names may hold one, and becomes U+FFFD on Linux, where text is
// UTF-8.
std::string TextFromUtf16(std::u16string_view units);
// The other way, exactly, or nothing where UTF-16 can't carry the text: on
// Linux a byte that starts no UTF-8 sequence; on Windows every text fits,
// an unpaired surrogate as itself.
std::optional<std::u16string> Utf16FromText(std::string_view text);

// The UTF-8 rules of the two conversions above, the same on both systems.
std::string DecodeUtf8Text(std::string_view bytes);
std::string EncodeUtf8Text(std::string_view text);
