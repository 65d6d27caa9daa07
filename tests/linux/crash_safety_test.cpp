// A process running folder steps is killed (SIGKILL) at random moments, over
// and over, on a folder of thousands of files. After every kill each file is
// still there byte for byte, and the steps after it bring the folder back to
// 0.mp3 ... (n-1).mp3, leftover temporary names included. The same with
// renames made of a link and an unlink, as on FUSE and NFS, where a kill can
// leave a file under two names until a step removes the one it gave. Then
// the same while another process adds, removes and renames files in the
// folder: nothing is lost that it did not remove itself.
//
// VINTOREL_CRASH_KILLS sets the number of kills of each test (default 200).
#include "driver_support.h"
#include "fuse_support.h"
#include "platform/fs.h"
#include "platform/posix/no_replace.h"
#include "rotation_support.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using test::DriverProcess;
using test::FastBase;
using test::FileContents;
using test::IsMp3;
using test::IsRotation;
using test::Recover;
using test::TempDir;
using test::UseMethod;

namespace {
using test::Files;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = std::chrono::seconds(30);
int Kills() {
    const char* text = std::getenv("VINTOREL_CRASH_KILLS");
    const int kills = text ? std::atoi(text) : 0;
    return kills > 0 ? kills : 200;
}

// A step's time, to spread the kills over whole steps. The first step
// records the files' first names.
std::chrono::microseconds TimeOneStep(const std::string& folder) {
    TFileListBox box;
    TFormerNames names;
    const auto start = Clock::now();
    ShuffleFolder(box, folder, names);
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// Starts a driver running steps, lets it run for a random part of a few
// steps, and kills it. Returns whether it had begun a step.
bool KillDuringSteps(const std::string& folder, std::uint32_t seed, std::mt19937& rng,
                     std::chrono::microseconds step, const std::string& method = "rename2") {
    DriverProcess driver({"tick", folder, std::to_string(seed), method});
    if (!driver.WaitForOutput(1, kBound))
        return false;
    std::uniform_int_distribution<std::int64_t> delay(0, 2 * step.count());
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    driver.Kill();
    return true;
}

struct TRecovery {
    int kills = 0;
    int midStep = 0;          // kills that left the folder out of its rotation
    int maxTicks = 0;         // steps a recovery took at most
    std::map<int, int> ticks; // steps -> how many recoveries took that many
    int stuck = 0;            // recoveries that never came back
    std::string firstStuck;
};

void Print(const char* title, const TRecovery& r) {
    std::printf("%s: %d kills, %d left the folder out of its rotation; recoveries took at most "
                "%d steps (steps: count",
                title, r.kills, r.midStep, r.maxTicks);
    for (const auto& [ticks, count] : r.ticks)
        std::printf(", %d: %d", ticks, count);
    std::printf("); %d never came back\n", r.stuck);
    std::fflush(stdout);
}
} // namespace

namespace {
struct TStorm {
    const char* title;
    std::string method; // the driver's: "rename2", "link", or "" (the folder's own)
    std::uint32_t rngSeed;
    int files = 2000;
    int userLinks = 0; // files that also have a second name of the user's
    std::string base;  // where the folder lies; FastBase() when empty
};

void KillStepsAndRecover(const TStorm& storm) {
    const char* title = storm.title;
    const std::string& method = storm.method;
    const int n = storm.files;
    TempDir dir(storm.base.empty() ? FastBase() : storm.base);
    std::multiset<std::string> contents; // each file's bytes once
    std::map<std::string, std::string> original;
    for (int k = 0; k < n; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "track%04d.mp3", k);
        // Unique bytes of varied length, so a mix-up of any two would show.
        const std::string bytes =
            std::string(name) + "|" + std::string(static_cast<std::size_t>(k % 97), 'x');
        dir.Write(name, bytes);
        contents.insert(bytes);
        original[name] = bytes;
    }
    // The user's own second names: each must stay, whatever a kill leaves.
    for (int k = 0; k < storm.userLinks; ++k) {
        char name[32], other[32];
        std::snprintf(name, sizeof name, "track%04d.mp3", k * (n / storm.userLinks));
        std::snprintf(other, sizeof other, "Fav %02d.mp3", k);
        ASSERT_EQ(link((dir / name).c_str(), (dir / other).c_str()), 0);
        original[other] = original[name];
    }
    const std::multiset<std::string> names = test::Contents(original);
    const std::size_t count = original.size();
    SeedRandom(1);
    std::optional<UseMethod> sameMethodHere;
    if (!method.empty())
        sameMethodHere.emplace(dir.Path(), method == "link" ? TNoReplaceMethod::LinkUnlink
                                                            : TNoReplaceMethod::Rename2);
    const auto step = TimeOneStep(dir.Path());

