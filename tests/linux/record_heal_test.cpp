// The record of former names where renames are made of a link and an
// unlink: on a tmpfs told to rename so, on bindfs (a real FUSE mount, with
// stable inode numbers) and on a FUSE passthrough without use_ino, whose
// inode numbers don't survive a rename (as sshfs's). Steps and restores are
// killed at every system call of their renames; afterwards no name is lost,
// a hard link of the user's keeps both its names, and a restore gives every
// file its former name back with exit status 0. And a state disk that fills
// up between the two passes leaves the files their names.
//
// The FUSE cases need /dev/fuse, bindfs and python3-fusepy, and root to
// mount; they are skipped where those can't be had.
#include "driver_support.h"
#include "fuse_support.h"
#include "platform/errors.h"
#include "platform/posix/no_replace.h"
#include "rotation_support.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"
#include "shuffle/test_seams.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using test::TempDir;

namespace {
using Folder = std::map<std::string, std::string>;

struct Place {
    const char* label;
    std::optional<test::FuseMount::Kind> fuse; // else a tmpfs told to link and unlink
    bool userLinks;                            // a hard link of the user's in the folder
};

// Where the case runs: the base folder, or a skip message.
class Where {
  public:
    explicit Where(const Place& place) {
        if (place.fuse) {
            mount_.emplace(*place.fuse);
            if (!mount_->Mounted())
                problem_ = std::string("cannot mount ") + place.label +
                           " here (needs /dev/fuse, root, bindfs and python3-fusepy)";
            else
                base_ = mount_->Path();
        } else {
            tmp_.emplace(test::FastBase());
            base_ = tmp_->Path();
            method_.emplace(base_, TNoReplaceMethod::LinkUnlink);
        }
    }
    const std::string& Problem() const { return problem_; }
    const std::string& Base() const { return base_; }
    // The driver's method: a FUSE mount finds its own.
    std::string Method(const Place& place) const { return place.fuse ? "" : "link"; }

  private:
    std::optional<test::FuseMount> mount_;
    std::optional<TempDir> tmp_;
    std::optional<test::UseMethod> method_;
    std::string base_;
    std::string problem_;
};

// A folder of tracks; with userLinks, "Song.mp3" and "Fav.mp3" are one file.
Folder MakeTracks(const std::string& folder, bool userLinks) {
    Folder original;
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    for (const char* name :
         {"Ryu Stage.mp3", "Ken Stage.MP3", "Intro.mp3", "7.mp3", "Theme_.mp3"}) {
        test::WriteFile(folder + "/" + name, std::string("bytes of ") + name);
        original[name] = std::string("bytes of ") + name;
    }
    if (userLinks) {
        test::WriteFile(folder + "/Song.mp3", "song");
        EXPECT_EQ(link((folder + "/Song.mp3").c_str(), (folder + "/Fav.mp3").c_str()), 0);
        original["Song.mp3"] = original["Fav.mp3"] = "song";
    }
    return original;
}

int Links(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_nlink) : 0;
}

// The driver in mode args, killed at the at-th kill point; whether it
// ended by itself (got past every point), and its exit status then.
bool RunKilledAt(const std::vector<std::string>& args, long at, int& exitStatus) {
    test::DriverProcess driver(args, test::KilledAt(at));
    const int status = driver.Wait(std::chrono::seconds(60));
    EXPECT_NE(status, -1) << "the driver never ended";
    if (WIFEXITED(status)) {
        exitStatus = WEXITSTATUS(status);
        return true;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    return false;
}

std::vector<std::string> Args(std::vector<std::string> args, const std::string& method) {
    if (!method.empty())
        args.push_back(method);
    return args;
}

const Place kPlaces[] = {
    {"a tmpfs that links and unlinks, with a hard link of the user's", std::nullopt, true},
    {"bindfs, with a hard link of the user's", test::FuseMount::Kind::Bindfs, true},
    {"a FUSE passthrough without stable inode numbers", test::FuseMount::Kind::Passthrough, false},
};
// Runs the case in each place, skipping those that can't be had; a fatal
// failure in one place ends the test.
void ForEachPlace(
    const std::function<void(const Place&, const Where&, const std::string& method)>& run) {
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.label);
        Where where(place);
        if (!where.Problem().empty()) {
            std::printf("skipped: %s\n", where.Problem().c_str());
            continue;
        }
        run(place, where, where.Method(place));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// A restore that ends well and gives every name back.
void RestoreAll(const std::string& folder, const std::string& method, const Folder& original) {
    test::DriverProcess restore(Args({"restore", folder}, method));
    const int status = restore.Wait(std::chrono::seconds(60));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << restore.Output();
    ASSERT_EQ(test::Snapshot(folder), original) << restore.Output();
}
} // namespace

