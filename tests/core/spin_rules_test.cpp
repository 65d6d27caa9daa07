// The interval box's value rules as both windows use them: the read that
// never clamps, the fallback to the minimum, steps and the focus loss.
#include "commands/interval_box.h"
#include "commands/spin_value.h"
#include "core_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {
// The tests below show 5 as the lower bound and the fallback value, and 6000 as the upper bound.
const TSpinRules Interval{5, 6000, 1};
} // namespace

TEST(SpinRules, TheConversionTakesTheWholeText) {
    // Leading blanks pass but a trailing one does not, and an embedded NUL does not end the text
    // early. Hex covers the full 32 bits, so $FFFFFFFF wraps to -1, while decimal 2147483648, one
    // past INT_MAX, is refused.
    const struct {
        std::u16string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {u"90", 90},
        {u"  -12", -12},
        {u"$FFFFFFFF", -1},
        {u"0x10", 16},
        {u"-2147483648", INT_MIN},
        {u"2147483648", std::nullopt},
        {u"90 ", std::nullopt},
        {u"", std::nullopt},
        {u"\uff19", std::nullopt},
        {std::u16string(u"5\0"
                        u"5",
                        3),
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToInteger(c.text), c.value) << std::string(c.text.begin(), c.text.end());
}

TEST(SpinRules, AReadNeverClampsAndABadTextFallsBackToTheMinimum) {
    // FallBack tells a typed 5 from a 5 put in for bad text. 1, 9000 and -0 lie outside 5 to 6000
    // and still come back as typed.
    const struct {
        std::u16string text;
        std::int32_t value;
        bool fallBack;
    } cases[] = {
        {u"90", 90, false}, {u"1", 1, false},  {u"9000", 9000, false},
        {u"", 5, true},     {u"abc", 5, true}, {u"-0", 0, false},
    };
    for (const auto& c : cases) {
        const TSpinRules::TRead read = Interval.Read(c.text);
        EXPECT_EQ(read.Value, c.value);
        EXPECT_EQ(read.FallBack, c.fallBack);
    }
}

TEST(SpinRules, StepsAndTheFocusLossClamp) {
    EXPECT_EQ(Interval.Stepped(u"90", +1), 91);
    EXPECT_EQ(Interval.Stepped(u"6000", +1), 6000);
    EXPECT_EQ(Interval.Stepped(u"9000", -1), 6000);
    // Bad text counts as the minimum: 5 - 1 = 4, which is clamped back to 5.
    EXPECT_EQ(Interval.Stepped(u"junk", -1), 5);
    // Equal bounds are no bounds; the 32 bits still hold.
    const TSpinRules open{0, 0, 1};
    // One more than INT_MAX must stay at INT_MAX, not wrap to a negative number.
    EXPECT_EQ(open.Stepped(u"2147483647", +1), INT_MAX);
    EXPECT_EQ(open.Stepped(u"-2147483648", -1), INT_MIN);

    // Only a changed value is written back.
    EXPECT_EQ(Interval.OnFocusLost(u"90"), std::nullopt);
    // Values are compared, not texts: 0090 reads as 90, so the box keeps its text.
    EXPECT_EQ(Interval.OnFocusLost(u"0090"), std::nullopt);
    EXPECT_EQ(Interval.OnFocusLost(u"1"), 5);
    // $FFFF is 65535, above the upper bound.
    EXPECT_EQ(Interval.OnFocusLost(u"$FFFF"), 6000);
    EXPECT_EQ(Interval.OnFocusLost(u"x"), 5);
    EXPECT_EQ(IntegerText(-42), u"-42");
}

TEST(SpinRules, ASavedIntervalTextGivesTheSecondsTheBoxWouldRead) {
    // Numbers outside the box's range, such as 99999 and -5, pass unclamped; text that is no
    // number gives 5.
    const struct {
        const char* text; // UTF-8, as "Setting.dat" keeps it
        std::int32_t seconds;
    } cases[] = {
        {"90", 90}, {" $5A", 90}, {"99999", 99999}, {"-5", -5},          {"0", 0}, {"", 5},
        {"abc", 5}, {"90 ", 5},   {"\xFF", 5},      {"\xEF\xBC\x99", 5}, // a full-width digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntervalSeconds(c.text), c.seconds) << '"' << c.text << '"';
}
