#pragma once
// The interval box's value rules, the window library's spin edit's: the
// text is converted on every read (a text that does not convert becomes
// the minimum), and the value is brought into range only when the box loses
// the focus, at each up or down step, and on assignment, never on a read.
// Each window keeps the text in its own control and asks these rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The whole-text conversion: leading spaces, one optional sign, then
// decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X";
// nothing may follow. Decimal values must fit a signed 32-bit integer;
// hexadecimal ones 32 bits, read as signed. Nothing when it fails.
std::optional<std::int32_t> TextToInteger(std::u16string_view text);

struct TSpinRules {
    std::int32_t MinValue = 0;
    std::int32_t MaxValue = 100;
    std::int32_t Increment = 1;

    // What a read of the text gives, and whether the box's text must be
    // replaced by the value (a text that does not convert).
    struct TRead {
        std::int32_t Value;
        bool FallBack;
    };
    TRead Read(std::u16string_view text) const;

    // Into range; equal bounds mean no bounds at all.
    std::int32_t CheckValue(std::int64_t value) const;

    // The value one step up (+1) or down (-1) from the text, clamped.
    std::int32_t Stepped(std::u16string_view text, int direction) const;

    // The value to write when the box loses the focus; nothing when the
    // text stays.
    std::optional<std::int32_t> OnFocusLost(std::u16string_view text) const;
};

// The value as the box writes it: decimal.
std::u16string IntegerText(std::int32_t value);