// One clean step, then a step killed at each of its kill points in turn;
// then at once a restore, or first a step and then the restore. Every file
// comes back to its former name, the user's two names of one file both, and
// the restore says so with exit status 0.
TEST(RecordHeal, StepsKilledAtEveryPointLoseNoName) {
    ForEachPlace([](const Place& place, const Where& where, const std::string& method) {
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            bool past = false;
            for (long at = 1; !past && at < 400; ++at) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", killed at " + std::to_string(at));
                const std::string folder =
                    where.Base() + "/run-" + std::to_string(seed) + "-" + std::to_string(at);
                const Folder original = MakeTracks(folder, place.userLinks);
                int status = 0;
                ASSERT_TRUE(
                    RunKilledAt(Args({"step", folder, std::to_string(seed)}, method), 0, status));
                ASSERT_EQ(status, 0);
                past = RunKilledAt(Args({"step", folder, std::to_string(seed + 10)}, method), at,
                                   status);
                if (at % 2 == 0) {
                    ASSERT_TRUE(RunKilledAt(Args({"step", folder, "99"}, method), 0, status));
                }
                ASSERT_NO_FATAL_FAILURE(RestoreAll(folder, method, original));
                if (place.userLinks && !place.fuse) {
                    EXPECT_EQ(Links(folder + "/Song.mp3"), 2);
                }
                std::filesystem::remove_all(folder);
            }
            EXPECT_TRUE(past) << "the step never got past its last kill point";
        }
    });
}

// A restore killed at each point of its renames: the next restore heals
// what it left and gives every name back.
TEST(RecordHeal, RestoresKilledAtEveryPointLoseNoName) {
    ForEachPlace([](const Place& place, const Where& where, const std::string& method) {
        bool past = false;
        for (long at = 1; !past && at < 400; ++at) {
            SCOPED_TRACE("killed at " + std::to_string(at));
            const std::string folder = where.Base() + "/run-" + std::to_string(at);
            const Folder original = MakeTracks(folder, place.userLinks);
            int status = 0;
            ASSERT_TRUE(RunKilledAt(Args({"step", folder, "5"}, method), 0, status));
            ASSERT_TRUE(RunKilledAt(Args({"step", folder, "6"}, method), 0, status));
            past = RunKilledAt(Args({"restore", folder}, method), at, status);
            ASSERT_NO_FATAL_FAILURE(RestoreAll(folder, method, original));
            std::filesystem::remove_all(folder);
        }
        EXPECT_TRUE(past) << "the restore never got past its last kill point";
    });
}

