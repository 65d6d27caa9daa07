// A random model test of the record of former names, in the manner of
// SQLite's crash tests: a seeded random sequence of sessions, each of steps
// of a folder's mp3 and ogg entries (real processes, one of them perhaps
// killed at any of its system calls), with the player's changes between
// sessions (tracks added, deleted, renamed by hand, copied with their size
// and time; the folder renamed; the drive mounted again), ends with a
// restore. The model keeps what the player expects each file to be called;
// afterwards no file's bytes are lost, and the restore's exit status is 0
// exactly when every file bears the name the player expects.
//
// It runs on tmpfs (by the no-replace rename, and by a link and an unlink)
// and on a FUSE passthrough acting as other file systems: stable inode
// numbers; new numbers at every rename (sshfs) with times to 1 s; new numbers
// at every mount, no hard links and times to 2 s (exFAT). Where a place
// can't promise a name back (the README's "What is safe"), an honest exit
// status 1 is counted, not failed: byte-for-byte copies after a kill where
// only names and contents tell files apart.
//
// It prints each sequence's seed; VINTOREL_MODEL_SEED=N replays one, and
// VINTOREL_MODEL_SEQUENCES=N runs N per place (default 6: a short run).
// The FUSE places need /dev/fuse, root and python3-fusepy; they are skipped
// where those can't be had.
#include "driver_support.h"
#include "fuse_support.h"
#include "rotation_support.h"
#include "shuffle/folder_shuffle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using test::TempDir;

namespace {
using Folder = std::map<std::string, std::string>; // name -> bytes

struct Place {
    const char* label;
    std::optional<test::FuseMount::Kind> fuse; // else tmpfs
    std::string options;                       // the passthrough's
    bool linking = false;                      // tmpfs told to link and unlink
    bool byName = false;                       // inode numbers don't survive a rename
};

const Place kPlaces[] = {
    {"tmpfs", std::nullopt, "", false},
    {"tmpfs that links and unlinks", std::nullopt, "", true},
    {"a passthrough with stable inode numbers", test::FuseMount::Kind::Passthrough, "--ino=real"},
    {"a passthrough with new numbers at every rename, times to 1 s",
     test::FuseMount::Kind::Passthrough, "--time-step=1", false, true},
    {"a passthrough with new numbers at every mount, no links, times to 2 s",
     test::FuseMount::Kind::Passthrough, "--ino=mount --no-links --time-step=2", false, true},
};

std::string Method(const Place& place) {
    return place.linking ? "link" : "";
}

// One sequence's run, with what went on in it.
class Sequence {
  public:
    Sequence(const Place& place, const std::string& base, std::uint32_t seed)
        : place_(place), rng_(seed), state_(test::FastBase()),
          folder_(base + "/music-" + std::to_string(seed)) {}

    // Whether the place can mount again (FUSE only).
    std::function<bool()> remount;

    // Runs the sequence; a finding fails the test with the seed in its trace.
    void Run() {
        ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0) << folder_;
        const int tracks = 3 + Below(6);
        for (int k = 0; k < tracks; ++k)
            Add(Below(3) == 0 ? ".ogg" : ".mp3");
        const int sessions = 1 + Below(3);
        for (int s = 0; s < sessions; ++s) {
            if (s > 0) {
                ASSERT_NO_FATAL_FAILURE(PlayerChanges());
            }
            ASSERT_NO_FATAL_FAILURE(Session());
        }
        ASSERT_NO_FATAL_FAILURE(Check());
    }

    bool Tolerated() const { return tolerated_; }
    bool Killed() const { return killedAny_; }

  private:
    unsigned Below(unsigned n) { return static_cast<unsigned>(rng_() % n); }

    std::vector<std::string> Env() const { return {"XDG_STATE_HOME=" + state_.Path()}; }

