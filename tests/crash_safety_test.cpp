// A process running folder steps is killed (SIGKILL) at random moments, over
// and over, on a folder of thousands of files. After every kill each file is
// still there byte for byte, and the steps after it bring the folder back to
// 0.mp3 ... (n-1).mp3, leftover temporary names included. Then the same
// while another process adds, removes and renames files in the folder:
// nothing is lost that it did not remove itself.
//
// VINTOREL_CRASH_KILLS sets the number of kills of each test (default 200).
#include "driver_support.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/random.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>

using test::DriverProcess;
using test::TempDir;

namespace {
using Files = std::map<std::string, std::string>; // name -> bytes
using Clock = std::chrono::steady_clock;

constexpr auto kBound = std::chrono::seconds(30);
// A recovery that needs more steps than this counts as never coming back.
// A file blocked by its own leftover temporary name gets through pass 1
// with even odds at each step, so with a few thousand files a recovery
// takes about a dozen steps at most; 50 is far out in the tail.
constexpr int kMaxTicks = 50;

// Memory-backed where there is one: thousands of renames per kill.
std::string FastBase() {
    struct stat st {};
    return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
}

int Kills() {
    const char* text = std::getenv("VINTOREL_CRASH_KILLS");
    const int kills = text ? std::atoi(text) : 0;
    return kills > 0 ? kills : 200;
}

bool IsMp3(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".mp3";
}

// The mp3 names of the folder are exactly 0.mp3 ... (count-1).mp3.
bool IsRotation(const Files& files, std::size_t count) {
    std::size_t mp3 = 0;
    for (const auto& [name, bytes] : files)
        if (IsMp3(name))
            ++mp3;
    if (mp3 != count)
        return false;
    for (std::size_t j = 0; j < count; ++j)
        if (!files.count(NumberedName(static_cast<int>(j))))
            return false;
    return true;
}

// Names that are neither numbered nor other than mp3: what keeps the folder
// from its rotation.
std::string Strays(const Files& files, std::size_t count) {
    std::set<std::string> numbered;
    for (std::size_t j = 0; j < count; ++j)
        numbered.insert(NumberedName(static_cast<int>(j)));
    std::string out;
    int shown = 0;
    for (const auto& [name, bytes] : files) {
        if (IsMp3(name) && !numbered.count(name) && shown++ < 12)
            out += " \"" + name + "\" (was " + bytes.substr(0, bytes.find('|')) + ")";
    }
    return out;
}

// A step's time, to spread the kills over whole steps.
std::chrono::microseconds TimeOneStep(const std::string& folder) {
    TFileListBox box;
    const auto start = Clock::now();
    ShuffleFolder(box, folder);
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// Starts a driver running steps, lets it run for a random part of a few
// steps, and kills it. Returns whether it had begun a step.
bool KillDuringSteps(const std::string& folder, std::uint32_t seed, std::mt19937& rng,
                     std::chrono::microseconds step) {
    DriverProcess driver({"tick", folder, std::to_string(seed)});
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

// Steps until the folder's mp3 files are 0.mp3 ... (count-1).mp3 again;
// nothing may get lost on the way. Returns the steps taken, or -1.
int Recover(const std::string& folder, std::size_t count,
            const std::multiset<std::string>& contents, std::string& stuck) {
    TFileListBox box;
    for (int ticks = 0; ticks <= kMaxTicks; ++ticks) {
        const Files files = test::Snapshot(folder);
        EXPECT_EQ(test::Contents(files), contents) << "a file changed or went missing";
        if (IsRotation(files, count))
            return ticks;
        if (ticks == kMaxTicks)
            stuck = Strays(files, count);
        else
            ShuffleFolder(box, folder);
    }
    return -1;
}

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

TEST(CrashSafety, KilledStepsLoseNothingAndTheFolderComesBack) {
    constexpr int n = 2000;
    TempDir dir(FastBase());
    std::multiset<std::string> contents;
    for (int k = 0; k < n; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "track%04d.mp3", k);
        // Unique bytes of varied length, so a mix-up of any two would show.
        const std::string bytes =
            std::string(name) + "|" + std::string(static_cast<std::size_t>(k % 97), 'x');
        dir.Write(name, bytes);
        contents.insert(bytes);
    }
    SeedRandom(1);
    const auto step = TimeOneStep(dir.Path());

    std::mt19937 rng(20240601);
    TRecovery r;
    const int kills = Kills();
    for (int i = 0; i < kills; ++i) {
        ASSERT_TRUE(KillDuringSteps(dir.Path(), static_cast<std::uint32_t>(i), rng, step))
            << "the driver never began a step";
        ++r.kills;
        const Files files = test::Snapshot(dir.Path());
        ASSERT_EQ(test::Contents(files), contents) << "after kill " << i;
        if (!IsRotation(files, n))
            ++r.midStep;
        // Every other kill comes again before any recovery: a step killed
        // while it mends what the last kill left.
        if (i % 2 == 0)
            continue;
        SeedRandom(static_cast<std::uint32_t>(i));
        std::string stuck;
        const int ticks = Recover(dir.Path(), n, contents, stuck);
        if (ticks < 0) {
            if (r.stuck++ == 0)
                r.firstStuck = stuck;
            // Put every file back in reach so that the next kills count.
            for (const auto& [name, bytes] : test::Snapshot(dir.Path()))
                if (name[0] == '.')
                    std::rename((dir / name).c_str(), (dir / ("back" + name)).c_str());
            ASSERT_GE(Recover(dir.Path(), n, contents, stuck), 0) << stuck;
            continue;
        }
        r.maxTicks = std::max(r.maxTicks, ticks);
        ++r.ticks[ticks];
    }
    Print("kills during steps", r);
    EXPECT_EQ(r.stuck, 0) << "left out of the rotation, first time:" << r.firstStuck;
    EXPECT_GT(r.midStep, kills / 4) << "the kills hardly ever landed inside a step";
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