// Separate runs (a record of their own each, as --wrap runs are) on a mount
// whose inode numbers don't survive a rename: the names come back all the
// same, tracks of the same size and time included.
TEST(RecordHeal, RunsOnAMountWithoutStableInodeNumbersKeepEveryName) {
    test::FuseMount mount(test::FuseMount::Kind::Passthrough);
    if (!mount.Mounted())
        GTEST_SKIP() << "cannot mount a FUSE passthrough here (needs /dev/fuse, root and "
                        "python3-fusepy)";
    const std::string folder = mount.Path() + "/music";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    Folder original;
    for (int k = 1; k <= 5; ++k) {
        const std::string name = "Track " + std::to_string(k) + ".mp3";
        test::WriteFile(folder + "/" + name, "same size " + std::to_string(k));
        original[name] = "same size " + std::to_string(k);
    }
    // All of one time: only their names tell them apart.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const auto& [name, bytes] : original)
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, 0), 0);
    for (int run = 0; run < 3; ++run) {
        TFormerNames names;
        TFileListBox box;
        SeedRandom(static_cast<std::uint32_t>(run));
        for (int step = 0; step < 2; ++step)
            ASSERT_EQ(ShuffleFolder(box, folder, names), TFolderStep::Done);
    }
    TFormerNames restorer;
    const TRestoreReport report = RestoreFormerNames(folder, restorer);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    EXPECT_EQ(test::Snapshot(folder), original) << DescribeRestore(report);
}

namespace {
// A small tmpfs for the record, mounted for the test's length (root).
class SmallTmpfs {
  public:
    SmallTmpfs() {
        char name[] = "/tmp/vintorel-tmpfs-XXXXXX";
        if (!mkdtemp(name))
            return;
        path_ = name;
        mounted_ = std::system(("mount -t tmpfs -o size=256k,mode=0700 vintorel-test " +
                                test::Quoted(path_) + " 2>/dev/null")
                                   .c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_)
            (void)!std::system(("umount -l " + test::Quoted(path_)).c_str());
        if (!path_.empty())
            rmdir(path_.c_str());
    }
    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    bool mounted_ = false;
};

void FillUp(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
}
} // namespace

// The record for pass 2 can't be written (tracks came in between the
// listings, and the state disk is full): pass 1 is undone, so no track is
// left at a temporary name, and the step says why. The next tick can't
// record the new tracks either, and renames nothing.
TEST(RecordHeal, AFullStateDiskBeforePassTwoUndoesPassOne) {
    SmallTmpfs disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    for (const bool linking : {false, true}) {
        SCOPED_TRACE(linking ? "link and unlink" : "no-replace rename");
        TempDir dir(test::FastBase());
        std::optional<test::UseMethod> method;
        if (linking)
            method.emplace(dir.Path(), TNoReplaceMethod::LinkUnlink);
        const std::string music = dir.Path();
        Folder original;
        for (int k = 0; k < 20; ++k) {
            const std::string name = "track " + std::to_string(k) + (k % 2 ? ".mp3" : ".MP3");
            dir.Write(name, "bytes of " + name);
            original[name] = "bytes of " + name;
        }
        // Sorted first, so that pass 2 would rename them: their names need
        // more room in the record than the disk has left.
        auto arrive = [&] {
            for (int k = 0; k < 20; ++k) {
                const std::string name =
                    "a new " + std::to_string(k) + std::string(200, 'x') + ".mp3";
                dir.Write(name, "bytes of " + name);
                original[name] = "bytes of " + name;
            }
            FillUp(disk.Path() + "/filler");
        };
        const std::string state = disk.Path() + (linking ? "/linking" : "/renaming");
        TFormerNames names(state);
        TFileListBox box;
        EXPECT_THROW(ShuffleFolderForTests(box, music, names, arrive), EWriteError);
        EXPECT_EQ(test::Snapshot(music), original);
        EXPECT_THROW(ShuffleFolder(box, music, names), EWriteError);
        EXPECT_EQ(test::Snapshot(music), original);

        unlink((disk.Path() + "/filler").c_str());
        ASSERT_EQ(ShuffleFolder(box, music, names), TFolderStep::Done);
        TFormerNames restorer(state);
        EXPECT_TRUE(RestoreFormerNames(music, restorer).Ok());
        EXPECT_EQ(test::Snapshot(music), original);
    }
}

