/*
 * Turns an edit's text into a 32-bit number and holds it to a range. Read parses with
 * TextToInteger and falls back to MinValue, but doesn't clamp. Stepped and OnFocusLost start from
 * Read and pass the result through CheckValue, so the range takes effect only there.
 */
#include "commands/spin_value.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int HexDigit(char16_t c) {
    if (IsDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
} // namespace

std::optional<std::int32_t> TextToInteger(std::u16string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Yields NUL past the end, so the prefix tests need no bounds checks and a lone "0" stays
    // decimal.
    const auto at = [&](std::size_t k) -> char16_t { return k < n ? text[k] : u'\0'; };
    bool hex = false;
    if (at(i) == u'$' || at(i) == u'x' || at(i) == u'X') {
        hex = true;
        i += 1;
    } else if (at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, a lone sign and a bare prefix such as "$" end here.
    if (i >= n)
        return std::nullopt;

    std::uint64_t value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(d);
            // Tested after each digit, so value can't outgrow 64 bits however long the text is.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // The 32 bits are read as a signed number; a "-" negates it.
        const std::uint32_t bits = static_cast<std::uint32_t>(value);
        // Negated while unsigned, where wrapping is defined: "$FFFFFFFF" gives -1, "-$FFFFFFFF"
        // gives 1.
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    // The negative side reaches one further, so "-2147483648" is accepted.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - u'0');
        if (value > limit)
            return std::nullopt;
    }
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(signedValue);
}

TSpinRules::TRead TSpinRules::Read(std::u16string_view text) const {
    if (const auto v = TextToInteger(text))
        return {*v, false};
    return {MinValue, true};
}

std::int32_t TSpinRules::CheckValue(std::int64_t value) const {
    // Equal bounds mean no range; only the 32-bit limits then apply.
    if (MaxValue != MinValue) {
        if (value < MinValue)
            value = MinValue;
        else if (value > MaxValue)
            value = MaxValue;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::int32_t TSpinRules::Stepped(std::u16string_view text, int direction) const {
    // In 64 bits, so that a step from the largest value can't overflow before it is clamped.
    const std::int64_t step = static_cast<std::int64_t>(Increment) * direction;
    return CheckValue(static_cast<std::int64_t>(Read(text).Value) + step);
}

// Gives a value only when the text must be replaced: with the range 5 to 6000, "3" and "abc" give
// 5, while "90" gives nothing and stays as typed.
std::optional<std::int32_t> TSpinRules::OnFocusLost(std::u16string_view text) const {
    const TRead read = Read(text);
    const std::int32_t checked = CheckValue(read.Value);
    if (read.FallBack || checked != read.Value)
        return checked;
    return std::nullopt;
}

std::u16string IntegerText(std::int32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}
