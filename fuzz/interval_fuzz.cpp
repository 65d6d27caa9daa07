// Any text in the interval box. The whole-text conversion agrees with a
// plain model of its rules, and the box built on it keeps its value rules:
// a read never clamps and turns text that does not convert into "5"; a step
// and an assignment clamp into 5..6000.
//
// The first input byte picks how the rest becomes text: as UTF-16 (any code
// unit at all) or as Latin-1 (mostly the characters the rules care about).
#include "widgets/spin_edit.h"

#include <QApplication>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {
QApplication* app = nullptr;
TCSpinEdit* box = nullptr;
QString input;

void Fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\ntext (UTF-16 units):", what);
    for (QChar c : input)
        std::fprintf(stderr, " %04x", c.unicode());
    std::fprintf(stderr, "\n");
    std::abort();
}

bool IsHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int HexValue(char16_t c) {
    return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
}

// The rules, written out plainly: spaces, one sign, then decimal digits or
// "$", "x", "X", "0x", "0X" and hexadecimal digits, and nothing after.
std::optional<std::int32_t> Model(const QString& text) {
    std::u16string t = text.toStdU16String();
    std::size_t i = 0;
    while (i < t.size() && t[i] == u' ')
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    std::u16string rest = t.substr(i);
    bool hex = false;
    for (const std::u16string prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
        if (rest.compare(0, prefix.size(), prefix) == 0) {
            rest = rest.substr(prefix.size());
            hex = true;
            break;
        }
    }
    if (rest.empty())
        return std::nullopt;
    for (char16_t c : rest)
        if (hex ? !IsHex(c) : (c < u'0' || c > u'9'))
            return std::nullopt;
    const std::size_t first = std::min(rest.find_first_not_of(u'0'), rest.size());
    const std::u16string digits = rest.substr(first);
    if (digits.size() > (hex ? 8u : 10u))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char16_t c : digits)
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(hex ? HexValue(c) : c - u'0');
    if (hex) {
        const auto bits = static_cast<std::uint32_t>(value);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(signedValue);
}

int Clamp(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 5, 6000));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = new QApplication(*argc, *argv);
    box = new TCSpinEdit;
    box->MinValue = 5;
    box->MaxValue = 6000;
    box->Increment = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const auto restSize = static_cast<qsizetype>(size - 1);
    if (data[0] & 1)
        input = QString::fromLatin1(rest, restSize);
    else
        input = QString(reinterpret_cast<const QChar*>(rest), restSize / 2);
    if (input.size() > 64)
        input.truncate(64); // longer texts only repeat what shorter ones show

    const std::optional<std::int32_t> value = TextToInteger(input);
    if (value != Model(input))
        Fail("conversion differs from the rules");
    if (value) {
        if (TextToInteger(QString::number(*value)) != value)
            Fail("the decimal form does not convert back");
        if (TextToInteger(QStringLiteral("  ") + input) != value)
            Fail("leading spaces change the value");
    }
    if (TextToInteger(input + QLatin1Char(' ')))
        Fail("a trailing space is accepted");

    // The box: a read takes the text as it is, or falls back to "5".
    box->SetText(input);
    const QString stored = box->Text();
    const std::optional<std::int32_t> storedValue = TextToInteger(stored);
    const int read = box->Value();
    if (storedValue ? (read != *storedValue || box->Text() != stored)
                    : (read != 5 || box->Text() != QStringLiteral("5")))
        Fail("a read clamped, or kept text that does not convert");
    // A step clamps and writes decimal.
    box->StepBy(data[0] & 2 ? +1 : -1);
    if (box->Text() != QString::number(Clamp(std::int64_t{read} + (data[0] & 2 ? 1 : -1))))
        Fail("a step did not clamp into 5..6000");
    box->SetValue(read);
    if (box->Text() != QString::number(Clamp(read)))
        Fail("an assignment did not clamp into 5..6000");
    return 0;
}