    // One driver run, killed at point at (0: never); whether it ended by
    // itself, and its exit status then.
    bool Drive(std::vector<std::string> args, long at, int& status) {
        if (!Method(place_).empty())
            args.push_back(Method(place_));
        std::vector<std::string> env = Env();
        if (at > 0) {
            for (std::string& e : test::KilledAt(at))
                env.push_back(std::move(e));
        }
        for (const std::string& a : args)
            log_ += a + ' ';
        log_ += at > 0 ? "killed at " + std::to_string(at) + "\n" : "\n";
        test::DriverProcess driver(args, env);
        const int raw = driver.Wait(std::chrono::seconds(120));
        EXPECT_NE(raw, -1) << "the driver never ended";
        output_ = driver.Output();
        if (WIFEXITED(raw)) {
            status = WEXITSTATUS(raw);
            return true;
        }
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) << raw;
        return false;
    }

    // Tracks of few sizes and one time (to the place's step), so that size
    // and time tie often; each its own bytes.
    std::string NewBytes() {
        const std::string bytes =
            "track " + std::to_string(serial_++) + std::string(Below(3) * 7, '.');
        return bytes + std::string(40 - std::min<std::size_t>(40, bytes.size()), ' ');
    }

    void SetTime(const std::string& path) {
        const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    void Add(const char* extension) {
        const std::string name = "Track " + std::to_string(serial_) + extension;
        const std::string bytes = NewBytes();
        test::WriteFile(folder_ + "/" + name, bytes);
        SetTime(folder_ + "/" + name);
        expected_[name] = bytes;
    }

    // Steps of the entries in list order, one of them perhaps killed.
    void Session() {
        const std::vector<std::string> entries{folder_, folder_ + "/*.ogg"};
        const int steps = 1 + Below(3);
        const int killed = Below(2) == 0 ? -1 : static_cast<int>(Below(steps * 2));
        for (int s = 0; s < steps * 2; ++s) {
            const unsigned range[] = {10, 40, 120};
            const long at = s == killed ? 1 + Below(range[Below(3)]) : 0;
            int status = 0;
            const bool ended = Drive({"step", entries[s % 2], std::to_string(rng_())}, at, status);
            if (!ended) {
                killedAny_ = true;
                return; // the session ends with its process
            }
            ASSERT_EQ(status, 0) << output_;
        }
    }

    // What the player may do between sessions, as the model sees it.
    void PlayerChanges() {
        const int changes = Below(3);
        for (int c = 0; c < changes; ++c) {
            // A file of one name and bytes of its own: the model can tell
            // what the player expects of it.
            const Folder all = test::Snapshot(folder_);
            std::map<std::string, int> twins;
            for (const auto& [name, bytes] : all)
                ++twins[bytes];
            Folder now;
            for (const auto& [name, bytes] : all) {
                struct stat st {};
                if (twins[bytes] == 1 && lstat((folder_ + "/" + name).c_str(), &st) == 0 &&
                    st.st_nlink == 1)
                    now.emplace(name, bytes);
            }
            if (now.empty())
                return;
            auto it = now.begin();
            std::advance(it, Below(static_cast<unsigned>(now.size())));
            const std::string path = folder_ + "/" + it->first;
            const unsigned change = Below(6);
            log_ += "player: change " + std::to_string(change) + " at " + it->first + "\n";
            switch (change) {
            case 0:
                Add(Below(2) ? ".mp3" : ".ogg");
                break;
            case 1: // deleted: whatever the player expected of it is gone
                ASSERT_EQ(unlink(path.c_str()), 0) << path;
                Forget(it->second, 1);
                break;
            case 2: { // renamed by hand: the player's name it keeps
                const std::string kind = it->first.substr(it->first.size() - 4);
                const std::string mine = "Mine " + std::to_string(serial_++) + kind;
                ASSERT_EQ(rename(path.c_str(), (folder_ + "/" + mine).c_str()), 0);
                Forget(it->second, 1);
                expected_[mine] = it->second;
                break;
            }
            case 3: { // a copy with its size and time (cp -p)
                const std::string kind = it->first.substr(it->first.size() - 4);
                const std::string copy = "Copy " + std::to_string(serial_++) + kind;
                test::WriteFile(folder_ + "/" + copy, it->second);
                SetTime(folder_ + "/" + copy);
                expected_[copy] = it->second;
                copies_ = true;
                break;
            }
            case 4: { // the folder renamed
                const std::string moved = folder_ + "-" + std::to_string(serial_++);
                ASSERT_EQ(rename(folder_.c_str(), moved.c_str()), 0);
                folder_ = moved;
                break;
            }
            default: // the drive mounted again
                if (remount) {
                    ASSERT_TRUE(remount());
                }
                break;
            }
        }
    }

    // The expected names of bytes, count of them, no longer there.
    void Forget(const std::string& bytes, int count) {
        for (auto it = expected_.begin(); it != expected_.end() && count > 0;)
            if (it->second == bytes) {
                it = expected_.erase(it);
                --count;
            } else {
                ++it;
            }
    }

    void Check() {
        // Each entry's restore: the plain folder's gives back every kind, and
        // each tells of names of ours without a record for its own kind.
        int status = 0, ogg = 0;
        ASSERT_TRUE(Drive({"restore", folder_}, 0, status));
        std::string said = output_;
        ASSERT_TRUE(Drive({"restore", folder_ + "/*.ogg"}, 0, ogg));
        said += output_;
        status = std::max(status, ogg);
        const Folder now = test::Snapshot(folder_);
        // No bytes are lost, whatever the names.
        std::multiset<std::string> had, has;
        for (const auto& [name, bytes] : expected_)
            had.insert(bytes);
        for (const auto& [name, bytes] : now)
            has.insert(bytes);
        ASSERT_EQ(has, had) << said << "the sequence:\n" << log_;
        const bool whole = now == expected_;
        if (status == 0) {
            ASSERT_TRUE(whole) << "the restore said all is well\n"
                               << said << "expected:\n"
                               << Describe(expected_) << "now:\n"
                               << Describe(now) << "the sequence:\n"
                               << log_;
            return;
        }
        ASSERT_FALSE(whole) << "the restore failed with every name back\n" << said;
        // An honest failure where the place can't promise the names.
        tolerated_ = copies_ && killedAny_ && place_.byName;
        ASSERT_TRUE(tolerated_) << said << "expected:\n"
                                << Describe(expected_) << "now:\n"
                                << Describe(now) << "the sequence:\n"
                                << log_;
    }

    static std::string Describe(const Folder& folder) {
        std::string text;
        for (const auto& [name, bytes] : folder)
            text += "  " + name + ": " + bytes + "\n";
        return text;
    }

    const Place& place_;
    std::mt19937 rng_;
    TempDir state_;
    std::string folder_;
    Folder expected_;
    std::string output_;
    int serial_ = 0;
    bool killedAny_ = false;
    bool copies_ = false;
    bool tolerated_ = false;
    std::string log_; // what was done, for a failure's message
};

