// The record of former names and their restoring, on real folders: names of
// any bytes come back exactly; files added while the game runs and files
// renamed by hand; a taken former name, a held file, names that go round in
// a ring; a folder another process is shuffling; a renamed folder; a mount
// that makes up new inode numbers; a journal cut short by a crash; and
// compaction keeping the journal small.
//
// One source for both systems; what holds on Linux only (its state folder's
// rules, a held track, whose holder is a Linux process here, a mount that
// makes up inode numbers, names that are not UTF-8) says so where it stands.
#include "core_support.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/folder_lock.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/journal.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"
#include "shuffle/test_seams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef _WIN32
#include "file_holder_support.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using test::FillTracks, test::MakeFolder, test::OriginalTracks, test::TempDir;

namespace {
using Folder = std::map<std::string, std::string>; // name -> bytes

void Steps(const std::string& folder, TFormerNames& names, int count) {
    TFileListBox box;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(ShuffleFolder(box, folder, names), TFolderStep::Done);
}

bool AllNumbered(const Folder& folder) {
    for (const auto& [name, bytes] : folder)
        if (!IsProgramName(name))
            return false;
    return true;
}

std::string NameOf(const Folder& folder, const std::string& bytes) {
    for (const auto& [name, b] : folder)
        if (b == bytes)
            return name;
    return {};
}

// Memory-backed where there is one: flushes are real, and cost nothing there.
std::string FastBase() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec))
        return "/dev/shm";
    return test::PathString(std::filesystem::temp_directory_path(ec));
}

// Renames by hand, as the user would.
void Rename(const std::string& from, const std::string& to) {
    std::filesystem::rename(test::NativePath(from), test::NativePath(to));
}

struct Fixture : ::testing::Test {
    // Flushes are real; in memory they cost nothing.
    TempDir state{FastBase()};
    TempDir dir{FastBase()};
    TFormerNames names{state / "vintorel"};
    void SetUp() override { SeedRandom(7); }

    // A new folder of dir holding x.mp3 and y.mp3 ("bytes of " and the name).
    std::string TwoTracksFolder(const std::string& name) {
        const std::string folder = dir / name;
        MakeFolder(folder);
        for (const char* track : {"x.mp3", "y.mp3"})
            test::WriteFile(folder + "/" + track, std::string("bytes of ") + track);
        return folder;
    }

    // The path of the journal of the folder at path.
    std::string JournalOf(const std::string& path) {
        TFolder folder;
        EXPECT_FALSE(folder.Open(path)) << path;
        return names.JournalPath(folder);
    }
};
} // namespace

