/*
 * Checks how an interval text turns into a number and how the spin box built around such texts
 * reads, assigns, steps and loses the focus. TextToInteger is tested alone first; the box tests
 * then start from MakeIntervalBox, with bounds 5 and 6000 and the value 90. Reading returns an
 * out-of-range number as it is, while assigning, stepping and leaving the box clamp it, so 9000
 * can stay or become 6000 depending on the path taken. The focus tests need a shown and active
 * window.
 */
#include "test_support.h"
#include "widgets/spin_edit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <climits>

TEST(IntervalConversion, WholeTextRules) {
    // Leading spaces, one sign and a hex prefix may stand before the digits, in that order, and
    // nothing may follow them. Decimal must fit the signed range, though leading zeros don't
    // count. Hex may fill all 32 bits and is then read as signed: $FFFFFFFF is -1, so with a minus
    // it gives 1, and -$80000000 wraps back to INT_MIN.
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"90", 90},
        {"0", 0},
        {"0090", 90},
        {"   42", 42},
        {"+7", 7},
        {"-7", -7},
        {" -12", -12},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"00000000002147483647", INT_MAX},
        {"$1A", 26},
        {"$ff", 255},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0XfF", 255},
        {"-$10", -16},
        {"+0x10", 16},
        {"$7FFFFFFF", INT_MAX},
        {"$80000000", INT_MIN},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"-$80000000", INT_MIN},
        {"$000000001", 1},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-0x", std::nullopt},
        {"x", std::nullopt},
        {"90 ", std::nullopt},
        {"9 0", std::nullopt},
        {"\t90", std::nullopt},
        {"- 5", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"5s", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"$G", std::nullopt},
        {"$-5", std::nullopt},
        {"00x10", std::nullopt},
        {"1A", std::nullopt},
        {"\xef\xbc\x99\xef\xbc\x90", std::nullopt}, // full-width digits
        {"\xd9\xa9", std::nullopt},                 // Arabic-Indic nine
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToInteger(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
    // A NUL is a character like any other: nothing may follow the digits.
    EXPECT_EQ(TextToInteger(QString(QStringLiteral("5") + QChar(u'\0') + QStringLiteral("5"))),
              std::nullopt);
}

namespace {
TCSpinEdit* MakeIntervalBox(QWidget* parent = nullptr) {
    // Without a parent the caller owns the box; with one, Qt deletes it along with the parent. The
    // bounds are set before the value because an assignment clamps to them.
    auto* box = new TCSpinEdit(parent);
    box->MinValue = 5;
    box->MaxValue = 6000;
    box->Increment = 1;
    box->SetValue(90);
    return box;
}
} // namespace

TEST(IntervalBox, ReadingNeverClampsAndABadTextBecomesTheMinimum) {
    std::unique_ptr<TCSpinEdit> box(MakeIntervalBox());
    EXPECT_EQ(box->Text(), QStringLiteral("90"));

    const struct {
        const char* text;
        int value;
        const char* after;
    } cases[] = {
        {"9000", 9000, "9000"}, {"1", 1, "1"},      {"-3", -3, "-3"},       {"0", 0, "0"},
        {" 60", 60, " 60"},     {"$10", 16, "$10"}, {"60 ", 5, "5"},        {"", 5, "5"},
        {"abc", 5, "5"},        {"$", 5, "5"},      {"4294967296", 5, "5"},
    };
    for (const auto& c : cases) {
        box->SetText(QString::fromUtf8(c.text));
        // Value is read before the text is compared because the reading itself rewrites a bad
        // text: "60 " ends in a space, gives 5 and leaves "5", while " 60" is valid and stays.
        EXPECT_EQ(box->Value(), c.value) << c.text;
        EXPECT_EQ(box->Text(), QString::fromUtf8(c.after)) << c.text;
    }
}

TEST(IntervalBox, AssignmentClampsUnlessTheBoundsAreEqual) {
    std::unique_ptr<TCSpinEdit> box(MakeIntervalBox());
    const struct {
        int assigned;
        const char* text;
    } cases[] = {{9000, "6000"}, {6000, "6000"}, {4, "5"}, {-1, "5"}, {300, "300"}, {INT_MIN, "5"}};
    for (const auto& c : cases) {
        box->SetValue(c.assigned);
        EXPECT_EQ(box->Text(), QString::fromUtf8(c.text)) << c.assigned;
    }
    // Equal bounds switch the limits off: 9000 is kept and not pulled down to 5.
    box->MinValue = box->MaxValue = 5;
    box->SetValue(9000);
    EXPECT_EQ(box->Text(), QStringLiteral("9000"));
    box->SetValue(-9000);
    EXPECT_EQ(box->Text(), QStringLiteral("-9000"));
}

