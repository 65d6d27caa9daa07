// The string list's file form: what bytes read as, what lines write as, and
// how reading and writing fail on real files.
#include "platform/errors.h"
#include "settings/file_location.h"
#include "settings/string_list.h"
#include "settings_support.h"
#include "test_support.h"

#include <QStringDecoder>
#include <QStringList>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

// AT_FDCWD takes the place of an open folder, and both strings get the same full path. That is why
// the failure tests below can expect dir / name in the messages.
TFileLocation In(const test::TempDir& dir, const std::string& name = "Setting.dat") {
    return {AT_FDCWD, dir / name, dir / name};
}

// UTF-8 to text, keeping a leading U+FEFF (QString::fromUtf8 drops it).
QString Text(const std::string& utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // The length is passed along, so the text isn't cut at a NUL.
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// An empty vector gives a list without lines, which is not the same as {""}, a list with one empty
// line. The reading cases depend on that difference.
QStringList Utf8Lines(const std::vector<std::string>& lines) {
    QStringList result;
    for (const auto& l : lines)
        result.append(Text(l));
    return result;
}

// Bytes as hex pairs, so that a failed comparison shows marks and line breaks that would be
// invisible as text: CR LF becomes "0D 0A ".
std::string Describe(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte has to be unsigned: as a negative char, 0xEF shifted right would index before the
    // digits. Unsigned, it gives 14 and 15, so "EF".
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
        out += ' ';
    }
    return out;
}

// Runs fn and returns the message of the E it throws. An exception of another type isn't caught
// here and fails the test through gtest; no exception at all is recorded as a failure and gives an
// empty string.
template <typename E> QString MessageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const E& e) {
        return QString::fromStdString(e.Message());
    }
    ADD_FAILURE() << "expected an exception";
    return {};
}

} // namespace

TEST(SettingsFile, BytesReadAsLines) {
    // CR LF, LF and a lone CR each count as one break, and a break ends a line instead of opening
    // a new one, so "a\r\n" is one line and "\r\n" is one empty line. In "a\r\r\nb" the first CR
    // is a break by itself and CR LF the second, which leaves an empty line between a and b. The
    // first NUL ends the text, whatever follows.
    const struct {
        const char* what;
        // Bytes with a NUL inside need the s suffix, as a plain literal would end at the NUL when
        // turned into a string. Some literals are split because a hex escape swallows every hex
        // digit after it: "\xBF" followed by c in the same literal would be one number.
        std::string bytes;
        // Wanted lines are given in UTF-8 even for UTF-16 input. In the pair case the bytes 3D D8
        // 00 DE are the units D83D and DE00, which together are U+1F600, in UTF-8 F0 9F 98 80.
        // Bytes that aren't valid UTF-8 are expected as U+FFFD, EF BF BD.
        std::vector<std::string> lines;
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
        {"UTF-8 without mark", "M\xC3\xBCsik\n\xE6\x97\xA5", {"M\xC3\xBCsik", "\xE6\x97\xA5"}},
        {"only the mark", "\xEF\xBB\xBF", {}},
        {"a second mark is text",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a",
         {"\xEF\xBB\xBF"
          "a"}},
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
        {"UTF-16 LE",
         "\xFF\xFE"
         "a\0\r\0\n\0\xFC\0"s,
         {"a", "\xC3\xBC"}},
        {"UTF-16 BE", "\xFE\xFF\0a\0\r\0\n\0\xFC"s, {"a", "\xC3\xBC"}},
        {"UTF-16 LE pair", "\xFF\xFE=\xD8\0\xDE"s, {"\xF0\x9F\x98\x80"}},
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
        test::TempDir dir;
        dir.Write("Setting.dat", c.bytes);
        TStringList list;
        // A line put in beforehand shows that loading replaces the content and doesn't append,
        // also where the file holds no lines at all.
        list.Add(QStringLiteral("replaced"));
        list.LoadFromFile(In(dir));
        EXPECT_EQ(list.Lines(), Utf8Lines(c.lines)) << c.what;
    }
}