#ifndef _WIN32
TEST(FormerNamesPlace, FollowsXdgStateHome) {
    const char* saved = getenv("XDG_STATE_HOME");
    const std::string keep = saved ? saved : "";
    struct {
        const char* state;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/s/state", "/h", "/s/state/vintorel"},
        {nullptr, "/h", "/h/.local/state/vintorel"},
        {"relative/state", "/h/", "/h/.local/state/vintorel"}, // must be absolute
        {"", "/h", "/h/.local/state/vintorel"},
    };
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    for (const auto& c : cases) {
        c.state ? setenv("XDG_STATE_HOME", c.state, 1) : unsetenv("XDG_STATE_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(TFormerNames::DefaultStateFolder(), c.expected) << (c.state ? c.state : "unset");
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", keep.c_str(), 1);
}
#endif

TEST(FormerNamesIdentity, ReusedInodeIsAnotherFile) {
    TFileIdentity a;
    a.Inode = 7;
    a.HasBirth = true;
    a.BirthSec = 100;
    a.ModifiedSec = 200;
    a.Size = 3000;
    auto with = [&](auto change) {
        TFileIdentity b = a;
        change(b);
        return b;
    };
    EXPECT_TRUE(SameFile(a, a));
    // Contents changed: the birth time still says it is the same file.
    EXPECT_TRUE(SameFile(a, with([](auto& b) { b.Size = 1, b.ModifiedSec = 9; })));
    EXPECT_FALSE(SameFile(a, with([](auto& b) { b.BirthNsec = 1; })));
    EXPECT_FALSE(SameFile(a, with([](auto& b) { b.Inode = 8; })));
    // Without birth times, modification time and size decide.
    const TFileIdentity noBirth = with([](auto& b) { b.HasBirth = false; });
    EXPECT_TRUE(SameFile(noBirth, with([](auto& b) { b.BirthSec = 5; })));
    EXPECT_FALSE(SameFile(noBirth, with([](auto& b) { b.Size = 1; })));
    EXPECT_FALSE(SameFile(noBirth, with([](auto& b) { b.ModifiedNsec = 1; })));
    // Where the inode's generation is known, it decides.
    TFileIdentity generation = noBirth;
    generation.HasGeneration = true;
    generation.Generation = 42;
    EXPECT_TRUE(SameFile(generation, with([](auto& b) {
                             b.HasBirth = false, b.HasGeneration = true, b.Generation = 42;
                             b.Size = 1;
                         })));
    EXPECT_FALSE(SameFile(generation, with([](auto& b) {
                              b.HasBirth = false, b.HasGeneration = true, b.Generation = 43;
                          })));
}

TEST_F(Fixture, EveryNameComesBackByteForByte) {
    const std::vector<std::string> original = {"Song A.mp3",
                                               "b.MP3",
                                               "Ünïcödé ♪.mp3",
#ifndef _WIN32
                                               "\xff\xfe broken.mp3", // not UTF-8: Linux only
#endif
                                               "3.mp3",
                                               "x_.mp3",
                                               "10.mp3",
                                               "notes.txt"};
    FillTracks(dir, original);
    Steps(dir.Path(), names, 3);
    const Folder shuffled = test::Snapshot(dir.Path());
    Folder mp3s = shuffled;
    mp3s.erase("notes.txt");
    EXPECT_TRUE(AllNumbered(mp3s));
    EXPECT_NE(shuffled, OriginalTracks(original));

    const TRestoreReport report = RestoreFormerNames(dir.Path(), names);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks(original));
    // What it did, one line a file; the names that were numbers already may
    // have come back without a move.
    EXPECT_GE(report.Count(TRestoreOutcome::Restored), 4);
    EXPECT_TRUE(DescribeRestore(report).find(" -> Song A.mp3\n") != std::string::npos);

    // A second restore has nothing left to do.
    const TRestoreReport again = RestoreFormerNames(dir.Path(), names);
    EXPECT_TRUE(again.Files.empty());
    EXPECT_EQ(DescribeRestore(again), dir.Path() + ": nothing to restore\n");
}

TEST_F(Fixture, LaterFilesAndHandRenamesAndAnotherProcess) {
    FillTracks(dir, {"one.mp3", "two.mp3", "three.mp3"});
    // One that comes in between the two listings of a step sorts first, so
    // pass 2 renames it.
    TFileListBox box;
    ShuffleFolderForTests(box, dir.Path(), names,
                          [&] { dir.Write("0 new.mp3", "bytes of 0 new.mp3"); });
    ASSERT_FALSE(test::Exists(dir / "0 new.mp3"));
    Steps(dir.Path(), names, 1);
    // A track copied in while the game runs is recorded when a step meets it.
    dir.Write("late.mp3", "bytes of late.mp3");
    Steps(dir.Path(), names, 1);
    // A track renamed by hand keeps that name, and the next steps record it.
    Folder now = test::Snapshot(dir.Path());
    Rename(dir / NameOf(now, "bytes of two.mp3"), dir / "Deux.mp3");
    Steps(dir.Path(), names, 2);
    // And one renamed by hand after the last step keeps its new name.
    now = test::Snapshot(dir.Path());
    Rename(dir / NameOf(now, "bytes of three.mp3"), dir / "Trois.mp3");

    // Another process (a fresh record, reading the journal) restores.
    TFormerNames other(names.StateFolder());
    const TRestoreReport report = RestoreFormerNames(dir.Path(), other);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    EXPECT_EQ(test::Snapshot(dir.Path()), (Folder{{"one.mp3", "bytes of one.mp3"},
                                                  {"Deux.mp3", "bytes of two.mp3"},
                                                  {"Trois.mp3", "bytes of three.mp3"},
                                                  {"late.mp3", "bytes of late.mp3"},
                                                  {"0 new.mp3", "bytes of 0 new.mp3"}}));
}

#ifndef _WIN32
// Linux: the holder is a Linux process.
TEST_F(Fixture, TakenHeldAndUnknownFilesAreKeptAndSaid) {
    FillTracks(dir, {"taken.mp3", "held.mp3", "free.mp3"});
    Steps(dir.Path(), names, 1);
    const Folder shuffled = test::Snapshot(dir.Path());
    dir.Write("taken.mp3", "someone else's file");
    dir.Write("7.mp3", "never shuffled by us");
    test::FileHolder holder(dir / NameOf(shuffled, "bytes of held.mp3"));

    const TRestoreReport report = RestoreFormerNames(dir.Path(), names);
    EXPECT_FALSE(report.Ok());
    EXPECT_EQ(report.Count(TRestoreOutcome::Restored), 1);
    EXPECT_EQ(report.Count(TRestoreOutcome::Taken), 1);
    EXPECT_EQ(report.Count(TRestoreOutcome::Held), 1);
    EXPECT_EQ(report.Count(TRestoreOutcome::NotRecorded), 1);
    const Folder after = test::Snapshot(dir.Path());
    EXPECT_EQ(after.at("free.mp3"), "bytes of free.mp3");
    EXPECT_EQ(after.at("taken.mp3"), "someone else's file");
    EXPECT_EQ(after.at("7.mp3"), "never shuffled by us");
    EXPECT_EQ(NameOf(after, "bytes of taken.mp3"), NameOf(shuffled, "bytes of taken.mp3"));
    EXPECT_EQ(NameOf(after, "bytes of held.mp3"), NameOf(shuffled, "bytes of held.mp3"));
    const std::string text = DescribeRestore(report);
    EXPECT_NE(text.find("kept: its former name \"taken.mp3\" is taken by another file"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("kept: another program has it open"), std::string::npos) << text;
    EXPECT_NE(text.find("7.mp3: kept: no former name recorded"), std::string::npos) << text;

    // Once the game lets go, the held one comes back too.
    holder.Release();
    EXPECT_EQ(RestoreFormerNames(dir.Path(), names).Count(TRestoreOutcome::Restored), 1);
    EXPECT_EQ(test::Snapshot(dir.Path()).at("held.mp3"), "bytes of held.mp3");
}

#endif

TEST_F(Fixture, AFallbackNameIsOneOfOurs) {
    // A step whose number is taken falls back to the former name with its
    // extension in lower case; that is not a rename by hand.
    FillTracks(dir, {"Loud.MP3", "quiet.mp3"});
    Steps(dir.Path(), names, 1);
    const std::string given = NameOf(test::Snapshot(dir.Path()), "bytes of Loud.MP3");
    Rename(dir / given, dir / "Loud.mp3");
    Steps(dir.Path(), names, 1);
    EXPECT_TRUE(RestoreFormerNames(dir.Path(), names).Ok());
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks({"Loud.MP3", "quiet.mp3"}));
    // And straight from the fallback name, without a step in between.
    Steps(dir.Path(), names, 1);
    Rename(dir / NameOf(test::Snapshot(dir.Path()), "bytes of Loud.MP3"), dir / "Loud.mp3");
    EXPECT_TRUE(RestoreFormerNames(dir.Path(), names).Ok());
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks({"Loud.MP3", "quiet.mp3"}));
}

TEST_F(Fixture, AFallbackCutFromAnUnmovedNameIsOneOfOurs) {
    // Pass 1 can't move the file (its temporary name is taken), so pass 2
    // finds it under its own name; its number is taken too, so it falls back
    // to that name cut by one character. A second step cuts nothing more but
    // must not take the cut name for a rename by hand.
    struct {
        std::string name;
        std::string fallback;
    } cases[] = {
        {"Track10.mp3", "Track1.mp3"},
        {"Mix \xc3\xa9.MP3", "Mix .mp3"}, // the "é" goes whole
#ifndef _WIN32
        {"Loop \xff\xfe.mp3", "Loop \xff.mp3"}, // an invalid byte counts one (Linux)
#endif
    };
    for (const auto& c : cases) {
        for (const int steps : {1, 2}) {
            TempDir music{FastBase()};
            music.Write(c.name, "bytes of " + c.name);
            const std::string blocker = music / (std::string(StripExtension(c.name)) + "_.mp3");
            MakeFolder(blocker);
            MakeFolder(music / "0.mp3");
            Steps(music.Path(), names, steps);
            ASSERT_EQ(test::Snapshot(music.Path()).count(c.fallback), 1u) << c.name;

            const TRestoreReport report = RestoreFormerNames(music.Path(), names);
            EXPECT_EQ(report.Count(TRestoreOutcome::Restored), 1)
                << steps << " steps: " << DescribeRestore(report);
            EXPECT_EQ(test::Snapshot(music.Path())[c.name], "bytes of " + c.name);
        }
    }
}

