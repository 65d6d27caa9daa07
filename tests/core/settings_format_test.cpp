// The string list's file form: what bytes read as and what lines write as,
// in the system's code page and in others. Standard C++ only, so that it
// runs on both systems.
#include "platform/code_page.h"
#include "platform/errors.h"
#include "settings/settings_record.h"
#include "settings/string_list.h"
#include "string_list_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;
using TLines = std::vector<std::string>;

using test::ListOf;

namespace {

// A real folder of its own, removed with its files at the end.
class TFolder {
  public:
    // create_directories accepts a folder that is already there, so a name in use would be shared
    // without an error. Two random numbers in the name make that unlikely when several runs use
    // the same temporary directory.
    TFolder() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("vintorel-format-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    // The overload with an error code reports a failed removal instead of throwing, since an
    // exception leaving a destructor would end the whole test program.
    ~TFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // folder under the other.
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    std::string Path(const std::string& name = "Setting.dat") const {
        return (path_ / name).string();
    }
    // Both text members get the same path, so a message that quotes either one can be compared
    // with Path().
    TFileLocation File(const std::string& name = "Setting.dat") const {
        return {nullptr, Path(name), Path(name)};
    }
    // Binary mode keeps Windows from writing each LF as CR LF, which would spoil the cases about
    // breaks. The temporary stream closes at the end of the statement, so the file is complete on
    // return, and a former content is replaced.
    void Write(const std::string& bytes) const { std::ofstream(Path(), std::ios::binary) << bytes; }
    std::string Read() const {
        std::ifstream in(Path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path path_;
};

// Makes bytes comparable and readable in a failure message: "\xEF\n" gives "EF 0A ". The loop
// variable is unsigned because a plain char may be negative from 0x80 up, and c >> 4 would then
// index before the digits.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// UTF-8 cannot carry an unpaired surrogate: Linux reads one from a UTF-16
// file as U+FFFD, Windows keeps it (WTF-8), as its names may hold one.
#ifdef _WIN32
const std::string LoneHighSurrogate = "\xED\xA0\x80";
#else
const std::string LoneHighSurrogate = "\xEF\xBF\xBD";
#endif

} // namespace

// CR LF counts as one break, and a CR or LF on its own as one too. In "a\r\r\nb" the first CR ends
// "a" and the CR LF after it ends an empty line. Text after the last break is one more line, but a
// break at the very end starts none.
TEST(SettingsFormat, BytesReadAsLines) {
    const struct {
        const char* what;
        // A case with a NUL inside needs the s suffix, as a plain literal would be cut at the
        // first NUL when it becomes a string. Literals are split after some hex escapes because an
        // escape takes in every hex digit that follows: "\xBF" "a" written as one would be read as
        // \xBFa.
        std::string bytes;
        TLines lines;
    } cases[] = {
        {"empty file", "", {}},
        {"one line, no break", "a", {"a"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF only, none at the end", "a\nb", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"LF CR gives an empty line", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"CR LF CR LF at the end", "a\r\n\r\n", {"a", ""}},
        {"LF LF at the end", "a\n\n", {"a", ""}},
        {"a single break", "\r\n", {""}},
        {"blank line between", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"NUL ends the text", "a\0b\r\nc"s, {"a"}},
        {"NUL after a break", "a\r\n\0b"s, {"a"}},
        {"NUL after CR", "a\r\0\nb"s, {"a"}},
        {"NUL first", "\0a\r\nb"s, {}},
        {"blanks and tabs kept", " a \t\r\n 90 ", {" a \t", " 90 "}},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "c:\\m\xC3\xBCgen\r\n90",
         {"c:\\m\xC3\xBCgen", "90"}},
        {"only the mark", "\xEF\xBB\xBF", {}},
        {"a second mark is text",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a",
         {"\xEF\xBB\xBF"
          "a"}},
        {"invalid UTF-8 after the mark",
         "\xEF\xBB\xBF"
         "a\xC3(\r\n\xFF"
         "b\xED\xA0\x80",
         {"a\xEF\xBF\xBD(", "\xEF\xBF\xBD"
                            "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
        {"UTF-16 LE",
         "\xFF\xFE"
         "a\0\r\0\n\0\xFC\0"s,
         {"a", "\xC3\xBC"}},
        {"UTF-16 BE", "\xFE\xFF\0a\0\r\0\n\0\xFC"s, {"a", "\xC3\xBC"}},
        {"UTF-16 LE pair", "\xFF\xFE=\xD8\0\xDE"s, {"\xF0\x9F\x98\x80"}},
        {"UTF-16 lone surrogate",
         "\xFF\xFE\0\xD8"
         "a\0"s,
         {LoneHighSurrogate + "a"}},
        {"UTF-16 odd last byte dropped",
         "\xFF\xFE"
         "a\0b"s,
         {"a"}},
        {"UTF-16 NUL ends the text",
         "\xFF\xFE"
         "a\0\0\0b\0"s,
         {"a"}},
        {"only a UTF-16 mark", "\xFE\xFF", {}},
        {"UTF-16 mark and one byte",
         "\xFF\xFE"
         "a",
         {}},
    };
    for (const auto& c : cases) {
        TFolder folder;
        folder.Write(c.bytes);
        TStringList list;
        // A load must replace what the list held, also when the file gives no lines at all.
        list.Add("replaced");
        list.LoadFromFile(folder.File());
        EXPECT_EQ(list.Lines(), c.lines) << c.what;
    }
}

// Where the ANSI code page is UTF-8 (always on Linux), an unmarked file is
// UTF-8, and what is not UTF-8 in it reads as U+FFFD byte by byte.
TEST(SettingsFormat, UnmarkedBytesInTheUtf8CodePage) {
    // The code page is passed in, so these cases run the same on a system whose own ANSI code page
    // is another. Each bad byte counts singly: the cut-short F0 9F 98 gives three U+FFFD, while C3
    // before "(" gives one and leaves the "(" as text.
    const struct {
        const char* what;
        std::string bytes;
        TLines lines;
    } cases[] = {
        {"UTF-8 without mark", "M\xC3\xBCsik\n\xE6\x97\xA5", {"M\xC3\xBCsik", "\xE6\x97\xA5"}},
        {"half a mark",
         "\xEF\xBB"
         "a",
         {"\xEF\xBF\xBD\xEF\xBF\xBD"
          "a"}},
        {"invalid UTF-8",
         "a\xC3(\r\n\xFF"
         "b",
         {"a\xEF\xBF\xBD(", "\xEF\xBF\xBD"
                            "b"}},
        {"overlong and cut short",
         "\xC0\x80|\xE0\x80\x80|\xF0\x9F\x98",
         {"\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStringList::SplitLines(TStringList::DecodeText(c.bytes, Utf8CodePage)), c.lines)
            << c.what;
}

TEST(SettingsFormat, LinuxsCodePageIsUtf8) {
#ifdef _WIN32
    // The skip returns from the test, so on Windows the comparison below is not reached.
    GTEST_SKIP() << "Windows has its own ANSI code page";
#endif
    EXPECT_EQ(AnsiCodePage(), Utf8CodePage);
}

// The written form in each code page: ANSI when every character fits,
// UTF-8 with its mark when one does not (rather than the code page's
// default character in its place) and in the UTF-8 code page itself.
TEST(SettingsFormat, LinesWriteInTheCodePageWhenTheyFitElseAsUtf8WithMark) {
    const std::string mark = "\xEF\xBB\xBF";
    // In code page 1252 the euro sign is the single byte 80, so that list stays ANSI. One folder
    // that doesn't fit turns the whole file to UTF-8, lines that would fit included. The line
    // starting with U+00FF and U+00FE does fit, but as FF FE, which a reader would take for a
    // UTF-16 mark, so it too is written as UTF-8.
    const struct {
        const char* what;
        unsigned codePage;
        TLines lines;
        std::string bytes;
    } cases[] = {
        {"designed values",
         65001,
         {"c:\\mugen\\mugen.exe", "90"},
         mark + "c:\\mugen\\mugen.exe\r\n90\r\n"},
        {"all empty", 65001, {"", ""}, mark + "\r\n\r\n"},
        {"no lines", 65001, {}, mark},
        {"non-ASCII",
         65001,
         {"/home/j\xC3\xBCrgen/\xE6\x97\xA5\xF0\x9F\x98\x80", "abc"},
         mark + "/home/j\xC3\xBCrgen/\xE6\x97\xA5\xF0\x9F\x98\x80\r\nabc\r\n"},
        {"a mark at a line's start", 65001, {"\xEF\xBB\xBFx"}, mark + "\xEF\xBB\xBFx\r\n"},
        {"designed values, Western",
         1252,
         {"c:\\mugen\\mugen.exe", "90"},
         "c:\\mugen\\mugen.exe\r\n90\r\n"},
        {"all empty, Western", 1252, {"", ""}, "\r\n\r\n"},
        {"fits, Western",
         1252,
         {"C:\\M\xC3\xBCsik", "90", "D:\\\xE2\x82\xAC"},
         "C:\\M\xFCsik\r\n90\r\nD:\\\x80\r\n"},
        {"one folder does not fit, Western",
         1252,
         {"C:\\M\xC3\xBCsik", "90", "D:\\\xE6\x97\xA5"},
         mark + "C:\\M\xC3\xBCsik\r\n90\r\nD:\\\xE6\x97\xA5\r\n"},
        {"a look-alike is no fit, Western",
         1252,
         {"C:\\\xC4\x81"}, // a with macron, not a
         mark + "C:\\\xC4\x81\r\n"},
        {"would begin like a UTF-16 mark, Western",
         1252,
         {"\xC3\xBF\xC3\xBEgame", "90"},
         mark + "\xC3\xBF\xC3\xBEgame\r\n90\r\n"},
        {"fits, Japanese",
         932,
         {"D:\\\xE6\x97\xA5\xE6\x9C\xAC", "90"},
         "D:\\\x93\xFA\x96\x7B\r\n90\r\n"},
        {"does not fit, Japanese", 932, {"M\xC3\xBCsik"}, mark + "M\xC3\xBCsik\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string written = TStringList::EncodeLines(c.lines, c.codePage);
        // Compared as hex so that a difference in a mark, a break or an unprintable byte can be
        // seen in the failure message.
        EXPECT_EQ(Hex(written), Hex(c.bytes));
        // And every line comes back as it was.
        EXPECT_EQ(TStringList::SplitLines(TStringList::DecodeText(written, c.codePage)), c.lines);
    }
}

// UTF-8 can't carry an unpaired surrogate. On Windows, where a folder's name
// may hold one, the whole file is then UTF-16 LE with its mark and every line
// comes back as it was; on Linux those bytes are no text at all, and the file
// stays UTF-8 with U+FFFD in their place.
TEST(SettingsFormat, ALoneSurrogateIsWrittenInUtf16OnWindows) {
    // ED A0 80 stands for U+D800 and ED B0 80 for U+DC00. The "a" between them keeps them from
    // forming a valid pair, so both are unpaired.
    const TLines lines = {"C:\\M\xC3\xBCsik", "90",
                          "D:\\\xED\xA0\x80"
                          "a\xED\xB0\x80"};
#ifdef _WIN32
    // UTF-16 LE puts the low byte first, so U+D800 is 00 D8. "9\0" and "0\0" are separate literals
    // because \00 in one literal would be read as a single octal escape, and the digit 0 would be
    // lost.
    const std::string bytes = "\xFF\xFE"
                              "C\0:\0\\\0M\0\xFC\0s\0i\0k\0\r\0\n\0"
                              "9\0"
                              "0\0\r\0\n\0"
                              "D\0:\0\\\0\0\xD8"
                              "a\0\0\xDC\r\0\n\0"s;
    const TLines back = lines;
#else
    // When written, the three bytes of a surrogate become one U+FFFD together, unlike the same
    // bytes read from a file, which give one for each byte.
    const std::string bytes = "\xEF\xBB\xBF"
                              "C:\\M\xC3\xBCsik\r\n90\r\nD:\\\xEF\xBF\xBD"
                              "a\xEF\xBF\xBD\r\n";
    const TLines back = {lines[0], lines[1],
                         "D:\\\xEF\xBF\xBD"
                         "a\xEF\xBF\xBD"};
#endif
    // The bytes are the same for all three code pages: the last line fits none of them, and it
    // decides the form of the whole file.
    for (const unsigned codePage : {Utf8CodePage, 1252u, 932u}) {
        SCOPED_TRACE(codePage);
        const std::string written = TStringList::EncodeLines(lines, codePage);
        EXPECT_EQ(Hex(written), Hex(bytes));
        EXPECT_EQ(TStringList::SplitLines(TStringList::DecodeText(written, codePage)), back);
    }
    // The same lines through a real file, where the system's own code page is used instead of one
    // passed in.
    TFolder folder;
    ListOf(lines).SaveToFile(folder.File());
    EXPECT_EQ(Hex(folder.Read()), Hex(bytes));
    TStringList read;
    read.LoadFromFile(folder.File());
    EXPECT_EQ(read.Lines(), back);
}

// An unmarked file is read in the ANSI code page; a marked one as its mark
// says, whatever the code page.
TEST(SettingsFormat, UnmarkedBytesReadInTheCodePage) {
    // The bytes C3 BC show why the mark matters: unmarked in code page 1252 they are two
    // characters, U+00C3 and U+00BC, and after the UTF-8 mark they are one, U+00FC. In code page
    // 932 a character may take two bytes, and the second can be an ASCII value, such as 7B in 96
    // 7B, so bytes can't be decoded one at a time.
    const struct {
        const char* what;
        unsigned codePage;
        std::string bytes;
        TLines lines;
    } cases[] = {
        {"Western",
         1252,
         "C:\\M\xFCsik\r\n90\r\nD:\\\x80",
         {"C:\\M\xC3\xBCsik", "90", "D:\\\xE2\x82\xAC"}},
        {"UTF-8 read as Western", 1252, "M\xC3\xBCsik", {"M\xC3\x83\xC2\xBCsik"}},
        {"UTF-8 with its mark, Western", 1252, "\xEF\xBB\xBFM\xC3\xBCsik", {"M\xC3\xBCsik"}},
        {"UTF-16 with its mark, Western", 1252, "\xFF\xFE\xFC\0"s, {"\xC3\xBC"}},
        {"Japanese", 932, "D:\\\x93\xFA\x96\x7B\r\n90", {"D:\\\xE6\x97\xA5\xE6\x9C\xAC", "90"}},
        {"a NUL ends the text, Japanese", 932, "\x93\xFA\0\x96\x7B"s, {"\xE6\x97\xA5"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStringList::SplitLines(TStringList::DecodeText(c.bytes, c.codePage)), c.lines)
            << c.what;
}

TEST(SettingsFormat, ASaveWritesTheSystemsFormAndReadsBackTheSame) {
    TFolder folder;
    // The old file is longer than the new one, about 100000 bytes against 50000, so a save that
    // wrote over it without cutting it off would leave a tail of x.
    folder.Write(std::string(100000, 'x'));
    // The empty line and the repeated "/a" must both survive: a list that dropped blanks or
    // duplicates would shift or lose lines.
    const TLines lines = {"/opt/g\xC3\xA4me/run", "6001", "", std::string(50000, 'f'), "/a", "/a"};
    ListOf(lines).SaveToFile(folder.File());
    EXPECT_EQ(Hex(folder.Read()), Hex(TStringList::EncodeLines(lines, AnsiCodePage())));
    TStringList back;
    back.LoadFromFile(folder.File());
    EXPECT_EQ(back.Lines(), lines);
}

TEST(SettingsFormat, AMissingLineIsAnIndexErrorNamingIt) {
    // Turns the outcome into text, so an index that is accepted shows up as "no error" in the
    // comparison instead of ending the test.
    const auto message = [](const TStringList& list, int index) {
        try {
            list.Strings(index);
        } catch (const EStringListError& e) {
            return e.Message();
        }
        return "no error"s;
    };
    TStringList list;
    EXPECT_EQ(message(list, 0), "List index out of bounds (0)");
    list.Add("a");
    EXPECT_EQ(list.Strings(0), "a");
    EXPECT_EQ(message(list, 1), "List index out of bounds (1)");
    // A negative index must meet the same check and be printed with its sign.
    EXPECT_EQ(message(list, -1), "List index out of bounds (-1)");
}

TEST(SettingsRecord, TheThreeSettingsAreTheFilesLinesInOrder) {
    TFolder folder;
    // The values are chosen to show that nothing is tidied on the way: the blanks around the
    // interval text, the empty folder and the repeated folder all have to come back.
    const TSettings settings{"c:\\mugen\\mugen.exe", " $5A ", {"/music/b", "", "/music/b"}};
    WriteSettings(settings, folder.File());
    const TLines lines = {settings.GamePath, settings.IntervalText, "/music/b", "", "/music/b"};
    EXPECT_EQ(Hex(folder.Read()), Hex(TStringList::EncodeLines(lines, AnsiCodePage())));
    // The two ways differ just in how they treat a missing line, so with both first lines present
    // they must give the same settings.
    for (const TShortSettings how : {TShortSettings::Fail, TShortSettings::Empty}) {
        const std::optional<TSettings> back = ReadSettings(folder.File(), how);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GamePath, settings.GamePath);
        EXPECT_EQ(back->IntervalText, settings.IntervalText);
        EXPECT_EQ(back->Folders, settings.Folders);
    }
    // A file that isn't there gives no value at all, which a caller can tell from an empty file,
    // whose settings exist with empty text.
    EXPECT_FALSE(ReadSettings(folder.File("missing.dat"), TShortSettings::Empty));
}

TEST(SettingsRecord, AFileShortOfItsFirstTwoLinesFailsOrGivesEmptyText) {
    // The index in the failure is the first line that is missing: 0 when there is no text, also
    // when the file is nothing but a mark, and 1 when the game path is there but the interval is
    // not.
    const struct {
        const char* bytes;
        const char* failure;
        const char* game;
    } cases[] = {
        {"", "List index out of bounds (0)", ""},
        {"\xEF\xBB\xBF", "List index out of bounds (0)", ""},
        {"/g\r\n", "List index out of bounds (1)", "/g"},
    };
    for (const auto& c : cases) {
        TFolder folder;
        folder.Write(c.bytes);
        try {
            ReadSettings(folder.File(), TShortSettings::Fail);
            // Reached when the read didn't throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << Hex(c.bytes) << ": read";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), c.failure);
        }
        // The same file read leniently: a line that is present is kept, so "/g" is still the game
        // path while the interval becomes empty text.
        const std::optional<TSettings> lenient = ReadSettings(folder.File(), TShortSettings::Empty);
        ASSERT_TRUE(lenient);
        EXPECT_EQ(lenient->GamePath, c.game);
        EXPECT_EQ(lenient->IntervalText, "");
        EXPECT_TRUE(lenient->Folders.empty());
    }
}

TEST(SettingsFormat, AFileAtBothCapsIsRead) {
    TFolder folder;
    // As many lines as allowed, the last without a break, filling the bytes.
    const std::size_t lines = TStringList::MaxLines;
    const auto size = static_cast<std::size_t>(TStringList::MaxFileSize);
    // The division rounds down, and the last line takes the rest. With 10 bytes and 3 lines the
    // length is 3: two lines of "aa" with a break make 6 bytes, and the last is "zzzz". The last
    // line is never empty as long as there are at least as many bytes as lines, so it counts
    // without a break.
    const std::size_t length = size / lines;
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i + 1 < lines; ++i)
        bytes.append(length - 1, 'a').push_back('\n');
    bytes.append(size - bytes.size(), 'z');
    folder.Write(bytes);
    TStringList list;
    list.LoadFromFile(folder.File());
    ASSERT_EQ(static_cast<std::size_t>(list.Count()), TStringList::MaxLines);
    // The second to last line is the last one made of "a", so this shows that the text was split
    // at the right places up to the end.
    EXPECT_EQ(list.Strings(list.Count() - 2), std::string(length - 1, 'a'));
}

// Refused, not read, in the same words on both systems.
TEST(SettingsFormat, AFileOverEitherCapIsRefusedAsTooLarge) {
    TFolder folder;
    const struct {
        const char* what;
        // Run one after the other on the same file; Write replaces the content, so the second case
        // does not inherit the size of the first.
        std::function<void()> make;
    } cases[] = {
        {"a byte too many",
         [&] {
             folder.Write("a");
             // Grows the file to one byte over the cap without building that much text in memory.
             // The added bytes read as NUL, so its text would be the single line "a": the size
             // alone has to cause the refusal.
             std::filesystem::resize_file(
                 folder.Path(), static_cast<std::uintmax_t>(TStringList::MaxFileSize) + 1);
         }},
        {"a line too many", [&] { folder.Write(std::string(TStringList::MaxLines + 1, '\n')); }},
    };
    for (const auto& c : cases) {
        c.make();
        TStringList list;
        // Unlike a load that succeeds, a refused one must leave the list as it was.
        list.Add("kept");
        // Stays in place if the load does not throw, so that the comparison below fails.
        std::string message = "no error";
        try {
            list.LoadFromFile(folder.File());
        } catch (const EFOpenError& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "Cannot open file \"" + folder.Path() + "\". File too large") << c.what;
        EXPECT_EQ(list.Lines(), TLines{"kept"}) << c.what;
    }
}