TEST(IntervalBox, StepsByKeysAndButtonsClampAndWriteDecimal) {
    std::unique_ptr<TCSpinEdit> box(MakeIntervalBox());
    // A step reads the number, moves it, clamps it and writes decimal: "$10" is 16 and becomes 17,
    // "abc" counts as 5 and becomes 6, "9000" goes down to 8999 and is clamped to 6000.
    const struct {
        const char* before;
        bool up;
        const char* after;
    } cases[] = {
        {"90", true, "91"},          {"90", false, "89"},
        {"6000", true, "6000"},      {"5", false, "5"},
        {"9000", false, "6000"},     {"1", true, "5"},
        {"$10", true, "17"},         {" 7", false, "6"},
        {"abc", true, "6"},          {"2147483647", true, "6000"},
        {"-2147483648", false, "5"},
    };
    for (const auto& c : cases) {
        // The Up and Down keys in the text...
        box->SetText(QString::fromUtf8(c.before));
        QTest::keyClick(box->Editor(), c.up ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(box->Text(), QString::fromUtf8(c.after)) << "key, " << c.before;
        // ...and the two small buttons do the same.
        box->SetText(QString::fromUtf8(c.before));
        QTest::mouseClick(c.up ? box->UpButton() : box->DownButton(), Qt::LeftButton);
        EXPECT_EQ(box->Text(), QString::fromUtf8(c.after)) << "button, " << c.before;
    }

    box->Increment = 10;
    box->SetText(QStringLiteral("5995"));
    box->StepBy(+1);
    EXPECT_EQ(box->Text(), QStringLiteral("6000"));

    // Equal bounds: no clamping, and no wrap-around at the ends of the range.
    box->Increment = 1;
    box->MinValue = box->MaxValue = 0;
    box->SetText(QStringLiteral("2147483647"));
    box->StepBy(+1);
    EXPECT_EQ(box->Text(), QStringLiteral("2147483647"));
    box->SetText(QStringLiteral("-2147483648"));
    box->StepBy(-1);
    EXPECT_EQ(box->Text(), QStringLiteral("-2147483648"));
}

TEST(IntervalBox, ReadOnlyRefusesSteps) {
    std::unique_ptr<TCSpinEdit> box(MakeIntervalBox());
    // The text starts out of range on purpose: a step that got through would write 6000, so an
    // unchanged 9000 shows that neither the key nor the button did anything.
    box->SetText(QStringLiteral("9000"));
    box->SetReadOnly(true);
    QTest::keyClick(box->Editor(), Qt::Key_Up);
    QTest::mouseClick(box->DownButton(), Qt::LeftButton);
    EXPECT_EQ(box->Text(), QStringLiteral("9000"));
}

class IntervalBoxFocus : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        box = MakeIntervalBox(&window);
        other = new QPushButton(QStringLiteral("other"), &window);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Keyboard focus only arrives in an active window, so this wait has to come before the box
        // is given the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::WaitFor([&] { return box->Editor()->hasFocus(); }));
    }
    void Type(const QString& text) {
        box->Editor()->selectAll();
        QTest::keyClick(box->Editor(), Qt::Key_Backspace);
        QTest::keyClicks(box->Editor(), text);
    }
    // A failed assertion in here returns only from this helper; the calling test goes on.
    void LeaveBox() {
        other->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::WaitFor([&] { return other->hasFocus(); }));
    }
    QWidget window;
    TCSpinEdit* box = nullptr;
    QPushButton* other = nullptr;
};

TEST_F(IntervalBoxFocus, LosingTheFocusClampsAndRewritesOnlyAChangedValue) {
    // Leaving the box rewrites the text only when the value changes: " 120" is in range and keeps
    // its space, "120 " is unreadable and becomes "5", and $FFFFFFFF is -1, below the minimum.
    const struct {
        const char* typed;
        const char* after;
    } cases[] = {
        {"7000", "6000"}, {"2", "5"},    {"120", "120"}, {" 120", " 120"},
        {"$20", "$20"},   {"120 ", "5"}, {"", "5"},      {"$FFFFFFFF", "5"},
    };
    for (const auto& c : cases) {
        box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::WaitFor([&] { return box->Editor()->hasFocus(); }));
        Type(QString::fromUtf8(c.typed));
        EXPECT_EQ(box->Text(), QString::fromUtf8(c.typed)) << "typing alone must not clamp";
        LeaveBox();
        EXPECT_EQ(box->Text(), QString::fromUtf8(c.after)) << c.typed;
    }
}

TEST_F(IntervalBoxFocus, TheStepButtonsLeaveTheFocusInTheText) {
    Type(QStringLiteral("100"));
    QTest::mouseClick(box->UpButton(), Qt::LeftButton);
    // Had the click moved the focus to the button, the text would have lost it, and losing it
    // clamps the value.
    EXPECT_TRUE(box->Editor()->hasFocus());
    EXPECT_EQ(box->Text(), QStringLiteral("101"));
}