// Tracks copied into a folder already on record, with names shaped like
// ours, before a step or between its two listings: a file the record has
// never seen has the name it shows as its former name, whatever its shape.
TEST_F(Fixture, TracksAddedLaterWithNamesLikeOursAreRecorded) {
    FillTracks(dir, {"Stage.mp3", "Intro.MP3", "Boss.mp3"});
    Steps(dir.Path(), names, 1);
    const std::vector<std::string> later = {"Theme_.mp3", "7.mp3", "boss_.mp3", "intro__.mp3",
                                            "42.mp3"};
    FillTracks(dir, later);
    Steps(dir.Path(), names, 1);
    TFileListBox box;
    // Sorted first, so that pass 2 meets them.
    ASSERT_EQ(ShuffleFolderForTests(box, dir.Path(), names,
                                    [&] {
                                        FillTracks(dir, {"00_.mp3", "0 new_.mp3"});
                                    }),
              TFolderStep::Done);
    Steps(dir.Path(), names, 2);

    TFormerNames restorer(names.StateFolder());
    const TRestoreReport report = RestoreFormerNames(dir.Path(), restorer);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    std::vector<std::string> all = {"Stage.mp3", "Intro.MP3", "Boss.mp3", "00_.mp3", "0 new_.mp3"};
    all.insert(all.end(), later.begin(), later.end());
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks(all)) << DescribeRestore(report);
}

// Only the exact names a step gives are ours: a shuffled track renamed by
// hand to a prefix of its former name, or to a name ending in "_", keeps the
// user's name, after a restore right away and after more steps.
TEST_F(Fixture, NamesGivenByHandThatLookLikeOursAreTheUsers) {
    const std::vector<std::string> tracks = {"Ryu Stage Theme.mp3", "Ken Stage.mp3", "Guile.mp3"};
    for (const bool stepAfter : {false, true}) {
        SCOPED_TRACE(stepAfter ? "steps after the renames" : "restored right away");
        TempDir music{FastBase()};
        FillTracks(music, tracks);
        Steps(music.Path(), names, 1);
        const Folder shuffled = test::Snapshot(music.Path());
        Rename(music / NameOf(shuffled, "bytes of Ryu Stage Theme.mp3"), music / "Ryu.mp3");
        Rename(music / NameOf(shuffled, "bytes of Ken Stage.mp3"), music / "Ken_.mp3");
        if (stepAfter)
            Steps(music.Path(), names, 2);
        TFormerNames restorer(names.StateFolder());
        const TRestoreReport report = RestoreFormerNames(music.Path(), restorer);
        EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
        EXPECT_EQ(test::Snapshot(music.Path()), (Folder{{"Ryu.mp3", "bytes of Ryu Stage Theme.mp3"},
                                                        {"Ken_.mp3", "bytes of Ken Stage.mp3"},
                                                        {"Guile.mp3", "bytes of Guile.mp3"}}))
            << DescribeRestore(report);
    }
    // A number, the temporary name, its fallback, and the fallback's cut of
    // a name pass 1 could not move.
    for (const char* name : {"3.mp3", "3_.mp3", "Ken Stage_.mp3", "Ken Stage.mp3", "Ken Stag.mp3"})
        EXPECT_TRUE(GivenByUs(name, "Ken Stage.MP3")) << name;
    for (const char* name : {"Ken_.mp3", "Ken.mp3", "Ken Sta.mp3", "Ken Stage.MP3", "03.mp3"})
        EXPECT_FALSE(GivenByUs(name, "Ken Stage.MP3")) << name;
}

