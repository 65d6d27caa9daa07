// Any bytes as "Setting.dat": the reader turns them into lines without
// crashing, and the lines are those of a plain model of the break rules.
// Writing the lines and reading them back gives the same lines.
#include "settings/string_list.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void Fail(const char* what, const QByteArray& input) {
    std::fprintf(stderr, "property broken: %s\ninput (hex): %s\n", what,
                 input.toHex(' ').constData());
    std::abort();
}

// The break rules as a model: the text ends at the first NUL; CR LF is one
// break, a lone CR or LF is one; a final break adds no empty line.
QStringList ModelLines(QString text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    if (text.isEmpty())
        return {};
    if (text.endsWith(QChar(u'\n')))
        text.chop(1);
    return text.split(QChar(u'\n'));
}

// What a line becomes in UTF-8: a surrogate without its partner can't be
// written and turns into the replacement character.
QString Writable(const QString& line) {
    QString out = line;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (out[i].isSurrogate())
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = TStringList::DecodeText(input);
    const QStringList lines = TStringList::SplitLines(text);

    for (const QString& line : lines)
        for (QChar c : line)
            if (c == u'\r' || c == u'\n' || c == u'\0')
                Fail("a line holds CR, LF or NUL", input);
    if (lines != ModelLines(text))
        Fail("lines differ from the break rules", input);

    // A plain ASCII file without a mark is its own text.
    bool ascii = !input.startsWith("\xEF\xBB\xBF") && !input.startsWith("\xFF\xFE") &&
                 !input.startsWith("\xFE\xFF");
    for (char c : input)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && text != QString::fromLatin1(input))
        Fail("ASCII text decoded differently", input);

    // Written form: the UTF-8 mark, every line ending CR LF.
    const QByteArray written = TStringList::EncodeLines(lines);
    if (!written.startsWith("\xEF\xBB\xBF"))
        Fail("written file lacks the UTF-8 mark", input);
    if (lines.size() != written.count("\r\n") || (!lines.isEmpty() && !written.endsWith("\r\n")))
        Fail("written file has a line break per line", input);

    // Read back: the same lines, once every line is writable.
    QStringList expected;
    for (const QString& line : lines)
        expected.append(Writable(line));
    const QStringList reread = TStringList::SplitLines(TStringList::DecodeText(written));
    if (reread != expected)
        Fail("write then read changes the lines", input);
    // And writing that again gives the very same bytes.
    if (TStringList::EncodeLines(reread) != written)
        Fail("second write differs from the first", input);
    return 0;
}