    std::mt19937 rng(storm.rngSeed);
    TRecovery r;
    int twoNames = 0; // kills that left a file under two names
    const int kills = Kills();
    const auto start = Clock::now();
    for (int i = 0; i < kills; ++i) {
        ASSERT_TRUE(KillDuringSteps(dir.Path(), static_cast<std::uint32_t>(i), rng, step, method))
            << "the driver never began a step";
        ++r.kills;
        const Files files = test::Snapshot(dir.Path());
        ASSERT_EQ(FileContents(dir.Path(), files), contents) << "after kill " << i;
        if (test::Contents(files) != names)
            ++twoNames;
        if (!IsRotation(files, count))
            ++r.midStep;
        // Every other kill comes again before any recovery: a step killed
        // while it mends what the last kill left.
        if (i % 2 == 0)
            continue;
        SeedRandom(static_cast<std::uint32_t>(i));
        std::string stuck;
        const int ticks = Recover(dir.Path(), count, contents, stuck, &names);
        if (ticks < 0) {
            if (r.stuck++ == 0)
                r.firstStuck = stuck;
            // Put every file back in reach so that the next kills count.
            for (const auto& [name, bytes] : test::Snapshot(dir.Path()))
                if (name[0] == '.')
                    std::rename((dir / name).c_str(), (dir / ("back" + name)).c_str());
            ASSERT_GE(Recover(dir.Path(), count, contents, stuck, &names), 0) << stuck;
            continue;
        }
        r.maxTicks = std::max(r.maxTicks, ticks);
        ++r.ticks[ticks];
    }
    Print(title, r);
    std::printf("%s: %d kills left a file under two names; %.0f s\n", title, twoNames,
                std::chrono::duration<double>(Clock::now() - start).count());
    EXPECT_EQ(r.stuck, 0) << "left out of the rotation, first time:" << r.firstStuck;
    EXPECT_GT(r.midStep, kills / 4) << "the kills hardly ever landed inside a step";

    // And every name comes back, the user's second names too.
    TFormerNames record;
    const TRestoreReport report = RestoreFormerNames(dir.Path(), record);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report).substr(0, 2000);
    const Files after = test::Snapshot(dir.Path());
    int lost = 0;
    for (const auto& [name, bytes] : original)
        lost += after.count(name) && after.at(name) == bytes ? 0 : 1;
    std::printf("%s: %d of %zu names back after the storm\n", title,
                static_cast<int>(original.size()) - lost, original.size());
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(after, original);
}
} // namespace

TEST(CrashSafety, KilledStepsLoseNothingAndTheFolderComesBack) {
    KillStepsAndRecover({"kills during steps", "rename2", 20240601, 2000, 0, {}});
}

// Renames made of a link and an unlink: a kill between the two leaves a
// file under two names, which the next step heals; a hard link of the
// user's keeps both its names.
TEST(CrashSafety, KilledLinkAndUnlinkStepsLoseNothingAndTheFolderComesBack) {
    KillStepsAndRecover({"kills during link-and-unlink steps", "link", 20240603, 2000, 20, {}});
}

// The same on a FUSE mount whose inode numbers don't survive a rename (as
// sshfs's): the record follows the files by their names. A smaller folder:
// every call goes through a Python process.
TEST(CrashSafety, KilledStepsOnAMountWithoutStableInodeNumbers) {
    test::FuseMount mount(test::FuseMount::Kind::Passthrough);
    if (!mount.Mounted())
        GTEST_SKIP() << "cannot mount a FUSE passthrough here (needs /dev/fuse, root and "
                        "python3-fusepy)";
    KillStepsAndRecover(
        {"kills on a mount without stable inode numbers", "", 20240604, 100, 0, mount.Path()});
}

TEST(CrashSafety, KilledStepsBesideAnotherProcessChangingTheFolder) {
    constexpr int n = 2000;
    TempDir dir(FastBase());
    TempDir trash(FastBase());
    std::multiset<std::string> expected; // every content that must be somewhere
    for (int k = 0; k < n; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "track%04d.mp3", k);
        const std::string bytes =
            std::string(name) + "|" + std::string(static_cast<std::size_t>(k % 89), 'y');
        dir.Write(name, bytes);
        expected.insert(bytes);
    }
    SeedRandom(2);
    const auto step = TimeOneStep(dir.Path());

    std::mt19937 rng(20240602);
    const int kills = Kills();
    int added = 0;
    for (int i = 0; i < kills; ++i) {
        const auto seed = static_cast<std::uint32_t>(i);
        DriverProcess mutator({"mutate", dir.Path(), trash.Path(), std::to_string(seed)});
        const std::string ready = "ready\n";
        ASSERT_TRUE(mutator.WaitForOutput(ready.size(), kBound));
        ASSERT_TRUE(KillDuringSteps(dir.Path(), seed, rng, step))
            << "the driver never began a step";
        const int status = mutator.Stop(kBound);
        ASSERT_EQ(status, 0) << "the other process did not end cleanly";
        const int count = std::atoi(mutator.Output().substr(ready.size()).c_str());
        for (int k = 0; k < count; ++k)
            expected.insert("added-" + std::to_string(seed) + "-" + std::to_string(k));
        added += count;

        // What the other process removed is in the trash; everything else
        // must be in the folder, once.
        std::multiset<std::string> found;
        for (const auto* files : {&dir, &trash})
            for (const auto& [name, bytes] : test::Snapshot(files->Path()))
                found.insert(bytes);
        ASSERT_EQ(found, expected) << "after kill " << i;
    }

    // Left alone, the steps number whatever mp3 files it left.
    std::size_t mp3 = 0;
    for (const auto& [name, bytes] : test::Snapshot(dir.Path()))
        mp3 += IsMp3(name) ? 1 : 0;
    const std::multiset<std::string> remaining = test::Contents(test::Snapshot(dir.Path()));
    std::string stuck;
    const int ticks = Recover(dir.Path(), mp3, remaining, stuck);
    std::printf("beside another process: %d kills, %d files added, %zu mp3 files at the end, "
                "back in %d steps\n",
                kills, added, mp3, ticks);
    EXPECT_GE(ticks, 0) << "left out of the rotation:" << stuck;
}