// A second name of a shuffled file, as a kill in the middle of a link and an
// unlink leaves it where its note is gone: said, and the restore fails, also
// where it is a name of another kind than the entry's (an ogg file's "4.ogg",
// restored through the plain folder).
TEST_F(Fixture, ANameThatRemainsIsSaidAndFails) {
    struct Case {
        const char* track;
        std::string entry; // the entry that shuffles it
        const char* second;
    };
    const Case cases[] = {
        {"Track 00004.mp3", "", "99.mp3"},
        {"Theme 3.ogg", std::string(1, test::kSeparator) + "*.ogg", "4.ogg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        TempDir folder(FastBase());
        TFormerNames record(state / (std::string("record of ") + c.track));
        FillTracks(folder, {c.track});
        Steps(folder.Path() + c.entry, record, 1);
        const std::string number = std::string("0") + std::strrchr(c.track, '.');
        std::filesystem::create_hard_link(test::NativePath(folder / number),
                                          test::NativePath(folder / c.second));
        for (int run = 0; run < 2; ++run) {
            TFormerNames restorer(record.StateFolder());
            const TRestoreReport report = RestoreFormerNames(folder.Path(), restorer);
            const std::string said = DescribeRestore(report);
            EXPECT_FALSE(report.Ok()) << said;
            EXPECT_EQ(report.Count(TRestoreOutcome::Restored), run == 0 ? 1 : 0) << said;
            // The record holds one name for the file: the second name has
            // none of its own to go back to.
            EXPECT_EQ(report.Count(TRestoreOutcome::NotRecorded), 1) << said;
            const Folder now = test::Snapshot(folder.Path());
            EXPECT_EQ(now.size(), 2u);
            EXPECT_EQ(now.count(c.track), 1u);
            for (const TRestoredFile& f : report.Files)
                if (f.Outcome == TRestoreOutcome::Restored)
                    EXPECT_EQ(now.count(f.Name), 0u) << said;
                else
                    EXPECT_EQ(now.count(f.Name), 1u) << said;
        }
    }
}

#ifndef _WIN32
// A file under several names (hard links) has them all on record, whether
// they were there before the first step or made during a run, and a
// restore gives every one of them back: the file keeps all its names.
TEST_F(Fixture, EveryNameOfAHardLinkedFileComesBack) {
    struct Case {
        const char* label;
        std::vector<std::string> before; // names of one file, before any step
        const char* madeDuringTheRun;    // a further name made after step 1
    };
    const Case cases[] = {
        {"two names of the user's", {"n1.mp3", "n1-link.mp3"}, nullptr},
        {"a name like ours and another", {"Mine_.mp3", "Backup.mp3"}, nullptr},
        {"a link made during the run", {"Solo.mp3"}, "HL.mp3"},
        {"three names, one more in the run", {"a.mp3", "b.mp3", "c.mp3"}, "d.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir caseState{FastBase()}, music{FastBase()};
        TFormerNames record{caseState / "vintorel"};
        FillTracks(music, {"other 1.mp3", "other 2.mp3", "other 3.mp3"});
        music.Write(c.before[0], "the linked song");
        for (std::size_t i = 1; i < c.before.size(); ++i)
            ASSERT_EQ(link((music / c.before[0]).c_str(), (music / c.before[i]).c_str()), 0);
        std::set<std::string> expected(c.before.begin(), c.before.end());
        Steps(music.Path(), record, 1);
        if (c.madeDuringTheRun) {
            const Folder now = test::Snapshot(music.Path());
            const std::string bearer = NameOf(now, "the linked song");
            ASSERT_EQ(link((music / bearer).c_str(), (music / c.madeDuringTheRun).c_str()), 0);
            expected.insert(c.madeDuringTheRun);
        }
        Steps(music.Path(), record, 3);
        ASSERT_TRUE(AllNumbered(test::Snapshot(music.Path())));

        TFormerNames restorer(record.StateFolder());
        const TRestoreReport report = RestoreFormerNames(music.Path(), restorer);
        EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
        std::set<std::string> bearers;
        for (const auto& [name, bytes] : test::Snapshot(music.Path()))
            if (bytes == "the linked song")
                bearers.insert(name);
            else
                EXPECT_EQ(bytes, "bytes of " + name);
        EXPECT_EQ(bearers, expected) << DescribeRestore(report);
        struct stat st {};
        ASSERT_EQ(stat((music / *expected.begin()).c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, expected.size());
    }
}
#endif

#ifndef _WIN32
// Linux: symbolic links. A link to a track of the same folder is left as it
// is, and leads to the track again after one restore; a link that an
// earlier step renamed comes back even where it leads nowhere now, and the
// restore says nothing is left.
TEST_F(Fixture, LinksComeBackInOneRestore) {
    TempDir outside{FastBase()};
    outside.Write("elsewhere.mp3", "bytes of elsewhere.mp3");
    FillTracks(dir, {"Track 0001.mp3", "Track 0002.mp3", "Track 0003.mp3"});
    ASSERT_EQ(symlink("Track 0001.mp3", (dir / "menu.mp3").c_str()), 0);
    ASSERT_EQ(symlink((outside / "elsewhere.mp3").c_str(), (dir / "away.mp3").c_str()), 0);
    Steps(dir.Path(), names, 3);
    ASSERT_EQ(test::Snapshot(dir.Path()).count("away.mp3"), 0u); // a track of its own here
    ASSERT_TRUE(std::filesystem::remove(outside / "elsewhere.mp3"));

    TFormerNames restorer(names.StateFolder());
    const TRestoreReport report = RestoreFormerNames(dir.Path(), restorer);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    Folder expected = OriginalTracks({"Track 0001.mp3", "Track 0002.mp3", "Track 0003.mp3"});
    expected["menu.mp3"] = "-> Track 0001.mp3";
    expected["away.mp3"] = "-> " + (outside / "elsewhere.mp3");
    EXPECT_TRUE(test::Snapshot(dir.Path()) == expected) << DescribeRestore(report);
    EXPECT_TRUE(test::Exists(dir / "menu.mp3"));
    EXPECT_TRUE(RestoreFormerNames(dir.Path(), restorer).Files.empty());
}
#endif

TEST_F(Fixture, NamesThatGoRoundInARing) {
    // Files first called by numbers, recorded, then swapped by hand under
    // names the program gives: each one's former name is the other's now.
    FillTracks(dir, {"1.mp3", "2.mp3", "5.mp3"});
    Steps(dir.Path(), names, 1);
    Folder now = test::Snapshot(dir.Path());
    const std::string a = NameOf(now, "bytes of 1.mp3"), b = NameOf(now, "bytes of 2.mp3"),
                      c = NameOf(now, "bytes of 5.mp3");
    Rename(dir / a, dir / "t.tmp");
    Rename(dir / b, dir / "1.mp3");
    Rename(dir / c, dir / "2.mp3");
    Rename(dir / "t.tmp", dir / "5.mp3");

    const TRestoreReport report = RestoreFormerNames(dir.Path(), names);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks({"1.mp3", "2.mp3", "5.mp3"}));
}

TEST_F(Fixture, NumbersThatWereTheFilesOwnNamesComeBack) {
    // Names that wait for each other in chains and in rings, beside others.
    std::vector<std::string> before = {"Song.mp3", "7_.mp3"};
    for (int k = 0; k < 40; ++k)
        before.push_back(std::to_string(k) + ".mp3");
    FillTracks(dir, before);
    Steps(dir.Path(), names, 3);
    const TRestoreReport report = RestoreFormerNames(dir.Path(), names);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks(before));
}

TEST_F(Fixture, AFolderAnotherProcessShufflesIsLeftAlone) {
    FillTracks(dir, {"a.mp3", "b.mp3"});
    Steps(dir.Path(), names, 1);
    const Folder shuffled = test::Snapshot(dir.Path());
    {
        TFolder folder;
        ASSERT_FALSE(folder.Open(dir.Path()));
        const TFolderLock stepping(folder);
        const TRestoreReport report = RestoreFormerNames(dir.Path(), names);
        EXPECT_EQ(report.Kind, TRestoreKind::Busy);
        EXPECT_FALSE(report.Ok());
        EXPECT_TRUE(DescribeRestore(report).find("left alone") != std::string::npos);
        EXPECT_EQ(test::Snapshot(dir.Path()), shuffled);
    }
    EXPECT_TRUE(RestoreFormerNames(dir.Path(), names).Ok());

    const TRestoreReport missing = RestoreFormerNames(dir / "missing", names);
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Kind, TRestoreKind::Failed);
    EXPECT_FALSE(missing.Message.empty());
}

TEST_F(Fixture, ARenamedFolderFindsItsJournal) {
    const std::string first = TwoTracksFolder("Stage Music");
    const std::string second = dir / "Renamed";
    Steps(first, names, 2);
    Rename(first, second);
    // Shuffled under its new name, by another process, before the restore.
    TFormerNames other(names.StateFolder());
    Steps(second, other, 1);
    EXPECT_TRUE(RestoreFormerNames(second, other).Ok());
    EXPECT_EQ(test::Snapshot(second), OriginalTracks({"x.mp3", "y.mp3"}));
}

// A renamed folder whose journal can't be moved whole to its new name (here
// the new name's ".moving" is a folder in the way) keeps it where it was:
// the notes beside it stay beside it, none is left under the new name for
// nobody to read, and its names still come back.
TEST_F(Fixture, ARenamedFolderWhoseNotesCantMoveKeepsThemBesideItsJournal) {
    const std::string first = TwoTracksFolder("Stage Music");
    const std::string second = dir / "Renamed";
    Steps(first, names, 2);
    const std::string oldJournal = JournalOf(first);
    Rename(first, second);
    test::WriteFile(oldJournal + ".links", "");
    test::WriteFile(oldJournal + ".moving", "");
    const std::string newJournal =
        JoinPath(names.StateFolder(), JournalName(CanonicalPath(second)));
    MakeFolder(newJournal + ".moving");
    test::WriteFile(newJournal + ".moving/in the way", "");

    TFormerNames other(names.StateFolder());
    Steps(second, other, 1);
    EXPECT_FALSE(std::filesystem::exists(test::NativePath(newJournal + ".links")));
    EXPECT_TRUE(std::filesystem::exists(test::NativePath(oldJournal)));
    EXPECT_TRUE(RestoreFormerNames(second, other).Ok());
    EXPECT_EQ(test::Snapshot(second), OriginalTracks({"x.mp3", "y.mp3"}));
}

