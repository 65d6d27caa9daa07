// Any bytes as "Setting.dat": the reader turns them into lines without
// crashing, and the lines are those of a plain model of the break rules.
// Writing the lines and reading them back gives the same lines, in the
// UTF-8 code page and in an ANSI one.
#include "platform/code_page.h"
#include "platform/utf8.h"
#include "settings/string_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {
using TLines = std::vector<std::string>;

void Fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "property broken: %s\ninput (hex):", what);
    for (unsigned char c : input)
        std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

// The break rules as a model: the text ends at the first NUL; CR LF is one
// break, a lone CR or LF is one; a final break adds no empty line.
TLines ModelLines(std::string text) {
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        joined += text[i] == '\r' ? '\n' : text[i];
    }
    if (joined.empty())
        return {};
    if (joined.back() == '\n')
        joined.pop_back();
    TLines lines(1);
    for (char c : joined) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::size_t Count(std::string_view s, std::string_view what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string_view::npos; at = s.find(what, at + what.size()))
        ++n;
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string text = TStringList::DecodeText(input, Utf8CodePage);
    const TLines lines = TStringList::SplitLines(text);

    for (const std::string& line : lines) {
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            Fail("a line holds CR, LF or NUL", input);
        // UTF-8 in, whatever came in: an unpaired surrogate too becomes U+FFFD.
        if (!IsValidUtf8(line))
            Fail("a line is not UTF-8", input);
    }
    if (lines != ModelLines(text))
        Fail("lines differ from the break rules", input);

    // A plain ASCII file without a mark is its own text.
    bool ascii = !StartsWith(input, "\xEF\xBB\xBF") && !StartsWith(input, "\xFF\xFE") &&
                 !StartsWith(input, "\xFE\xFF");
    for (char c : input)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && text != input)
        Fail("ASCII text decoded differently", input);

    // Written form: the UTF-8 mark, every line ending CR LF.
    const std::string written = TStringList::EncodeLines(lines, Utf8CodePage);
    if (!StartsWith(written, "\xEF\xBB\xBF"))
        Fail("written file lacks the UTF-8 mark", input);
    if (lines.size() != Count(written, "\r\n") ||
        (!lines.empty() && written.substr(written.size() - 2) != "\r\n"))
        Fail("written file has a line break per line", input);

    // Read back: the same lines, and writing them again the same bytes.
    const TLines reread = TStringList::SplitLines(TStringList::DecodeText(written, Utf8CodePage));
    if (reread != lines)
        Fail("write then read changes the lines", input);
    if (TStringList::EncodeLines(reread, Utf8CodePage) != written)
        Fail("second write differs from the first", input);

    // In an ANSI code page, whichever form the save takes (the code page,
    // or UTF-8 with its mark), the lines come back.
    const std::string western = TStringList::EncodeLines(lines, 1252);
    if (TStringList::SplitLines(TStringList::DecodeText(western, 1252)) != lines)
        Fail("write then read in code page 1252 changes the lines", input);
    return 0;
}