long FromEnvironment(const char* name, long otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : otherwise;
}
} // namespace

TEST(RecordModel, RandomSequencesKeepEveryNameOrSaySo) {
    const long only = FromEnvironment("VINTOREL_MODEL_SEED", -1);
    const long sequences = only >= 0 ? 1 : FromEnvironment("VINTOREL_MODEL_SEQUENCES", 6);
    const auto first = static_cast<std::uint32_t>(
        only >= 0 ? only : FromEnvironment("VINTOREL_MODEL_FIRST_SEED", std::random_device{}()));
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.label);
        std::optional<test::FuseMount> mount;
        std::optional<TempDir> tmp;
        std::string base;
        if (place.fuse) {
            mount.emplace(*place.fuse, place.options);
            if (!mount->Mounted()) {
                std::printf("skipped: cannot mount %s here (needs /dev/fuse, root and "
                            "python3-fusepy)\n",
                            place.label);
                continue;
            }
            base = mount->Path();
        } else {
            tmp.emplace(test::FastBase());
            base = tmp->Path();
        }
        int tolerated = 0, killed = 0;
        for (long i = 0; i < sequences; ++i) {
            const std::uint32_t seed = first + static_cast<std::uint32_t>(i);
            SCOPED_TRACE("seed " + std::to_string(seed) +
                         " (VINTOREL_MODEL_SEED=" + std::to_string(seed) + " replays it)");
            Sequence sequence(place, base, seed);
            if (mount)
                sequence.remount = [&] { return mount->Remount(); };
            sequence.Run();
            if (::testing::Test::HasFatalFailure())
                return;
            tolerated += sequence.Tolerated();
            killed += sequence.Killed();
        }
        std::printf("%s: %ld sequences from seed %u, %d with a kill, %d honest failures where "
                    "the place can't promise the names\n",
                    place.label, sequences, first, killed, tolerated);
    }
}