// A folder renamed, and a new one made at its old path: the journal named
// after that path stays the renamed folder's (its header's key says so),
// each keeps its own names, and neither's record is deleted or taken for a
// first meeting. Large enough, the renamed folder's journal is due for a
// compaction at the new folder's first step, which must keep its key.
TEST_F(Fixture, ANewFolderAtARenamedFolder_sPathKeepsBothRecords) {
    for (const int renamedTracks : {3, 1100}) {
        SCOPED_TRACE(renamedTracks);
        TempDir music{FastBase()};
        TFormerNames record(state / ("vintorel " + std::to_string(renamedTracks)));
        const std::string p = music / "P", q = music / "Q";
        MakeFolder(p);
        std::vector<std::string> old;
        for (int k = 0; k < renamedTracks; ++k)
            old.push_back("old " + std::to_string(k) + ".mp3");
        for (const std::string& name : old)
            test::WriteFile(p + test::kSeparator + name, "bytes of " + name);
        Steps(p, record, 1);
        Rename(p, q);
        MakeFolder(p);
        const std::vector<std::string> fresh = {"new a.mp3", "new b.mp3", "new c.mp3"};
        for (const std::string& name : fresh)
            test::WriteFile(p + test::kSeparator + name, "bytes of " + name);
        // Setting.dat lists P, then Q: a few ticks of a session.
        for (int tick = 0; tick < 2; ++tick)
            for (const std::string& folder : {p, q})
                Steps(folder, record, 1);
        ASSERT_TRUE(AllNumbered(test::Snapshot(p)));

        for (const auto& [folder, expected] : {std::pair{p, fresh}, std::pair{q, old}}) {
            TFormerNames restorer(record.StateFolder());
            const TRestoreReport report = RestoreFormerNames(folder, restorer);
            EXPECT_TRUE(report.Ok()) << DescribeRestore(report).substr(0, 2000);
            EXPECT_TRUE(test::Snapshot(folder) == OriginalTracks(expected)) << folder;
        }
    }
}

// A folder first met with nothing but numbers may have lost its record (or
// the user named the tracks so): said once, for the front to show.
TEST_F(Fixture, AFolderOfNumbersMetFirstIsSaidOnce) {
    FillTracks(dir, {"1.mp3", "4.mp3", "7_.mp3"});
    Steps(dir.Path(), names, 2);
    const std::vector<std::string> said = names.TakeNotices();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("its record of former names is lost"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(dir.Path()), std::string::npos) << said[0];
    Steps(dir.Path(), names, 1);
    EXPECT_TRUE(names.TakeNotices().empty());
    TempDir named{FastBase()};
    FillTracks(named, {"1.mp3", "Intro.mp3"});
    Steps(named.Path(), names, 1);
    EXPECT_TRUE(names.TakeNotices().empty());
}

#ifndef _WIN32
// Linux: a record removed while the game runs (Windows keeps an open file's
// name until it is closed) is not taken for a first meeting: the numbers the
// files bear are not their names. Said once.
TEST_F(Fixture, ARecordRemovedInUseIsNoFirstMeeting) {
    FillTracks(dir, {"a.mp3", "b.mp3", "c.mp3"});
    Steps(dir.Path(), names, 1);
    EXPECT_TRUE(names.TakeNotices().empty());
    ASSERT_TRUE(std::filesystem::remove(JournalOf(dir.Path())));
    dir.Write("d.mp3", "bytes of d.mp3"); // one to write down: the loss shows
    Steps(dir.Path(), names, 2);
    const std::vector<std::string> said = names.TakeNotices();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("removed while in use"), std::string::npos) << said[0];
    TFormerNames restorer(names.StateFolder());
    const TRestoreReport report = RestoreFormerNames(dir.Path(), restorer);
    EXPECT_EQ(report.Count(TRestoreOutcome::NotRecorded), 3) << DescribeRestore(report);
    EXPECT_EQ(report.Count(TRestoreOutcome::Restored), 1) << DescribeRestore(report);
    EXPECT_EQ(test::Snapshot(dir.Path()).count("d.mp3"), 1u);
}
#endif

namespace {
// A symbolic link at link to target, as another user or program would put
// it. Under Wine a Unix one, which Wine follows as if it were the file; the
// Windows program makes it by running ln, which Wine starts as it is.
bool MakeSymbolicLink(const std::string& target, const std::string& link) {
#ifdef _WIN32
    // Drive Z: and a path from the root are the Unix root under Wine.
    const auto unix = [](const std::string& path) {
        std::string p = path.substr(path.rfind("Z:", 0) == 0 ? 2 : 0);
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    };
    if (unix(target)[0] != '/' || unix(link)[0] != '/')
        return false;
    std::wstring command = L"Z:\\bin\\ln -s \"" + test::NativePath(unix(target)).wstring() +
                           L"\" \"" + test::NativePath(unix(link)).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Wine's handle of a Unix process is not a process to wait for.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return test::PollFor([&] { return test::Exists(link); }, std::chrono::seconds(30));
#else
    return symlink(target.c_str(), link.c_str()) == 0;
#endif
}
} // namespace

// A journal that is a second name of another file (a hard link put at its
// name) or a symbolic link to one is never written: the record is not kept,
// nothing is renamed, and the other file keeps its bytes.
TEST_F(Fixture, AJournalWithASecondNameIsNeverWritten) {
    FillTracks(dir, {"x.mp3", "y.mp3"});
    {
        // Closed after: Windows removes an open file's name only once it is
        // closed.
        TFormerNames first(names.StateFolder());
        Steps(dir.Path(), first, 1);
    }
    const std::string journal = JournalOf(dir.Path());
    TempDir elsewhere{FastBase()};
    const std::string victim = elsewhere / "victim";
    for (const bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        test::WriteFile(victim, "precious");
        ASSERT_TRUE(std::filesystem::remove(test::NativePath(journal)));
        if (hard) {
            std::filesystem::create_hard_link(test::NativePath(victim), test::NativePath(journal));
        } else if (!MakeSymbolicLink(victim, journal)) {
            GTEST_SKIP() << "no symbolic link can be made here";
        }
        dir.Write("z.mp3", "bytes of z.mp3"); // a name the record must write
        const Folder before = test::Snapshot(dir.Path());
        TFormerNames fresh(names.StateFolder());
        TFileListBox box;
        EXPECT_THROW(ShuffleFolder(box, dir.Path(), fresh), EWriteError);
        EXPECT_EQ(test::ReadFile(victim), "precious");
        EXPECT_TRUE(test::Snapshot(dir.Path()) == before);
        std::filesystem::remove(test::NativePath(dir / "z.mp3"));
    }
}