TEST(SettingsFile, LinesWriteAsUtf8WithMarkAndCrLfAfterEveryLine) {
    // The mark is written even when there are no lines, so an empty list makes a file of three
    // bytes. Two empty lines add two breaks, which read back as two empty lines.
    const struct {
        const char* what;
        // A line that itself starts with U+FEFF gives two marks in a row. Reading takes the first
        // as the file's mark and the second as text, so the line survives the round trip.
        std::vector<std::string> lines;
        std::string bytes;
    } cases[] = {
        {"designed values",
         {"c:\\mugen\\mugen.exe", "90"},
         "\xEF\xBB\xBF"
         "c:\\mugen\\mugen.exe\r\n90\r\n"},
        {"all empty", {"", ""}, "\xEF\xBB\xBF\r\n\r\n"},
        {"no lines", {}, "\xEF\xBB\xBF"},
        {"non-ASCII",
         {"/home/j\xC3\xBCrgen/\xE6\x97\xA5\xF0\x9F\x98\x80", "abc"},
         "\xEF\xBB\xBF/home/j\xC3\xBCrgen/\xE6\x97\xA5\xF0\x9F\x98\x80\r\nabc\r\n"},
        {"a mark at a line's start", {"\xEF\xBB\xBFx"}, "\xEF\xBB\xBF\xEF\xBB\xBFx\r\n"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        TStringList list;
        for (const auto& l : c.lines)
            list.Add(Text(l));
        list.SaveToFile(In(dir));
        EXPECT_EQ(Describe(test::ReadFile(dir / "Setting.dat")), Describe(c.bytes)) << c.what;
    }
}

TEST(SettingsFile, ALoneSurrogateIsWrittenAsTheReplacementCharacter) {
    test::TempDir dir;
    TStringList list;
    // A high surrogate with no low one after it and a low one with no high one before it. Each has
    // no UTF-8 form and becomes EF BF BD, while the a between them stays.
    list.Add(QString(QChar(0xD800)) + QStringLiteral("a") + QString(QChar(0xDC00)));
    list.SaveToFile(In(dir));
    EXPECT_EQ(Describe(test::ReadFile(dir / "Setting.dat")), Describe("\xEF\xBB\xBF\xEF\xBF\xBD"
                                                                      "a\xEF\xBF\xBD\r\n"));
}

TEST(SettingsFile, WritingEmptiesALongerFileAndReadsBackTheSame) {
    test::TempDir dir;
    // The old file is longer than the new one, which takes 50037 bytes with mark and breaks. If
    // saving didn't empty the file first, the x's left at its end would read back as a further
    // line.
    dir.Write("Setting.dat", std::string(100000, 'x'));
    TStringList list;
    // An empty line in the middle and the same line twice at the end: neither may be dropped or
    // merged.
    const QStringList lines = {
        QStringLiteral("/opt/g\u00e4me/run"), QStringLiteral("6001"), QString(),
        QString(50000, QLatin1Char('f')),     QStringLiteral("/a"),   QStringLiteral("/a")};
    for (const auto& l : lines)
        list.Add(l);
    list.SaveToFile(In(dir));
    TStringList back;
    back.LoadFromFile(In(dir));
    EXPECT_EQ(back.Lines(), lines);
}

TEST(SettingsFile, AMissingLineIsAnIndexErrorNamingIt) {
    TStringList list;
    // Valid indexes run from 0 to one less than the number of lines, so an empty list refuses 0 as
    // well.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Strings(0); }),
              QStringLiteral("List index out of bounds (0)"));
    list.Add(QStringLiteral("a"));
    EXPECT_EQ(list.Strings(0), QStringLiteral("a"));
    // With one line, index 1 is the first one past the end.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Strings(1); }),
              QStringLiteral("List index out of bounds (1)"));
    // The index is named with its sign, not as a huge unsigned number.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Strings(-1); }),
              QStringLiteral("List index out of bounds (-1)"));
}

TEST(SettingsFile, WhatCountsAsAnExistingFile) {
    test::TempDir dir;
    dir.Write("file", "x");
    mkdir((dir / "folder").c_str(), 0755);
    symlink("nowhere", (dir / "dangling").c_str());
    // A link to itself can't be resolved, but the reason is "too many levels", not "not found". It
    // counts as existing, so that loading is tried and can name the reason, as the next test
    // shows.
    symlink("loop", (dir / "loop").c_str());
    symlink("folder", (dir / "to-folder").c_str());
    symlink("file", (dir / "to-file").c_str());
    mkfifo((dir / "fifo").c_str(), 0644);
    // Links are judged by where they lead: one to a file exists, one to a folder or to nothing
    // doesn't. Folders don't count as files, while a fifo does, although it can't be loaded.
    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        {"file", true},           {"missing", false},    {"folder", false}, {"dangling", false},
        {"loop", true},           {"to-folder", false},  {"to-file", true}, {"fifo", true},
        {"missing/below", false}, {"file/below", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExists(In(dir, c.name)), c.exists) << c.name;
}

TEST(SettingsFile, ReadFailuresNameTheFullPathAndTheReason) {
    test::TempDir dir;
    symlink("loop", (dir / "loop").c_str());
    mkfifo((dir / "fifo").c_str(), 0644);
    // Sparse: costs no disk, but is too large to be a settings file.
    const int big = open((dir / "big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // One byte over the limit. This is an ASSERT because without the length the file would be
    // empty and would load without an error.
    ASSERT_EQ(ftruncate(big, TStringList::MaxFileSize + 1), 0);
    close(big);
    // Small, but a line too many: lines cost far more than their bytes.
    dir.Write("lines", std::string(static_cast<std::size_t>(TStringList::MaxLines) + 1, '\n'));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"loop", "Too many levels of symbolic links"},
        {"fifo", "Not a regular file"}, // and no wait for a writer
        {"big", "File too large"},
        {"lines", "File too large"},
        {"missing", "No such file or directory"},
    };
    for (const auto& c : cases) {
        TStringList list;
        // This line must still be there after the failure: a load that fails leaves the list as it
        // was, so the list may only be replaced once the whole file has been accepted.
        list.Add(QStringLiteral("kept"));
        const QString message = MessageOf<EFOpenError>([&] { list.LoadFromFile(In(dir, c.name)); });
        EXPECT_EQ(message, QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(QString::fromStdString(dir / c.name), QLatin1String(c.reason)));
        EXPECT_EQ(list.Lines(), QStringList{QStringLiteral("kept")}) << c.name;
    }
}

