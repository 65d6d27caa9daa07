#include "settings/string_list.h"

#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/utf8.h"
#include "settings/test_seams.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace {

std::string OpenMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot open file \"%1\". %2", {file.FullPath, reason});
}
std::string ReadMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot read file \"%1\". %2", {file.FullPath, reason});
}
std::string CreateMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot create file \"%1\". %2", {file.FullPath, reason});
}
std::string WriteMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot write file \"%1\". %2", {file.FullPath, reason});
}
std::string ReplaceMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot replace file \"%1\". %2", {file.FullPath, reason});
}

std::string Reason(const TSysError& error) {
    return error.What == TSysError::Lock ? error.Text() + " (locked by another process)"
                                         : error.Text();
}

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";
constexpr std::string_view Utf16BeMark = "\xFE\xFF";

std::string DecodeUtf16(std::string_view bytes, bool littleEndian) {
    // A lone last byte makes no code unit and is dropped.
    std::u16string units(bytes.size() / 2, u'\0');
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned lo = p[2 * i + (littleEndian ? 0 : 1)];
        const unsigned hi = p[2 * i + (littleEndian ? 1 : 0)];
        units[i] = static_cast<char16_t>(hi << 8 | lo);
    }
    return TextFromUtf16(units);
}

// Calls line(start, length) for each line of the text. A line ends at CR,
// LF or NUL; after it one CR, then one LF, is skipped. NUL ends the text.
// None of the three is ever part of a longer UTF-8 sequence.
template <typename F> void ForEachLine(std::string_view text, F&& line) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && *p != '\0') {
        const char* const start = p;
        while (p < end && *p != '\0' && *p != '\r' && *p != '\n')
            ++p;
        line(start, static_cast<std::size_t>(p - start));
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
    }
}

// Every line in UTF-16 LE with its mark, or nothing where a line can't be
// carried in it.
std::optional<std::string> EncodeUtf16Le(const std::vector<std::string>& lines) {
    std::string bytes(Utf16LeMark);
    const auto append = [&bytes](char16_t unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    };
    for (const std::string& line : lines) {
        const auto units = Utf16FromText(line);
        if (!units)
            return std::nullopt;
        for (const char16_t unit : *units)
            append(unit);
        append(u'\r');
        append(u'\n');
    }
    return bytes;
}

bool StartsWithMark(std::string_view bytes) {
    return bytes.starts_with(Utf8Mark) || bytes.starts_with(Utf16LeMark) ||
           bytes.starts_with(Utf16BeMark);
}

} // namespace

const std::string& TStringList::Strings(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(Format("List index out of bounds (%1)", {std::to_string(index)}));
    return lines_[static_cast<std::size_t>(index)];
}

std::string TStringList::DecodeText(std::string_view bytes, unsigned codePage) {
    // The mark itself is not text; a second one after it is.
    if (bytes.starts_with(Utf8Mark))
        return DecodeUtf8Text(bytes.substr(Utf8Mark.size()));
    if (bytes.starts_with(Utf16LeMark))
        return DecodeUtf16(bytes.substr(Utf16LeMark.size()), true);
    if (bytes.starts_with(Utf16BeMark))
        return DecodeUtf16(bytes.substr(Utf16BeMark.size()), false);
    // Unmarked, UTF-8 too: the system's ANSI code page.
    return DecodeCodePage(bytes, codePage);
}

std::string TStringList::DecodeText(std::string_view bytes) {
    return DecodeText(bytes, AnsiCodePage());
}

std::size_t TStringList::CountLines(std::string_view text) {
    std::size_t count = 0;
    ForEachLine(text, [&count](const char*, std::size_t) { ++count; });
    return count;
}

std::vector<std::string> TStringList::SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    lines.reserve(CountLines(text));
    ForEachLine(text, [&lines](const char* start, std::size_t length) {
        lines.emplace_back(start, length);
    });
    return lines;
}

std::string TStringList::EncodeLines(const std::vector<std::string>& lines, unsigned codePage) {
    // The whole file in the ANSI code page when every line fits; else UTF-8
    // with its mark, which every reader of the file takes, rather than the
    // code page's default character in place of a folder's letter; UTF-16
    // LE with its mark only where UTF-8 can't hold a line. ANSI bytes that
    // would begin like a mark would read back as another text.
    if (codePage != Utf8CodePage) {
        std::string bytes;
        bool fits = true;
        for (const std::string& line : lines) {
            const auto encoded = EncodeCodePage(line, codePage);
            if (!encoded) {
                fits = false;
                break;
            }
            bytes += *encoded;
            bytes += "\r\n";
        }
        if (fits && !StartsWithMark(bytes))
            return bytes;
    }
    // UTF-8 can't carry an unpaired surrogate, which a Windows folder name
    // may hold; UTF-16 can.
    if (!std::ranges::all_of(lines, [](const std::string& line) { return IsValidUtf8(line); }))
        if (auto bytes = EncodeUtf16Le(lines))
            return *std::move(bytes);
    std::string bytes(Utf8Mark);
    for (const std::string& line : lines) {
        bytes += EncodeUtf8Text(line);
        bytes += "\r\n";
    }
    return bytes;
}

std::string TStringList::EncodeLines(const std::vector<std::string>& lines) {
    return EncodeLines(lines, AnsiCodePage());
}

void TStringList::LoadFromFile(const TFileLocation& file) {
    std::string text;
    {
        TResult<std::string> read = ReadWholeFile(file, MaxFileSize);
        if (!read) {
            switch (read.Error().What) {
            case TSysError::Read:
                throw EFOpenError(ReadMessage(file, read.Error().Text()));
            case TSysError::NotRegular:
                throw EFOpenError(OpenMessage(file, "Not a regular file"));
            default:
                throw EFOpenError(OpenMessage(file, Reason(read.Error())));
            }
        }
        text = DecodeText(*read); // the bytes go at the block's end
    }
    // Counted before anything is made of the lines: each costs far more
    // than its bytes.
    if (CountLines(text) > MaxLines)
        throw EFOpenError(OpenMessage(file, FileTooLarge().Text()));
    lines_ = SplitLines(text);
}

namespace {
// Raises what a save that failed at its step raises.
void RaiseSaveFailure(const TFileLocation& file, const TSysError& failed) {
    if (!failed)
        return;
    switch (failed.What) {
    case TSysError::Write:
        throw EWriteError(WriteMessage(file, failed.Text()));
    case TSysError::Replace:
        throw EFCreateError(ReplaceMessage(file, failed.Text()));
    default:
        throw EFCreateError(CreateMessage(file, Reason(failed)));
    }
}
} // namespace

void TStringList::SaveToFile(const TFileLocation& file) const {
    RaiseSaveFailure(file, ReplaceFileContent(file, EncodeLines(lines_)));
}

void SaveToFileForTests(const TStringList& list, const TFileLocation& file, TNewFile how) {
    RaiseSaveFailure(file,
                     ReplaceFileContentForTests(file, TStringList::EncodeLines(list.Lines()), how));
}