#ifndef _WIN32
// Linux: a mount that makes up inode numbers.
TEST_F(Fixture, WithoutBirthTimesNewInodeNumbersAndEditedTags) {
    IgnoreBirthTimeForTests(names);
    FillTracks(dir, {"a.mp3", "b.mp3", "c.mp3"});
    Steps(dir.Path(), names, 1);
    Folder now = test::Snapshot(dir.Path());
    // A mount that makes up new inode numbers (FAT, exFAT): the same file,
    // times and size, under another number.
    const std::string moved = NameOf(now, "bytes of a.mp3");
    struct stat st {};
    ASSERT_EQ(stat((dir / moved).c_str(), &st), 0);
    Rename(dir / moved, dir / "old");
    dir.Write(moved, "bytes of a.mp3");
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / moved).c_str(), times, 0), 0);
    ASSERT_EQ(unlink((dir / "old").c_str()), 0);
    Steps(dir.Path(), names, 2);

    TFormerNames other(names.StateFolder());
    IgnoreBirthTimeForTests(other);
    EXPECT_TRUE(RestoreFormerNames(dir.Path(), other).Ok());
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks({"a.mp3", "b.mp3", "c.mp3"}));
}

// Linux, on disk: without birth times (ext4 with small inodes), a new file
// that got a deleted file's inode is not taken for it, while a file whose
// tags were edited still is: the inode's generation tells them apart.
TEST_F(Fixture, WithoutBirthTimesAReusedInodeIsAnotherFile) {
    TempDir disk;
    IgnoreBirthTimeForTests(names);
    FillTracks(disk, {"Charlie.mp3", "b.mp3", "c.mp3"});
    {
        TFolder folder;
        ASSERT_FALSE(folder.Open(disk.Path()));
        const TResult<TFileIdentity> id = ReadIdentity(folder, "b.mp3", false);
        ASSERT_TRUE(id) << id.Error().Text();
        if (!id->HasGeneration)
            GTEST_SKIP() << disk.Path() << ": no inode generations on this file system";
    }
    Steps(disk.Path(), names, 1);
    const Folder now = test::Snapshot(disk.Path());
    test::WriteFile(disk / NameOf(now, "bytes of b.mp3"), "bytes of b.mp3, retagged");
    const std::string charlie = disk / NameOf(now, "bytes of Charlie.mp3");
    struct stat st {};
    ASSERT_EQ(stat(charlie.c_str(), &st), 0);
    const ino_t freed = st.st_ino;
    ASSERT_EQ(unlink(charlie.c_str()), 0);
    // A new file that gets the freed inode, as the file system hands it out.
    bool reused = false;
    std::vector<std::string> others;
    for (int k = 0; k < 64 && !reused; ++k) {
        const std::string probe = disk / ("probe " + std::to_string(k));
        test::WriteFile(probe, "a new file");
        ASSERT_EQ(stat(probe.c_str(), &st), 0);
        reused = st.st_ino == freed;
        if (reused)
            Rename(probe, disk / "70.mp3");
        else
            others.push_back(probe);
    }
    for (const std::string& other : others)
        ASSERT_EQ(unlink(other.c_str()), 0);
    if (!reused)
        GTEST_SKIP() << "the file system did not hand the freed inode out again";
    Steps(disk.Path(), names, 1);

    TFormerNames restorer(names.StateFolder());
    IgnoreBirthTimeForTests(restorer);
    const TRestoreReport report = RestoreFormerNames(disk.Path(), restorer);
    const std::string said = DescribeRestore(report);
    EXPECT_FALSE(report.Ok()) << said;
    EXPECT_EQ(report.Count(TRestoreOutcome::Replaced), 1) << said;
    EXPECT_NE(said.find("not the file recorded"), std::string::npos) << said;
    const Folder after = test::Snapshot(disk.Path());
    EXPECT_EQ(after.count("Charlie.mp3"), 0u) << said;
    EXPECT_EQ(after.count("b.mp3"), 1u) << said;
    EXPECT_EQ(after.count("c.mp3"), 1u) << said;
    EXPECT_TRUE(IsProgramName(NameOf(after, "a new file"))) << said;
}

#endif

TEST_F(Fixture, AJournalCutShortLosesOnlyTheCutFrame) {
    FillTracks(dir, {"a.mp3", "b.mp3"});
    Steps(dir.Path(), names, 1);
    const std::string journal = JournalOf(dir.Path());
    // A frame whose writer died halfway: a length, a checksum, part of it.
    const std::string torn("\x40\x00\x00\x00\x12\x34\x56\x78\x45\x01", 10);
    test::WriteFile(journal, test::ReadFile(journal) + torn);

    TFormerNames other(names.StateFolder());
    dir.Write("c.mp3", "bytes of c.mp3");
    Steps(dir.Path(), other, 2);
    TFormerNames third(names.StateFolder());
    EXPECT_TRUE(RestoreFormerNames(dir.Path(), third).Ok());
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks({"a.mp3", "b.mp3", "c.mp3"}));
}

TEST_F(Fixture, ADamagedFrameCostsOnlyItsOwnNames) {
    FillTracks(dir, {"a.mp3", "b.mp3"});
    Steps(dir.Path(), names, 1);
    const std::string journal = JournalOf(dir.Path());
    auto size = [&] { return test::ReadFile(journal).size(); };
    dir.Write("c.mp3", "bytes of c.mp3");
    Steps(dir.Path(), names, 1);
    const std::size_t endOfC = size();
    dir.Write("d.mp3", "bytes of d.mp3");
    Steps(dir.Path(), names, 1);
    // One byte of c's name flips.
    std::string bytes = test::ReadFile(journal);
    bytes[endOfC - 2] ^= 0x20;
    test::WriteFile(journal, bytes);

    // Later steps neither drop d's frame nor take c's number for its name.
    TFormerNames later(names.StateFolder());
    Steps(dir.Path(), later, 2);
    TFormerNames restorer(names.StateFolder());
    const TRestoreReport report = RestoreFormerNames(dir.Path(), restorer);
    EXPECT_FALSE(report.Ok());
    EXPECT_EQ(report.Count(TRestoreOutcome::NotRecorded), 1);
    EXPECT_NE(DescribeRestore(report).find("1 file still bears a name this program gives"),
              std::string::npos)
        << DescribeRestore(report);
    const Folder now = test::Snapshot(dir.Path());
    for (const char* name : {"a.mp3", "b.mp3", "d.mp3"})
        EXPECT_EQ(now.count(name), 1u) << name;
    EXPECT_TRUE(IsProgramName(NameOf(now, "bytes of c.mp3")));
}