// A folder "music" on a FUSE passthrough without stable inode numbers,
// mounted for the test.
class RecordHealOnPassthrough : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mount.Mounted())
            GTEST_SKIP() << "cannot mount a FUSE passthrough here (needs /dev/fuse, root and "
                            "python3-fusepy)";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    test::FuseMount mount{test::FuseMount::Kind::Passthrough};
    const std::string folder = mount.Path() + "/music";
};

namespace {
// Tracks of one size and one modification time, so that only their names
// tell them apart: WAV loops of one length, or whole seconds on sshfs.
Folder MakeAlikeTracks(const std::string& folder, const std::vector<std::string>& names) {
    Folder made;
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string bytes = "alike " + std::to_string(k % 10);
        test::WriteFile(folder + "/" + names[k], bytes);
        EXPECT_EQ(utimensat(AT_FDCWD, (folder + "/" + names[k]).c_str(), times, 0), 0);
        made[names[k]] = bytes;
    }
    return made;
}
} // namespace

// A folder listed twice, for its mp3 and for its ogg files, on a mount whose
// inode numbers don't survive a rename: each kind's steps leave the other's
// renames on record, so every name comes back without any kill.
TEST_F(RecordHealOnPassthrough, TwoKindsOfOneFolderKeepEachOthersNames) {
    const Folder original =
        MakeAlikeTracks(folder, {"Track 1.mp3", "Track 2.mp3", "Track 3.mp3", "Track 4.mp3",
                                 "Track 5.mp3", "Theme 1.ogg", "Theme 2.ogg", "Theme 3.ogg"});
    const std::vector<std::string> entries{folder, folder + "/*.ogg"};
    for (int run = 0; run < 2; ++run) {
        TFormerNames names;
        TFileListBox box;
        SeedRandom(static_cast<std::uint32_t>(run + 7));
        for (int tick = 0; tick < 2; ++tick)
            for (const std::string& entry : entries)
                ASSERT_EQ(ShuffleFolder(box, entry, names), TFolderStep::Done) << entry;
    }
    for (const std::string& entry : entries) {
        TFormerNames restorer;
        const TRestoreReport report = RestoreFormerNames(entry, restorer);
        EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    }
    EXPECT_EQ(test::Snapshot(folder), original);
}

