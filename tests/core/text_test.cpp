// Text rules the lower layers keep without Qt: the listing's case folding,
// WTF-8 for Windows names, message formatting and joined paths. Qt's own folding is
// compared in text_qt_test.
#include "core_support.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CaseFolding, FoldedKeys) {
    const struct {
        std::string name, key;
    } cases[] = {
        {"ABC.MP3", "abc.mp3"},
        {"\xC3\x84rger.mp3", "\xC3\xA4rger.mp3"},         // Ä
        {"\xCE\xA3\xCE\x9F.mp3", "\xCF\x83\xCE\xBF.mp3"}, // ΣΟ
        {"A\xFF"
         "B.mp3",
         "a\xFF"
         "b.mp3"}, // not UTF-8: ASCII only
    };
    for (const auto& c : cases) {
        std::string key;
        AppendFoldedKey(c.name, key);
        EXPECT_EQ(key, c.key) << c.name;
    }
}

TEST(Wtf8, RoundTripsEveryUtf16String) {
    const std::u16string cases[] = {
        u"plain",
        u"\u00C4rger",
        u"\U0001F3B5 music",
        {char16_t(0xD800)},
        {u'a', char16_t(0xDC00), u'b'},
        {char16_t(0xDBFF), char16_t(0xD800)},
        u"",
    };
    for (const auto& s : cases)
        EXPECT_EQ(Wtf8ToUtf16(Utf16ToWtf8(s)), s);
    // A pair is one code point in UTF-8's own form.
    EXPECT_EQ(Utf16ToWtf8(u"\U0001F3B5"), "\xF0\x9F\x8E\xB5");
    // Bytes that start no sequence become U+FFFD.
    EXPECT_EQ(Wtf8ToUtf16("a\xFF"), (std::u16string{u'a', char16_t(0xFFFD)}));
}

TEST(Format, ReplacesNumberedArguments) {
    EXPECT_EQ(Format("Cannot open file \"%1\". %2", {"a%2b", "No such file"}),
              "Cannot open file \"a%2b\". No such file");
    EXPECT_EQ(Format("%2-%1 %3 100%", {"x", "y"}), "y-x %3 100%");
}

// The state's paths always take a separator; a folder a person gave ("/",
// "D:\\") keeps the one it ends in.
TEST(Paths, NameJoinedToFolder) {
    const std::string sep(1, test::kSeparator);
    struct TCase {
        std::string folder, joined, inFolder;
    };
    std::vector<TCase> cases = {
        {"a", "a" + sep + "n", "a" + sep + "n"},
        {"a" + sep, "a" + sep + sep + "n", "a" + sep + "n"},
        {"", sep + "n", sep + "n"},
    };
    if (test::kSeparator == '\\')
        cases.push_back({"C:/x/", "C:/x/\\n", "C:/x/n"});
    for (const TCase& c : cases) {
        EXPECT_EQ(JoinPath(c.folder, "n"), c.joined) << c.folder;
        EXPECT_EQ(PathInFolder(c.folder, "n"), c.inFolder) << c.folder;
    }
}