#ifndef _WIN32
// Journals of the old format were written on Linux only.
TEST_F(Fixture, AJournalOfTheOldFormatIsReadAndCarriedOn) {
    FillTracks(dir, {"a.mp3", "b.mp3"});
    Steps(dir.Path(), names, 1);
    const std::string journal = JournalOf(dir.Path());
    // Written as earlier versions did: their magic, frames without a mark.
    const std::string bytes = test::ReadFile(journal);
    std::string old = "VNTRLNM1";
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::size_t length = static_cast<unsigned char>(bytes[at + 4]) |
                                   static_cast<unsigned char>(bytes[at + 5]) << 8 |
                                   static_cast<unsigned char>(bytes[at + 6]) << 16;
        old += bytes.substr(at + 4, 8 + length);
        at += 12 + length;
    }
    test::WriteFile(journal, old);
    dir.Write("c.mp3", "bytes of c.mp3");
    TFormerNames later(names.StateFolder());
    Steps(dir.Path(), later, 2);
    TFormerNames restorer(names.StateFolder());
    EXPECT_TRUE(RestoreFormerNames(dir.Path(), restorer).Ok());
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks({"a.mp3", "b.mp3", "c.mp3"}));
}
#endif

// A sample of a file's content tells apart files of one size that differ at
// its beginning, middle or end, and is the same for copies.
TEST_F(Fixture, ASampleTellsAlikeFilesApart) {
    const std::string big(64 * 1024, 'x');
    auto changedAt = [&](std::size_t at) {
        std::string bytes = big;
        bytes[at] = 'y';
        return bytes;
    };
    dir.Write("small a.mp3", "small a");
    dir.Write("small b.mp3", "small b");
    dir.Write("copy of small a.mp3", "small a");
    dir.Write("big.mp3", big);
    dir.Write("big start.mp3", changedAt(0));
    dir.Write("big middle.mp3", changedAt(big.size() / 2));
    dir.Write("big end.mp3", changedAt(big.size() - 1));
    TFolder folder;
    ASSERT_FALSE(folder.Open(dir.Path()));
    auto sample = [&](const char* name) {
        const TResult<std::uint64_t> s = ReadSample(folder, name);
        EXPECT_TRUE(s) << name;
        return s ? *s : 0;
    };
    EXPECT_EQ(sample("small a.mp3"), sample("copy of small a.mp3"));
    EXPECT_NE(sample("small a.mp3"), sample("small b.mp3"));
    const std::set<std::uint64_t> bigOnes{sample("big.mp3"), sample("big start.mp3"),
                                          sample("big middle.mp3"), sample("big end.mp3")};
    EXPECT_EQ(bigOnes.size(), 4u);
    EXPECT_FALSE(ReadSample(folder, "missing.mp3"));
}

// The renames of a pass as written beside the journal read back whole, a
// sample of a file's content with them; a file of the earlier format (no
// samples) is read too.
TEST_F(Fixture, PassMovesReadBackInBothFormats) {
    TPassMove plain{{0, "a_.mp3", "0.mp3", false}, true, {}, {"a.mp3"}};
    plain.id.Size = 10;
    plain.id.ModifiedSec = 1700000000;
    plain.id.ModifiedNsec = 5;
    TPassMove sampled = plain;
    sampled.move.From = "b_.mp3";
    sampled.id.HasSample = true;
    sampled.id.Sample = 0x1122334455667788ull;
    sampled.names = {"b.mp3", "B link.mp3"};
    TJournal journal(state / "moves.names");
    const std::string path = journal.Path() + ".links";
    auto same = [](const TPassMove& a, const TPassMove& b) {
        return a.move == b.move && a.named == b.named && a.id.Size == b.id.Size &&
               a.id.ModifiedSec == b.id.ModifiedSec && a.id.ModifiedNsec == b.id.ModifiedNsec &&
               a.id.HasSample == b.id.HasSample && a.id.Sample == b.id.Sample && a.names == b.names;
    };
    {
        const auto held = journal.HoldFiles(true);
        journal.WriteMoves(held, {plain, sampled}, state.Path());
        const std::vector<TPassMove> read = journal.ReadMoves(held);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_TRUE(same(read[0], plain));
        EXPECT_TRUE(same(read[1], sampled));

        // Without samples the earlier format is the same bytes under its magic.
        journal.WriteMoves(held, {plain}, state.Path());
    }
    std::string bytes = test::ReadFile(path);
    ASSERT_EQ(bytes.substr(0, 8), "VNTRLLK3");
    bytes.replace(0, 8, "VNTRLLK2");
    test::WriteFile(path, bytes);
    const std::vector<TPassMove> old = journal.ReadMoves(journal.HoldFiles(false));
    ASSERT_EQ(old.size(), 1u);
    EXPECT_TRUE(same(old[0], plain));
}

TEST_F(Fixture, ARestoreThatLeavesProgramNamesFails) {
    FillTracks(dir, {"a.mp3", "b.mp3"});
    Steps(dir.Path(), names, 1);
    const std::string journal = JournalOf(dir.Path());
    // Cut inside the frame of the entries.
    test::WriteFile(journal, test::ReadFile(journal).substr(0, test::ReadFile(journal).size() - 4));
    TFormerNames restorer(names.StateFolder());
    const TRestoreReport report = RestoreFormerNames(dir.Path(), restorer);
    EXPECT_FALSE(report.Ok());
    EXPECT_EQ(report.Count(TRestoreOutcome::NotRecorded), 2);
    EXPECT_NE(DescribeRestore(report).find("2 files still bear names"), std::string::npos);
}

TEST_F(Fixture, NoRenameWhenTheRecordCantBeWritten) {
    FillTracks(dir, {"a.mp3", "b.mp3"});
    state.Write("not a folder", "");
    TFormerNames blocked(state / "not a folder/vintorel");
    TFileListBox box;
    EXPECT_THROW(ShuffleFolder(box, dir.Path(), blocked), EWriteError);
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks({"a.mp3", "b.mp3"}));
}

#ifndef _WIN32
// Linux: a link put in the state folder never makes the record write through
// it, and a state folder others may write to is refused before any rename.
TEST_F(Fixture, LinksInTheStateFolderAreNeverFollowed) {
    const std::string first = TwoTracksFolder("Stage");
    const std::string second = dir / "Moved";
    Steps(first, names, 1);
    const std::string journal = JournalOf(first);
    TempDir elsewhere{FastBase()};
    const std::string victim = elsewhere / "victim";
    test::WriteFile(victim, "precious");
    const std::string saved = test::ReadFile(journal);
    auto shuffleWith = [&](const std::string& music) {
        TFormerNames fresh(names.StateFolder());
        TFileListBox box;
        try {
            ShuffleFolder(box, music, fresh);
        } catch (const Exception&) {
        }
    };

    // The journal replaced by a link to another file, then by a dangling one.
    ASSERT_EQ(unlink(journal.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), journal.c_str()), 0);
    const Folder before = test::Snapshot(first);
    shuffleWith(first);
    EXPECT_EQ(test::ReadFile(victim), "precious");
    EXPECT_EQ(test::Snapshot(first), before); // no record, no rename
    const std::string nowhere = elsewhere / "made";
    ASSERT_EQ(unlink(journal.c_str()), 0);
    ASSERT_EQ(symlink(nowhere.c_str(), journal.c_str()), 0);
    shuffleWith(first);
    EXPECT_FALSE(std::filesystem::exists(nowhere));

    // A link at the temporary name of the compaction that moves a renamed
    // folder's journal to its new name.
    ASSERT_EQ(unlink(journal.c_str()), 0);
    test::WriteFile(journal, saved);
    Rename(first, second);
    const std::string moved =
        JoinPath(names.StateFolder(), JournalName(CanonicalPath(second))) + ".new";
    ASSERT_EQ(symlink(victim.c_str(), moved.c_str()), 0);
    shuffleWith(second);
    EXPECT_EQ(test::ReadFile(victim), "precious");
    TFormerNames restorer(names.StateFolder());
    EXPECT_TRUE(RestoreFormerNames(second, restorer).Ok());
    EXPECT_EQ(test::Snapshot(second), OriginalTracks({"x.mp3", "y.mp3"}));
}

