// How reading and writing "Setting.dat" fail on real files of a Linux file
// system: links, FIFOs, locks held by other processes, a full device. The
// file form itself is in settings_format_test.cpp.
#include "platform/errors.h"
#include "platform/file_location.h"
#include "settings/string_list.h"
#include "settings_support.h"
#include "string_list_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using test::MessageOf;

namespace {

// Drives the existence check, loading and saving of a settings file against real files in a
// temporary folder and compares the outcome, exception type and message text. The location built
// here carries a null first member and the same full path twice, so the expected messages can be
// put together from that path. Each test makes its own folder and shares nothing with the others.
// The failure tests also look at what must survive a failure: the lines already in the list, the
// bytes of the file, an empty target folder.
TFileLocation In(const test::TempDir& dir, const std::string& name = "Setting.dat") {
    return {nullptr, dir / name, dir / name};
}

} // namespace

TEST(SettingsFile, WhatCountsAsAnExistingFile) {
    test::TempDir dir;
    dir.Write("file", "x");
    mkdir((dir / "folder").c_str(), 0755);
    ASSERT_EQ(0, symlink("nowhere", (dir / "dangling").c_str()));
    // A link to itself can't be resolved, yet it counts as existing, while a dangling link does
    // not. So success in following the link is not the rule here. The next test shows that loading
    // such a loop reports its reason.
    ASSERT_EQ(0, symlink("loop", (dir / "loop").c_str()));
    ASSERT_EQ(0, symlink("folder", (dir / "to-folder").c_str()));
    ASSERT_EQ(0, symlink("file", (dir / "to-file").c_str()));
    mkfifo((dir / "fifo").c_str(), 0644);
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
    ASSERT_EQ(0, symlink("loop", (dir / "loop").c_str()));
    mkfifo((dir / "fifo").c_str(), 0644);
    // Sparse: costs no disk, but is too large to be a settings file.
    const int big = open((dir / "big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // One byte over the limit, so the boundary itself is tested: a file of exactly MaxFileSize
    // bytes is not covered here.
    ASSERT_EQ(ftruncate(big, TStringList::MaxFileSize + 1), 0);
    close(big);
    // Small, but a line too many: lines cost far more than their bytes.
    dir.Write("lines", std::string(static_cast<std::size_t>(TStringList::MaxLines) + 1, '\n'));
    // The reasons are compared as literal text. Those for the loop, the large file and the missing
    // one match glibc's wording for ELOOP, EFBIG and ENOENT.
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
        list.Add("kept");
        const std::string message =
            MessageOf<EFOpenError>([&] { list.LoadFromFile(In(dir, c.name)); });
        EXPECT_EQ(message, "Cannot open file \"" + (dir / c.name) + "\". " + c.reason);
        // A failed load must leave the list as it was, also for "lines", whose content is refused
        // for its count.
        EXPECT_EQ(list.Lines(), std::vector<std::string>{"kept"}) << c.name;
    }
}

TEST(SettingsFile, AFileLockedByAnotherProcessCanNeitherBeReadNorEmptied) {
    test::TempDir dir;
    const std::string before = "\xEF\xBB\xBF"
                               "old\r\n5\r\n";
    dir.Write("Setting.dat", before);
    {
        // The lock lasts as long as this block: the holder goes at the closing brace, and the load
        // after it relies on that.
        test::LockHolder holder(dir / "Setting.dat");
        TStringList list;
        EXPECT_TRUE(MessageOf<EFOpenError>([&] {
                        list.LoadFromFile(In(dir));
                    }).ends_with("(locked by another process)"));
        list.Add("new");
        list.Add("6");
        EXPECT_TRUE(MessageOf<EFCreateError>([&] {
                        list.SaveToFile(In(dir));
                    }).starts_with("Cannot create file \"" + (dir / "Setting.dat") + "\". "));
        // Compared byte for byte, with the byte order mark and the CR LF pairs, so a refused save
        // that had already truncated or rewritten the file would show.
        EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), before);
    }
    // Once the other process is gone, both work again.
    TStringList list;
    list.LoadFromFile(In(dir));
    // The mark and the line ends are not part of the lines, and the last CR LF adds no empty third
    // line.
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"old", "5"}));
}

TEST(SettingsFile, WriteFailuresNameTheFullPathAndTheReason) {
    test::TempDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    // Opening /dev/full succeeds and only writing to it fails, with ENOSPC. That makes it the one
    // case here that ends in EWriteError.
    ASSERT_EQ(0, symlink("/dev/full", (dir / "full").c_str()));
    mkfifo((dir / "fifo").c_str(), 0644);
    const struct {
        const char* name;
        bool create; // EFCreateError, else EWriteError
        const char* reason;
    } cases[] = {
        {"folder", true, "Is a directory"},
        {"gone/Setting.dat", true, "No such file or directory"},
        {"fifo", true, "No such device or address"}, // no reader: refused, not waited for
        {"full", false, "No space left on device"},
    };
    TStringList list;
    list.Add("c:\\mugen\\mugen.exe");
    list.Add("90");
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        if (c.create)
            EXPECT_EQ(MessageOf<EFCreateError>([&] { list.SaveToFile(In(dir, c.name)); }),
                      "Cannot create file \"" + path + "\". " + c.reason);
        else
            EXPECT_EQ(MessageOf<EWriteError>([&] { list.SaveToFile(In(dir, c.name)); }),
                      "Cannot write file \"" + path + "\". " + c.reason);
    }
    EXPECT_EQ(test::Snapshot(dir / "folder").size(), 0u);
}