// Steps killed at every point of their renames, in folders where only names
// tell the tracks apart, of one kind or of two: after the kill
// another kind's step may run first (whose heal must finish the other
// kind's cut rename too), then a restore gives every name back, with exit
// status 0.
TEST(RecordHeal, KilledStepsOfAlikeTracksAndOfTwoKindsLoseNoName) {
    struct Case {
        const char* label;
        test::FuseMount::Kind fuse;
        bool twoKinds;
    };
    const Case cases[] = {
        {"one kind on a passthrough without stable inode numbers",
         test::FuseMount::Kind::Passthrough, false},
        {"two kinds on bindfs", test::FuseMount::Kind::Bindfs, true},
        {"two kinds on a passthrough without stable inode numbers",
         test::FuseMount::Kind::Passthrough, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::FuseMount mount(c.fuse);
        if (!mount.Mounted()) {
            std::printf("skipped: cannot mount %s here (needs /dev/fuse, root, bindfs and "
                        "python3-fusepy)\n",
                        c.label);
            continue;
        }
        bool past = false;
        for (long at = 1; !past && at < 400; ++at) {
            SCOPED_TRACE("killed at " + std::to_string(at));
            const std::string folder = mount.Path() + "/run-" + std::to_string(at);
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            std::vector<std::string> names{"Track 1.mp3", "Track 2.mp3", "Track 3.mp3",
                                           "Track 4.mp3", "Track 5.mp3"};
            std::vector<std::string> entries{folder};
            if (c.twoKinds) {
                names.insert(names.end(), {"Theme 1.ogg", "Theme 2.ogg", "Theme 3.ogg"});
                entries.push_back(folder + "/*.ogg");
            }
            const Folder original = MakeAlikeTracks(folder, names);
            int status = 0;
            for (const std::string& entry : entries) {
                ASSERT_TRUE(RunKilledAt({"step", entry, "3"}, 0, status));
                ASSERT_EQ(status, 0);
            }
            past = RunKilledAt({"step", entries.back(), "4"}, at, status);
            if (at % 2 == 0) {
                ASSERT_TRUE(RunKilledAt({"step", entries.front(), "5"}, 0, status));
            }
            ASSERT_NO_FATAL_FAILURE(RestoreAll(folder, "", original));
            std::filesystem::remove_all(folder);
        }
        EXPECT_TRUE(past) << "the step never got past its last kill point";
    }
}

namespace {
std::uintmax_t FolderBytes(const std::string& folder) {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        bytes += e.is_regular_file(ec) ? e.file_size(ec) : 0;
    return bytes;
}
} // namespace

// Where inode numbers don't survive a rename, every step meets every file
// under a new number: the record grows with the tracks, not with the ticks,
// and still gives every name back.
TEST_F(RecordHealOnPassthrough, TheRecordDoesNotGrowWithTheTicks) {
    Folder original;
    for (int k = 0; k < 40; ++k) {
        const std::string name = "Track " + std::to_string(k) + ".mp3";
        original[name] = "bytes of " + name;
        test::WriteFile(folder + "/" + name, original[name]);
    }
    TempDir state(test::FastBase());
    TFormerNames names(state / "vintorel");
    TFileListBox box;
    std::uintmax_t after10 = 0;
    for (int tick = 1; tick <= 60; ++tick) {
        ASSERT_EQ(ShuffleFolder(box, folder, names), TFolderStep::Done);
        if (tick == 10)
            after10 = FolderBytes(state / "vintorel");
    }
    EXPECT_LE(FolderBytes(state / "vintorel"), after10 * 3 / 2) << "after 10 ticks: " << after10;
    TFormerNames restorer(names.StateFolder());
    const TRestoreReport report = RestoreFormerNames(folder, restorer);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    EXPECT_EQ(test::Snapshot(folder), original);
}

// On a mount without stable inode numbers a folder is renamed and the drive
// mounted again (its numbers start anew): the folder's files, under the names
// the record gave them, find its record; a new folder of other tracks on a
// later mount takes none of it.
TEST_F(RecordHealOnPassthrough, AFolderRenamedAndMountedAgainFindsItsRecord) {
    Folder original;
    for (int k = 0; k < 8; ++k) {
        const std::string name = "Track " + std::to_string(k) + ".mp3";
        original[name] = "bytes of " + name + std::string(static_cast<std::size_t>(k), '!');
        test::WriteFile(folder + "/" + name, original[name]);
    }
    TempDir state(test::FastBase());
    {
        TFormerNames names(state / "vintorel");
        TFileListBox box;
        for (int tick = 0; tick < 2; ++tick)
            ASSERT_EQ(ShuffleFolder(box, folder, names), TFolderStep::Done);
    }
    const std::string moved = mount.Path() + "/music moved";
    std::filesystem::rename(folder, moved);
    ASSERT_TRUE(mount.Remount());
    // Another folder, met first on the new mount: none of the record is its.
    const std::string other = mount.Path() + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    test::WriteFile(other + "/Song.mp3", "a song");
    {
        TFormerNames names(state / "vintorel");
        TFileListBox box;
        ASSERT_EQ(ShuffleFolder(box, other, names), TFolderStep::Done);
        TFormerNames restorer(state / "vintorel");
        EXPECT_TRUE(RestoreFormerNames(other, restorer).Ok());
        EXPECT_EQ(test::Snapshot(other), (Folder{{"Song.mp3", "a song"}}));
    }
    TFormerNames restorer(state / "vintorel");
    const TRestoreReport report = RestoreFormerNames(moved, restorer);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    EXPECT_EQ(test::Snapshot(moved), original);
}