// Root reads and writes whatever the file's mode says; without these
// rights, for this thread, it is held to the modes like any user.
class TModesHold {
  public:
    TModesHold() {
        if (geteuid() != 0)
            return;
        Get(saved_);
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            less[cap / 32].effective &= ~(1u << (cap % 32));
        Set(less);
    }
    ~TModesHold() {
        if (geteuid() == 0)
            Set(saved_);
    }

  private:
    static void Get(__user_cap_data_struct* data) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    }
    static void Set(__user_cap_data_struct* data) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
    }
    __user_cap_data_struct saved_[2]{};
};

TEST_F(Fixture, RestoreReadsARecordItCantWrite) {
    const std::string plain = dir / "Plain";
    const std::string first = dir / "Stage";
    const std::string moved = dir / "Moved";
    for (const std::string& folder : {plain, first}) {
        MakeFolder(folder);
        for (const char* name : {"x.mp3", "y.mp3"})
            test::WriteFile(folder + "/" + name, std::string("bytes of ") + name);
        Steps(folder, names, 2);
    }
    // The renamed folder's journal would move to its new name: not here.
    Rename(first, moved);
    const std::string stateFolder = names.StateFolder();
    for (const std::string& name : FileNames(stateFolder))
        ASSERT_EQ(chmod(JoinPath(stateFolder, name).c_str(), 0400), 0);
    ASSERT_EQ(chmod(stateFolder.c_str(), 0500), 0);
    {
        const TModesHold hold;
        for (const std::string& folder : {plain, moved}) {
            TFormerNames restorer(stateFolder);
            const TRestoreReport report = RestoreFormerNames(folder, restorer);
            EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
            EXPECT_EQ(test::Snapshot(folder), OriginalTracks({"x.mp3", "y.mp3"}));
        }
    }
    ASSERT_EQ(chmod(stateFolder.c_str(), 0700), 0);
}

TEST_F(Fixture, AStateFolderOthersMayWriteIsRefused) {
    FillTracks(dir, {"a.mp3", "b.mp3"});
    const std::string open = state / "open";
    MakeFolder(open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    TFormerNames unsafe(open);
    TFileListBox box;
    try {
        ShuffleFolder(box, dir.Path(), unsafe);
        ADD_FAILURE() << "shuffled with an unsafe record";
    } catch (const EWriteError& e) {
        EXPECT_NE(e.Message().find(open), std::string::npos) << e.Message();
    }
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks({"a.mp3", "b.mp3"}));
    if (geteuid() == 0) { // another user's folder
        ASSERT_EQ(chmod(open.c_str(), 0700), 0);
        ASSERT_EQ(chown(open.c_str(), 65534, 65534), 0);
        EXPECT_THROW(ShuffleFolder(box, dir.Path(), unsafe), EWriteError);
        EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks({"a.mp3", "b.mp3"}));
    }
}
#endif

// A session of one tick (a --wrap whose game ends soon) is as much due a
// compaction as a long one: files replaced run after run must not grow the
// journal for good.
TEST_F(Fixture, CompactionRunsInSessionsOfOneTick) {
    std::vector<std::string> kept;
    for (int i = 0; i < 20; ++i)
        kept.push_back("keep " + std::to_string(i) + ".mp3");
    FillTracks(dir, kept);
    const std::string journal = JournalOf(dir.Path());
    auto size = [&] {
        return static_cast<std::size_t>(std::filesystem::file_size(test::NativePath(journal)));
    };
    std::size_t largest = 0;
    bool shrank = false;
    for (int run = 0; run < 40; ++run) {
        std::vector<std::string> passing;
        for (int k = 0; k < 50; ++k) {
            passing.push_back("run " + std::to_string(run) + " track " + std::to_string(k) +
                              ".mp3");
            dir.Write(passing.back(), passing.back());
        }
        TFormerNames session(names.StateFolder());
        Steps(dir.Path(), session, 1);
        const Folder now = test::Snapshot(dir.Path());
        for (const std::string& name : passing)
            ASSERT_TRUE(std::filesystem::remove(test::NativePath(dir / NameOf(now, name))));
        shrank = shrank || size() < largest;
        largest = std::max(largest, size());
    }
    EXPECT_TRUE(shrank) << largest;
    TFormerNames restorer(names.StateFolder());
    EXPECT_TRUE(RestoreFormerNames(dir.Path(), restorer).Ok());
    EXPECT_TRUE(test::Snapshot(dir.Path()) == OriginalTracks(kept));
}

TEST_F(Fixture, CompactionKeepsTheJournalSmall) {
    // Files come and go for a long time: entries of files that are gone
    // are dropped, and the names of those still there are kept.
    std::vector<std::string> kept;
    for (int i = 0; i < 20; ++i)
        kept.push_back("keep " + std::to_string(i) + ".mp3");
    FillTracks(dir, kept);
    TFileListBox box;
    std::size_t largest = 0;
    const std::string journal = JournalOf(dir.Path());
    for (int round = 0; round < 1500; ++round) {
        const std::string name = "passing " + std::to_string(round) + ".mp3";
        dir.Write(name, name);
        ASSERT_EQ(ShuffleFolder(box, dir.Path(), names), TFolderStep::Done);
        const Folder now = test::Snapshot(dir.Path());
        ASSERT_TRUE(std::filesystem::remove(test::NativePath(dir / NameOf(now, name))));
        largest = std::max(largest, static_cast<std::size_t>(
                                        std::filesystem::file_size(test::NativePath(journal))));
    }
    // It grew, then shrank when the entries of the files that had gone
    // were dropped.
    EXPECT_LT(static_cast<std::size_t>(std::filesystem::file_size(test::NativePath(journal))),
              largest / 2);
    EXPECT_TRUE(RestoreFormerNames(dir.Path(), names).Ok());
    EXPECT_EQ(test::Snapshot(dir.Path()), OriginalTracks(kept));
}