TEST(SettingsFile, AFileAtBothCapsIsRead) {
    test::TempDir dir;
    // As many lines as allowed, the last without a break, filling the bytes.
    const auto lines = static_cast<std::size_t>(TStringList::MaxLines);
    // Bytes per line with the break counted in, rounded down.
    const std::size_t length = static_cast<std::size_t>(TStringList::MaxFileSize) / lines;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(TStringList::MaxFileSize));
    // All lines but the last; the last takes whatever bytes remain, including the rest of the
    // division. With limits of 10 bytes and 3 lines, length would be 3, giving "aa\n" twice and
    // then "zzzz", which is 10 bytes in 3 lines.
    for (std::size_t i = 0; i + 1 < lines; ++i)
        bytes.append(length - 1, 'a').push_back('\n');
    bytes.append(static_cast<std::size_t>(TStringList::MaxFileSize) - bytes.size(), 'z');
    dir.Write("Setting.dat", bytes);
    TStringList list;
    list.LoadFromFile(In(dir));
    ASSERT_EQ(list.Count(), TStringList::MaxLines);
    // The line before the last is the last one of regular length, with its break removed.
    EXPECT_EQ(list.Strings(list.Count() - 2), QString(static_cast<qsizetype>(length - 1), u'a'));
}

TEST(SettingsFile, AFileLockedByAnotherProcessCanNeitherBeReadNorEmptied) {
    test::TempDir dir;
    const std::string before = "\xEF\xBB\xBF"
                               "old\r\n5\r\n";
    dir.Write("Setting.dat", before);
    {
        // The lock lasts as long as this object, and the end of the block releases it. The load
        // after the block depends on that.
        test::LockHolder holder(dir / "Setting.dat");
        TStringList list;
        EXPECT_TRUE(MessageOf<EFOpenError>([&] {
                        list.LoadFromFile(In(dir));
                    }).endsWith(QStringLiteral("(locked by another process)")));
        list.Add(QStringLiteral("new"));
        list.Add(QStringLiteral("6"));
        // Only the beginning is compared; the reason after the path is left open here.
        EXPECT_TRUE(MessageOf<EFCreateError>([&] { list.SaveToFile(In(dir)); })
                        .startsWith(QStringLiteral("Cannot create file \"%1\". ")
                                        .arg(QString::fromStdString(dir / "Setting.dat"))));
        // Saving may not empty the file before it knows that it may write, or the old settings
        // would be lost in an attempt that fails.
        EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), before);
    }
    // Once the other process is gone, both work again.
    TStringList list;
    list.LoadFromFile(In(dir));
    EXPECT_EQ(list.Lines(), (QStringList{QStringLiteral("old"), QStringLiteral("5")}));
}

TEST(SettingsFile, WriteFailuresNameTheFullPathAndTheReason) {
    test::TempDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    // The device /dev/full can be opened for writing but refuses every write for lack of space.
    // That gets past the creating step and reaches the write error.
    symlink("/dev/full", (dir / "full").c_str());
    mkfifo((dir / "fifo").c_str(), 0644);
    const struct {
        const char* name;
        // Tells the step that failed: opening the file gives one exception type and one wording,
        // writing to the opened file the other.
        bool create; // EFCreateError, else EWriteError
        const char* reason;
    } cases[] = {
        {"folder", true, "Is a directory"},
        {"gone/Setting.dat", true, "No such file or directory"},
        {"fifo", true, "No such device or address"}, // no reader: refused, not waited for
        {"full", false, "No space left on device"},
    };
    TStringList list;
    list.Add(QStringLiteral("c:\\mugen\\mugen.exe"));
    list.Add(QStringLiteral("90"));
    for (const auto& c : cases) {
        const QString path = QString::fromStdString(dir / c.name);
        const QString reason = QLatin1String(c.reason);
        if (c.create)
            EXPECT_EQ(MessageOf<EFCreateError>([&] { list.SaveToFile(In(dir, c.name)); }),
                      QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
        else
            EXPECT_EQ(MessageOf<EWriteError>([&] { list.SaveToFile(In(dir, c.name)); }),
                      QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
    // The attempt to save over the folder must not have left anything inside it.
    EXPECT_EQ(test::Snapshot(dir / "folder").size(), 0u);
}
