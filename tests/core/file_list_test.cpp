// The listing on real folders: which entries it lists, in which order, that
// it is a snapshot, and what a folder that can't be listed raises. One
// source for both systems; a row that holds on one system only says so
// (names and links that only Linux has; a name only case differs in, which
// Windows takes for the same; the hidden and system attributes of Windows).
#include "core_support.h"
#include "platform/errors.h"
#include "platform/file_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/wide.h"

#include <windows.h>
#endif

using test::Listed, test::TempDir;

namespace {
enum class TOn { Both, Linux, Windows };

bool HoldsHere(TOn on) {
#ifdef _WIN32
    return on != TOn::Linux;
#else
    return on != TOn::Windows;
#endif
}

std::string Cwd() {
    std::error_code ec;
    return test::PathString(std::filesystem::current_path(ec));
}
} // namespace

TEST(FileList, ListsMp3FilesInCaseInsensitiveOrder) {
    TempDir dir;
    TempDir outside;
    struct Row {
        std::string name;
        TOn on;
    };
    // In the order expected.
    const Row listed[] = {
        // A name beginning with "." is hidden on Linux only; "." sorts
        // before the digits.
        {".shown.mp3", TOn::Windows},
        {"1.mp3", TOn::Both},
        {"10.mp3", TOn::Both},
        {"A.MP3", TOn::Linux}, // the same name as a.mp3 to Windows
        {"a.mp3", TOn::Both},
        {"a_.mp3", TOn::Both},
        {"ab.mp3", TOn::Both},
        {"b.mp3", TOn::Both},
        {"c.Mp3", TOn::Both},
        {"link.mp3", TOn::Linux},
        {"Z.mp3", TOn::Both},
        // Folded by their simple lower case: ä before Ä-b, raw bytes break ties.
        {"\xC3\xA4"
         "a.mp3",
         TOn::Both},
        {"\xC3\x84"
         "b.mp3",
         TOn::Both},
        {"\xC3\x89.mp3", TOn::Linux},
        {"\xC3\xA9.mp3", TOn::Both},
        {"\xCE\xA9mega.mp3", TOn::Linux},
        {"\xCF\x89mega.mp3", TOn::Both},
        // Not valid UTF-8: ASCII letters still fold.
        {"\xFF"
         "a.mp3",
         TOn::Linux},
        {"\xFF"
         "B.mp3",
         TOn::Linux},
    };
    const Row left[] = {
        {"notes.txt", TOn::Both},
        {"song.mp3.bak", TOn::Both},
        {"mp3", TOn::Both},
        {"x.mp4", TOn::Both},
        // Windows' own mask would match its short name, SONG~1.MP3.
        {"song.mp3x", TOn::Both},
        {"y.mp3 ", TOn::Linux}, // Windows drops a trailing space
        {".hidden.mp3", TOn::Linux},
        {".mp3", TOn::Linux},
    };
    std::vector<std::string> expected;
    for (const auto& row : listed) {
        if (!HoldsHere(row.on))
            continue;
        expected.push_back(row.name);
        if (row.name != "link.mp3")
            dir.Write(row.name, row.name);
    }
    for (const auto& row : left)
        if (HoldsHere(row.on))
            dir.Write(row.name, "x");
    std::filesystem::create_directory(test::NativePath(dir / "sub.mp3"));
#ifdef _WIN32
    // Hidden and system files are left out.
    for (const char* name : {"hidden attribute.mp3", "system attribute.mp3"})
        dir.Write(name, "x");
    SetFileAttributesW(ToWide(dir / "hidden attribute.mp3").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(ToWide(dir / "system attribute.mp3").c_str(), FILE_ATTRIBUTE_SYSTEM);
#else
    // Links to a file are listed; to nothing or to a folder, not.
    outside.Write("target.bin", "t");
    std::filesystem::create_symlink(outside / "target.bin", dir / "link.mp3");
    std::filesystem::create_symlink("nowhere", dir / "dangling.mp3");
    std::filesystem::create_directory_symlink(outside.Path(), dir / "dirlink.mp3");
#endif

    const std::string cwd = Cwd();
    TFileListBox box;
    box.ApplyFilePath(dir.Path());
    box.Update();
    EXPECT_EQ(Listed(box), expected);
    EXPECT_EQ(box.Directory(), dir.Path());
    EXPECT_EQ(Cwd(), cwd);
}

TEST(FileList, ListingIsASnapshotUntilUpdated) {
    TempDir dir;
    dir.Write("a.mp3", "a");
    TFileListBox box;
    box.ApplyFilePath(dir.Path());
    box.Update();
    std::filesystem::rename(test::NativePath(dir / "a.mp3"), test::NativePath(dir / "b.mp3"));
    EXPECT_EQ(Listed(box), std::vector<std::string>{"a.mp3"});
    // Closed, the list opens the folder again by its path.
    box.Close();
    EXPECT_FALSE(box.Folder().IsOpen());
    box.Update();
    EXPECT_EQ(Listed(box), std::vector<std::string>{"b.mp3"});
}

// The record knows a file by the number the listing gives: a second listing
// of the same open folder, after renames, gives each file the number it had.
TEST(FileList, ListingAgainAfterRenamesKeepsEachFileItsNumber) {
    TempDir dir;
    dir.Write("a.mp3", "a");
    dir.Write("b.mp3", "b");
    TFileListBox box;
    box.ApplyFilePath(dir.Path());
    box.Update();
    ASSERT_EQ(Listed(box), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    const std::uint64_t a = box.Items().Inode(0), b = box.Items().Inode(1);
    std::filesystem::rename(test::NativePath(dir / "a.mp3"), test::NativePath(dir / "c.mp3"));
    box.Refresh();
    ASSERT_EQ(Listed(box), (std::vector<std::string>{"b.mp3", "c.mp3"}));
    EXPECT_EQ(box.Items().Inode(0), b);
    EXPECT_EQ(box.Items().Inode(1), a);
}

TEST(FileList, PositionOutsideTheListIsAnIndexError) {
    TempDir dir;
    dir.Write("a.mp3", "a");
    TFileListBox box;
    box.ApplyFilePath(dir.Path());
    box.Update();
    EXPECT_THROW(box.Items().Strings(-1), EStringListError);
    try {
        box.Items().Strings(1);
        FAIL() << "no index error";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (1)");
    }
}

TEST(FileList, FolderThatCannotBeListedRaisesWithPathAndReason) {
    TempDir dir;
    dir.Write("song.mp3", "s");
    struct Case {
        std::string entry;
        const char* reason; // the system's text on Linux
    };
    const Case cases[] = {
        {"", "No such file or directory"},
        {dir / "missing", "No such file or directory"},
        {dir / "missing" + test::kSeparator + "deeper", "No such file or directory"},
        {dir / "song.mp3", "Not a directory"},
        {dir / "song.mp3" + test::kSeparator + "sub", "Not a directory"},
        // Cut at the NUL it would name a folder that exists.
        {dir.Path() + std::string(1, '\0') + "x", "Invalid argument"},
    };
    const std::string cwd = Cwd();
    for (const auto& c : cases) {
        TFileListBox box;
        try {
            box.ApplyFilePath(c.entry);
            box.Update();
            ADD_FAILURE() << "listed: " << c.entry;
        } catch (const EInOutError& e) {
            EXPECT_NE(e.Message().find("\"" + c.entry + "\""), std::string::npos) << e.what();
#ifndef _WIN32
            EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.what();
#else
            // The system's own text, whatever its words.
            EXPECT_GT(e.Message().size(), c.entry.size() + 30) << e.what();
#endif
        }
        EXPECT_EQ(box.Items().Count(), 0);
    }
    EXPECT_EQ(Cwd(), cwd);
}
