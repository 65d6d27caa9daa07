// The fixtures every test on both systems stands on: if they lose a name's
// bytes or leave folders behind, every test above them is wrong.
#include "core_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Name {
    const char* what;
    std::string bytes;
};

std::vector<Name> Names() {
    std::vector<Name> names = {
        {"ASCII", "Track 01.mp3"},
        {"beyond ASCII", "\xC3\x84rger \xE2\x99\xAA.mp3"}, // Ärger ♪
        {"beyond the BMP", "\xF0\x9F\x8E\xB5 theme.MP3"},  // 🎵
    };
#ifndef _WIN32
    // Any bytes but "/" and NUL are a Linux name.
    names.push_back({"not UTF-8", "a\xFF\xFEz.mp3"});
#endif
    // Windows' own odd names, a lone surrogate, can't be made under Wine: it
    // keeps names as UTF-8 on the Linux side and answers "file not found"
    // (text_test covers their WTF-8 round trip).
    return names;
}

} // namespace

TEST(CoreSupport, NamesKeepTheirBytes) {
    test::TempDir dir;
    std::map<std::string, std::string> expected;
    for (const auto& name : Names()) {
        dir.Write(name.bytes, std::string("bytes of ") + name.what);
        expected[name.bytes] = std::string("bytes of ") + name.what;
        EXPECT_TRUE(test::Exists(dir / name.bytes)) << name.what;
        EXPECT_EQ(test::ReadFile(dir / name.bytes), expected[name.bytes]) << name.what;
    }
    // Binary bytes come back as they went in: no line-break translation.
    dir.Write("binary", std::string("a\r\nb\n\x1A\0c", 8));
    expected["binary"] = std::string("a\r\nb\n\x1A\0c", 8);
    test::TempDir inner(dir.Path());
    const std::string innerName = test::PathString(test::NativePath(inner.Path()).filename());
    expected[innerName] = "<dir>";

    EXPECT_EQ(test::Snapshot(dir.Path()), expected);
    EXPECT_EQ(test::Contents(expected).count("<dir>"), 1u);
}

TEST(CoreSupport, TempDirIsRemovedWithEverythingInIt) {
    std::string path;
    {
        test::TempDir dir;
        path = dir.Path();
        EXPECT_NE(path.find(test::kSeparator), std::string::npos);
        test::TempDir inner(path);
        inner.Write("deep.mp3", "x");
        dir.Write("top.mp3", "y");
        test::TempDir other;
        EXPECT_NE(other.Path(), path);
    }
    EXPECT_FALSE(test::Exists(path));
}

TEST(CoreSupport, MissingThingsAreErrors) {
    test::TempDir dir;
    EXPECT_FALSE(test::Exists(dir / "none"));
    EXPECT_THROW(test::ReadFile(dir / "none"), std::runtime_error);
    EXPECT_THROW(test::Snapshot(dir / "none"), std::runtime_error);
    EXPECT_THROW(test::WriteFile(dir / "none" + test::kSeparator + "file", "x"),
                 std::runtime_error);
}

TEST(CoreSupport, PollForIsBounded) {
    int calls = 0;
    EXPECT_TRUE(test::PollFor([&] { return ++calls == 3; }, std::chrono::seconds(20)));
    EXPECT_FALSE(test::PollFor([] { return false; }, std::chrono::milliseconds(50)));
}
