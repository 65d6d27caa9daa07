// The Linux side of the rename that never replaces, and of the check for
// files another process holds: leases, the /proc scan, and the no-replace
// methods of each kind of file system. (The listing: file_list_test.cpp.)
#include "core_support.h"
#include "file_holder_support.h"
#include "fuse_support.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/fs.h"
#include "platform/posix/test_seams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using test::FileHolder;
using test::TempDir;

namespace {
// The folder open as the mover wants it.
struct OpenFolder {
    explicit OpenFolder(const std::string& path) {
        EXPECT_FALSE(folder.Open(path)) << path;
        fd = static_cast<int>(folder.Handle());
    }
    TFolder folder;
    int fd = -1;
};

// What a Move answered, by name.
std::string Answer(TSysError error) {
    if (!error)
        return "moved";
    switch (error.What) {
    case TSysError::InUse:
        return "in use";
    case TSysError::Exists:
        return "exists";
    default:
        return error.Text();
    }
}
} // namespace

TEST(RenameNoReplace, EveryMethodRenamesButNeverReplaces) {
    for (const auto method : {TNoReplaceMethod::Rename2, TNoReplaceMethod::LinkUnlink,
                              TNoReplaceMethod::CheckThenRename}) {
        SCOPED_TRACE(static_cast<int>(method));
        TempDir dir;
        dir.Write("a.mp3", "A");
        dir.Write("taken.mp3", "T");
        ASSERT_EQ(symlink("nowhere", (dir / "dangling.mp3").c_str()), 0);
        ASSERT_EQ(mkdir((dir / "folder.mp3").c_str(), 0755), 0);
        OpenFolder folder(dir.Path());

        for (const char* taken : {"taken.mp3", "dangling.mp3", "folder.mp3", "a.mp3"})
            EXPECT_EQ(RenameNoReplace(folder.fd, "a.mp3", taken, method), EEXIST) << taken;
        EXPECT_EQ(RenameNoReplace(folder.fd, "gone.mp3", "free.mp3", method), ENOENT);
        EXPECT_EQ(test::ReadFile(dir / "a.mp3"), "A");
        EXPECT_EQ(test::ReadFile(dir / "taken.mp3"), "T");

        EXPECT_EQ(RenameNoReplace(folder.fd, "a.mp3", "free.mp3", method), 0);
        EXPECT_NE(access((dir / "a.mp3").c_str(), F_OK), 0);
        EXPECT_EQ(test::ReadFile(dir / "free.mp3"), "A");
        EXPECT_EQ(test::ReadFile(dir / "taken.mp3"), "T");
    }
}

TEST(FolderMover, FileHeldByAnotherProcessIsInUse) {
    for (const bool scanOnly : {false, true}) {
        for (const auto mode :
             {FileHolder::Mode::Open, FileHolder::Mode::Mapped, FileHolder::Mode::Leased}) {
            SCOPED_TRACE(testing::Message()
                         << "scan only " << scanOnly << " mode " << static_cast<int>(mode));
            TempDir dir;
            dir.Write("0.mp3", "held");
            dir.Write("1.mp3", "other");
            ASSERT_EQ(symlink("0.mp3", (dir / "link.mp3").c_str()), 0);
            FileHolder holder(dir / "0.mp3", mode);
            {
                OpenFolder folder(dir.Path());
                TFolderMover mover(folder.folder);
                if (scanOnly)
                    ScanForHoldersForTests(mover);
                EXPECT_EQ(Answer(mover.Move("0.mp3", "free.mp3")), "in use");
                // In use comes before "already exists".
                EXPECT_EQ(Answer(mover.Move("0.mp3", "1.mp3")), "in use");
                // A link is in use when its target is.
                EXPECT_EQ(Answer(mover.Move("link.mp3", "free.mp3")), "in use");
                EXPECT_EQ(Answer(mover.Move("1.mp3", "0.mp3")), "exists");
                EXPECT_EQ(Answer(mover.Move("1.mp3", "2.mp3")), "moved");
                // Anything else is the system's own answer.
                EXPECT_EQ(Answer(mover.Move("gone.mp3", "3.mp3")), std::strerror(ENOENT));
            }
            holder.Release();
            OpenFolder folder(dir.Path());
            TFolderMover mover(folder.folder);
            if (scanOnly)
                ScanForHoldersForTests(mover);
            EXPECT_EQ(Answer(mover.Move("0.mp3", "free.mp3")), "moved");
            EXPECT_EQ(test::ReadFile(dir / "free.mp3"), "held");
            EXPECT_EQ(test::ReadFile(dir / "2.mp3"), "other");
        }
    }
}

namespace {
bool WaitUntil(const std::function<bool()>& cond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool SigioIgnoredIn(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGIO - 1)) & 1u;
    return false;
}
} // namespace

// Opening a file we hold a lease on breaks the lease, which signals us: the
// signal must not end the process, and children must not inherit it ignored.
TEST(FolderMover, LeaseBreakLeavesTheProcessRunning) {
    TempDir dir;
    dir.Write("a.mp3", "a");
    const int fd = open((dir / "a.mp3").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        const int error = errno;
        close(fd);
        // The mover then asks /proc instead, which the tests above cover.
        GTEST_SKIP() << "no leases on this file system: " << std::strerror(error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string path = dir / "a.mp3";
    char cat[] = "cat";
    char* argv[] = {cat, const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The child's open starts the break: the lease is on its way down.
    EXPECT_TRUE(WaitUntil([&] { return fcntl(fd, F_GETLEASE) != F_WRLCK; }));
    EXPECT_FALSE(SigioIgnoredIn(pid));
    fcntl(fd, F_SETLEASE, F_UNLCK);
    close(fd);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A file's identity on a FUSE mount that answers the generation ioctl with
// a whole long (bindfs): read without overrunning the caller's stack, which
// the stack protector of a hardened build turns into an abort.
TEST(FileIdentity, ReadOnABindfsMount) {
    test::FuseMount mount(test::FuseMount::Kind::Bindfs);
    if (!mount.Mounted())
        GTEST_SKIP() << "bindfs could not mount (needs /dev/fuse, root and bindfs)";
    { std::ofstream(mount.Path() + "/Song.mp3") << "music"; }
    TFolder folder;
    ASSERT_FALSE(folder.Open(mount.Path()));
    for (const bool useBirth : {false, true}) {
        const TResult<TFileIdentity> identity = ReadIdentity(folder, "Song.mp3", useBirth);
        ASSERT_TRUE(identity) << identity.Error().Text();
        EXPECT_EQ(5u, identity->Size);
        EXPECT_NE(0u, identity->Inode);
    }
}
