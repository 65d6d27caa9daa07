// Folders of ogg, flac and wav music: an entry whose last part is a mask
// ("X/*.ogg") shuffles that kind of file among itself, beside the plain entry
// of the same folder (its mp3 files), with the held track of each kind kept
// and every name back after a restore; the names of each kind, the fallback
// above all; and entries whose mask is of no known kind.
//
// One source for both systems. A held track is another process on Linux (as
// the game is); on Windows this process holds it open without delete
// sharing, as a game there does.
#include "commands/folder_kind.h"
#include "core_support.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "seed_support.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"
#include "shuffle/session.h"
#include "shuffle/test_seams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#ifndef _WIN32
#include "file_holder_support.h"
#endif

using test::FillTracks, test::Listed, test::MakeFolder, test::OriginalTracks, test::SeedFor,
    test::TempDir;

namespace {
using Folder = std::map<std::string, std::string>; // name -> bytes

// The files of a folder listed for a kind (its extension in any case).
Folder OfKind(const Folder& folder, TMusicKind kind) {
    Folder files;
    for (const auto& [name, bytes] : folder)
        if (HasKindExtension(name, kind))
            files[name] = bytes;
    return files;
}

std::multiset<std::string> Bytes(const Folder& folder) {
    std::multiset<std::string> bytes;
    for (const auto& [name, b] : folder)
        bytes.insert(b);
    return bytes;
}

// Whether the files are named 0 .. n-1 of the kind.
bool IsRotation(const Folder& files, TMusicKind kind) {
    for (int j = 0; j < static_cast<int>(files.size()); ++j)
        if (!files.count(NumberedName(j, kind)))
            return false;
    return true;
}

// The game playing a track.
class HeldTrack {
  public:
    explicit HeldTrack(const std::string& path)
#ifdef _WIN32
        : file_(test::NativePath(path), std::ios::binary) {
        EXPECT_TRUE(file_.is_open()) << path;
    }
#else
        : holder_(path) {
    }
#endif

  private:
#ifdef _WIN32
    std::ifstream file_;
#else
    test::FileHolder holder_;
#endif
};

} // namespace

TEST(MusicKinds, AMixedFolderListedOncePerKind) {
    TempDir dir;
    const std::vector<std::string> mp3 = {"b.mp3", "A.MP3", "c.mp3"};
    const std::vector<std::string> ogg = {"x.ogg", "Y.OGG", "z.ogg", "Song.Ogg"};
    const std::vector<std::string> flac = {"one.flac", "TWO.FLAC"};
    // A kind that no entry names, and files of no kind.
    const std::vector<std::string> others = {"w.wav", "notes.txt", "cover.ogg.jpg", "ogg"};
    std::vector<std::string> all;
    for (const auto* names : {&mp3, &ogg, &flac, &others})
        all.insert(all.end(), names->begin(), names->end());
    FillTracks(dir, all);
    const Folder original = OriginalTracks(all);
    // The mask in any case.
    const std::vector<std::string> entries = {dir.Path(), dir / "*.ogg", dir / "*.FLAC"};
    const struct {
        TMusicKind kind;
        std::size_t count;
    } kinds[] = {{TMusicKind::Mp3, 3}, {TMusicKind::Ogg, 4}, {TMusicKind::Flac, 2}};

    TFormerNames names;
    TFileListBox listing;
    TShuffleSession session(listing, names);
    const auto tick = [&] {
        session.Tick([&] { return entries.size(); }, [&](std::size_t i) { return entries[i]; });
    };
    // Each kind among itself: numbered in its own extension (while a track
    // is held, a file may wait under a temporary name of its kind), with its
    // own files' bytes; the rest untouched.
    const auto check = [&](const std::string& when, bool rotation = true) {
        SCOPED_TRACE(when);
        const Folder now = test::Snapshot(dir.Path());
        for (const auto& k : kinds) {
            const Folder files = OfKind(now, k.kind);
            EXPECT_EQ(files.size(), k.count);
            if (rotation) {
                EXPECT_TRUE(IsRotation(files, k.kind)) << testing::PrintToString(files);
            }
            for (const auto& [name, bytes] : files)
                EXPECT_TRUE(IsProgramName(name, k.kind)) << name;
            EXPECT_EQ(Bytes(files), Bytes(OfKind(original, k.kind)));
        }
        for (const auto& name : others)
            EXPECT_EQ(now.at(name), original.at(name)) << name;
        EXPECT_EQ(now.size(), original.size());
    };

    SeedRandom(5);
    tick();
    check("first tick");

    // One track of each kind held, as the game holds the one it plays.
    const Folder before = test::Snapshot(dir.Path());
    const std::vector<std::string> held = {"1.mp3", "2.ogg", "0.flac"};
    std::map<std::string, std::set<std::string>> atZero;
    {
        std::vector<std::unique_ptr<HeldTrack>> holders;
        for (const auto& name : held)
            holders.push_back(std::make_unique<HeldTrack>(dir / name));
        for (int t = 0; t < 20; ++t) {
            tick();
            check("held, tick " + std::to_string(t), false);
            const Folder now = test::Snapshot(dir.Path());
            for (const auto& name : held) {
                ASSERT_EQ(now.count(name), 1u) << name << ", tick " << t;
                ASSERT_EQ(now.at(name), before.at(name)) << name << ", tick " << t;
            }
            for (const std::string zero : {"0.mp3", "0.ogg"})
                if (now.count(zero))
                    atZero[zero].insert(now.at(zero));
        }
    }
    // The others went on being shuffled.
    EXPECT_GT(atZero["0.mp3"].size(), 1u);
    EXPECT_GT(atZero["0.ogg"].size(), 1u);
    // Let go, the folder comes back to whole rotations within a few ticks.
    for (int t = 0; t < 50; ++t) {
        tick();
        bool whole = true;
        for (const auto& k : kinds)
            whole = whole && IsRotation(OfKind(test::Snapshot(dir.Path()), k.kind), k.kind);
        if (whole)
            break;
    }
    check("let go");

    // A restore of the folder brings every kind's names back, the case of
    // each extension too.
    const TRestoreReport report = RestoreFormerNames(dir.Path(), names);
    EXPECT_TRUE(report.Ok()) << DescribeRestore(report);
    EXPECT_EQ(test::Snapshot(dir.Path()), original);
    EXPECT_NE(DescribeRestore(report).find(dir.Path() + "/0.flac -> "), std::string::npos)
        << DescribeRestore(report);
    // Each entry again: nothing left, and the report names the folder.
    for (const auto& entry : entries) {
        const TRestoreReport again = RestoreFormerNames(entry, names);
        EXPECT_TRUE(again.Ok()) << DescribeRestore(again);
        EXPECT_EQ(DescribeRestore(again), dir.Path() + ": nothing to restore\n");
    }

    // A restore of one entry alone does the same, from another process.
    tick();
    tick();
    TFormerNames other(names.StateFolder());
    const TRestoreReport one = RestoreFormerNames(dir / "*.flac", other);
    EXPECT_TRUE(one.Ok()) << DescribeRestore(one);
    EXPECT_EQ(test::Snapshot(dir.Path()), original);
}

// Files under a name of ours without a former name are told of whatever
// kind the entry shuffles: a restore of the plain entry that leaves "3.ogg"
// of a shuffle of "X/*.ogg" (its record lost) must not pass for one that
// gave every name back.
TEST(MusicKinds, ARestoreCountsUnrecordedNamesOfEveryKind) {
    TempDir dir;
    FillTracks(dir, {"a.mp3", "b.mp3"});
    TFormerNames names;
    TFileListBox box;
    ASSERT_EQ(ShuffleFolder(box, dir.Path(), names), TFolderStep::Done);
    dir.Write("7.ogg", "the user's own");
    for (const std::string& entry : {dir.Path(), dir / "*.ogg"}) {
        SCOPED_TRACE(entry);
        const TRestoreReport report = RestoreFormerNames(entry, names);
        // (Where file numbers are given again, it may be told apart as a new
        // file under a recorded number.)
        EXPECT_FALSE(report.Ok());
        EXPECT_EQ(
            report.Count(TRestoreOutcome::NotRecorded) + report.Count(TRestoreOutcome::Replaced), 1)
            << DescribeRestore(report);
        EXPECT_EQ(test::Snapshot(dir.Path()), (Folder{{"a.mp3", "bytes of a.mp3"},
                                                      {"b.mp3", "bytes of b.mp3"},
                                                      {"7.ogg", "the user's own"}}));
    }

    TempDir oggs;
    FillTracks(oggs, {"x.ogg", "y.ogg", "z.ogg"});
    std::string journal;
    {
        // Closed before its journal goes: Windows keeps an open file's name.
        TFormerNames kept;
        ASSERT_EQ(ShuffleFolder(box, oggs / "*.ogg", kept), TFolderStep::Done);
        TFolder folder;
        ASSERT_FALSE(folder.Open(oggs.Path()));
        journal = kept.JournalPath(folder);
    }
    ASSERT_FALSE(RemoveFile(journal));
    TFormerNames lost;
    const TRestoreReport plain = RestoreFormerNames(oggs.Path(), lost);
    EXPECT_FALSE(plain.Ok());
    EXPECT_EQ(plain.Count(TRestoreOutcome::NotRecorded), 3) << DescribeRestore(plain);
    EXPECT_NE(DescribeRestore(plain).find("3 files still bear names"), std::string::npos);
}

// In one tick every entry is stepped in list order, each with its own draw
// from the one generator: a folder listed for two kinds is shuffled as two
// folders of one kind each would be. A mask "*.mp3" is the plain entry.
TEST(MusicKinds, EachEntryDrawsInListOrder) {
    const std::vector<std::string> ogg = {"a.ogg", "B.ogg", "c.ogg", "d.ogg", "e.ogg"};
    const std::vector<std::string> mp3 = {"p.mp3", "q.mp3", "R.mp3", "s.mp3"};
    TempDir both;
    FillTracks(both, ogg);
    FillTracks(both, mp3);
    TempDir oggOnly;
    FillTracks(oggOnly, ogg);
    TempDir mp3Only;
    FillTracks(mp3Only, mp3);

    TFormerNames names;
    TFileListBox listing;
    TShuffleSession session(listing, names);
    const std::vector<std::string> entries = {both / "*.ogg", both.Path()};
    SeedRandom(99);
    session.Tick([&] { return entries.size(); }, [&](std::size_t i) { return entries[i]; });

    SeedRandom(99);
    TFileListBox box;
    ShuffleFolderForTests(box, oggOnly / "*.ogg");
    ShuffleFolderForTests(box, mp3Only.Path());
    Folder expected = test::Snapshot(oggOnly.Path());
    for (const auto& [name, bytes] : test::Snapshot(mp3Only.Path()))
        expected[name] = bytes;
    EXPECT_EQ(test::Snapshot(both.Path()), expected);

    for (const std::string mask : {"*.mp3", "*.MP3"}) {
        TempDir plain;
        TempDir masked;
        FillTracks(plain, mp3);
        FillTracks(masked, mp3);
        SeedRandom(7);
        ShuffleFolderForTests(box, plain.Path());
        SeedRandom(7);
        ShuffleFolderForTests(box, masked / mask);
        EXPECT_EQ(test::Snapshot(masked.Path()), test::Snapshot(plain.Path())) << mask;
    }
}

TEST(MusicKinds, NamesOfEachKind) {
    EXPECT_EQ(TemporaryName("Song.OGG", TMusicKind::Ogg), "Song_.ogg");
    EXPECT_EQ(TemporaryName("Song.flac", TMusicKind::Flac), "Song_.flac");
    EXPECT_EQ(TemporaryName("a.b.WAV", TMusicKind::Wav), "a.b_.wav");
    EXPECT_EQ(NumberedName(12, TMusicKind::Ogg), "12.ogg");
    EXPECT_EQ(NumberedName(0, TMusicKind::Flac), "0.flac");
    EXPECT_EQ(NumberedName(3), "3.mp3");

    // The fallback cuts the temporary suffix's length: five units for
    // "_.ogg", six for "_.flac".
    // clang-format off
    const struct {
        const char* name;
        TMusicKind kind;
        const char* fallback;
    } fallbacks[] = {
        {"Song_.ogg", TMusicKind::Ogg, "Song.ogg"},
        {"Song_.flac", TMusicKind::Flac, "Song.flac"},
        {"Song_.wav", TMusicKind::Wav, "Song.wav"},
        {"Track10.ogg", TMusicKind::Ogg, "Track1.ogg"},
        {"Track10.flac", TMusicKind::Flac, "Track1.flac"},
        {"0.flac", TMusicKind::Flac, ".flac"},
        {"ab.flac", TMusicKind::Flac, "a.flac"},
        {"\xC3\xA9t\xC3\xA9_.flac", TMusicKind::Flac, "\xC3\xA9t\xC3\xA9.flac"},
        {"\xF0\x9F\x98\x80_.flac", TMusicKind::Flac, "\xF0\x9F\x98\x80.flac"},
        {"Track10.mp3", TMusicKind::Mp3, "Track1.mp3"},
    };
    // clang-format on
    for (const auto& f : fallbacks)
        EXPECT_EQ(FallbackName(f.name, f.kind), f.fallback) << f.name;

    // Program names: the extension as this program writes it, in lower case.
    EXPECT_TRUE(IsProgramName("12.ogg"));
    EXPECT_TRUE(IsProgramName("Song_.flac"));
    EXPECT_TRUE(IsProgramName("0.wav"));
    EXPECT_TRUE(IsProgramName("12.ogg", TMusicKind::Ogg));
    EXPECT_FALSE(IsProgramName("12.ogg", TMusicKind::Mp3));
    EXPECT_FALSE(IsProgramName("12.OGG"));
    EXPECT_FALSE(IsProgramName("012.flac"));
    EXPECT_FALSE(IsProgramName("12.ogg.txt"));
    EXPECT_FALSE(IsProgramName("12.aac"));
    // A name given a file is of its former name's kind.
    EXPECT_TRUE(GivenByUs("Song.ogg", "Song.OGG"));
    EXPECT_TRUE(GivenByUs("Song_.flac", "Song.FLAC"));
    EXPECT_TRUE(GivenByUs("3.ogg", "Song.ogg"));
    EXPECT_FALSE(GivenByUs("3.ogg", "Song.mp3"));
    EXPECT_FALSE(GivenByUs("Song.mp3", "Song.ogg"));
}

// The worked fallback cases of the plain entry, for the other kinds: a
// folder blocks the temporary name or the number.
TEST(MusicKinds, FallbackOnDisk) {
    // clang-format off
    const struct {
        const char* mask;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        Folder expected; // name after the step -> name before
    } cases[] = {
        {"*.flac", {"Track10.flac"}, {"Track10_.flac", "0.flac"}, {{"Track1.flac", "Track10.flac"}}},
        {"*.ogg", {"Track10.ogg"}, {"Track10_.ogg", "0.ogg"}, {{"Track1.ogg", "Track10.ogg"}}},
        // Back from the temporary name, with the extension in lower case.
        {"*.flac", {"Song.FLAC"}, {"0.flac"}, {{"Song.flac", "Song.FLAC"}}},
        {"*.wav", {"Song.Wav"}, {"0.wav"}, {{"Song.wav", "Song.Wav"}}},
        {"*.ogg", {"Song.OGG"}, {}, {{"0.ogg", "Song.OGG"}}},
        // A leftover temporary name gets one more "_" and a number.
        {"*.flac", {"5_.flac", "a.flac"}, {}, {{"0.flac", "5_.flac"}, {"1.flac", "a.flac"}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.front());
        TempDir dir;
        FillTracks(dir, c.files);
        for (const auto& folder : c.folders)
            MakeFolder(dir / folder);
        SeedRandom(c.files.size() < 2 ? 0 : SeedFor({0, 1}));
        TFileListBox box;
        ASSERT_EQ(ShuffleFolderForTests(box, dir / c.mask), TFolderStep::Done);
        Folder expected;
        for (const auto& [now, was] : c.expected)
            expected[now] = "bytes of " + was;
        for (const auto& folder : c.folders)
            expected[folder] = "<dir>";
        EXPECT_EQ(test::Snapshot(dir.Path()), expected);
    }
}

TEST(MusicKinds, ListingByMask) {
    TempDir dir;
    FillTracks(dir, {"c.Ogg", "a.ogg", "B.OGG", "x.mp3", "y.flac", "z.wav", "ogg", "a.ogg.txt"});
    MakeFolder(dir / "sub.ogg");
#ifndef _WIN32
    dir.Write(".hidden.ogg", "hidden"); // a hidden name on Linux
#endif
    TFileListBox box;
    box.ApplyFilePath(dir / "*.oGG");
    box.Update();
    EXPECT_EQ(box.Kind(), TMusicKind::Ogg);
    EXPECT_EQ(box.Directory(), dir.Path());
    EXPECT_EQ(Listed(box), (std::vector<std::string>{"a.ogg", "B.OGG", "c.Ogg"}));

    box.ApplyFilePath(dir / "*.wav");
    box.Update();
    EXPECT_EQ(Listed(box), (std::vector<std::string>{"z.wav"}));

    box.ApplyFilePath(dir.Path());
    EXPECT_EQ(box.Kind(), TMusicKind::Mp3);
    box.ListEveryKind();
    box.Update();
    EXPECT_EQ(Listed(box),
              (std::vector<std::string>{"a.ogg", "B.OGG", "c.Ogg", "x.mp3", "y.flac", "z.wav"}));
    // A new entry lists its own kind again.
    box.ApplyFilePath(dir / "*.flac");
    box.Update();
    EXPECT_EQ(Listed(box), (std::vector<std::string>{"y.flac"}));

    // A root keeps its separator.
#ifdef _WIN32
    const std::string root = dir.Path().substr(0, 3); // "C:\"
#else
    const std::string root = "/";
#endif
    box.ApplyFilePath(root + "*.ogg");
    EXPECT_EQ(box.Directory(), root);
    EXPECT_EQ(box.Kind(), TMusicKind::Ogg);
}

#ifndef _WIN32
// Linux: a folder may bear "*" in its name; an entry naming one is that
// folder, of mp3 files, as before.
TEST(MusicKinds, AFolderNamedLikeAMaskIsAFolder) {
    TempDir dir;
    MakeFolder(dir / "*.ogg");
    test::WriteFile(dir / "*.ogg/a.mp3", "a");
    test::WriteFile(dir / "*.ogg/b.ogg", "b");
    TFileListBox box;
    box.ApplyFilePath(dir / "*.ogg");
    box.Update();
    EXPECT_EQ(box.Kind(), TMusicKind::Mp3);
    EXPECT_EQ(Listed(box), (std::vector<std::string>{"a.mp3"}));
}
#endif

// Any other mask is an entry that can't be listed: the message names it and
// the masks there are, and nothing is renamed or drawn.
TEST(MusicKinds, AMaskOfNoKnownKindCantBeListed) {
    TempDir dir;
    FillTracks(dir, {"a.mp3", "b.mp3", "c.ogg", "d.ogg"});
    const Folder before = test::Snapshot(dir.Path());
    for (const std::string mask :
         {"*.mp4", "*", "*.*", "?.ogg", "a*.ogg", "*.ogg.bak", "*.og?", "*ogg", "**.ogg"}) {
        const std::string entry = dir / mask;
        SeedRandom(0);
        TFileListBox box;
        try {
            ShuffleFolderForTests(box, entry);
            ADD_FAILURE() << "listed: " << entry;
        } catch (const EInOutError& e) {
            EXPECT_NE(e.Message().find("\"" + entry + "\""), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("*.mp3, *.ogg, *.flac and *.wav"), std::string::npos)
                << e.Message();
        }
        EXPECT_EQ(NextRandom(), 346) << "drew from the generator: " << mask;
    }
    EXPECT_EQ(test::Snapshot(dir.Path()), before);

    // A known mask of a folder that can't be listed names the folder.
    TFileListBox box;
    const std::string missing = dir / "missing";
    try {
        ShuffleFolderForTests(box, missing + test::kSeparator + "*.ogg");
        ADD_FAILURE() << "listed a missing folder";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message().find("\"" + missing + "\""), std::string::npos) << e.Message();
    }

    // --wrap's tick says it once and goes on with the next entry.
    TFormerNames names;
    TShuffleSession session(box, names);
    std::vector<std::string> messages;
    const std::vector<std::string> entries{dir / "*.aac", dir / "*.ogg"};
    session.Tick([&] { return entries.size(); }, [&](std::size_t i) { return entries[i]; },
                 {{}, [&](const std::string& m) { messages.push_back(m); }});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(dir / "*.aac"), std::string::npos) << messages[0];
    EXPECT_TRUE(test::Exists(dir / "0.ogg"));
    EXPECT_TRUE(test::Exists(dir / "a.mp3"));
}

// What the window's kind items read and write: the entry's kind, and the
// same folder's entry for another kind (a root keeps its one separator).
TEST(MusicKinds, EntriesOfEachKind) {
    TempDir dir;
    const std::string x = dir.Path();
    const std::string ogg = dir / "*.ogg";
    EXPECT_EQ(EntryKind(x), TMusicKind::Mp3);
    EXPECT_EQ(EntryKind(ogg), TMusicKind::Ogg);
    EXPECT_EQ(EntryKind(dir / "*.FLAC"), TMusicKind::Flac);
    EXPECT_EQ(EntryKind(dir / "*.wav"), TMusicKind::Wav);
    EXPECT_EQ(EntryKind(dir / "*.mp3"), TMusicKind::Mp3);
    EXPECT_EQ(EntryKind(dir / "*.aac"), std::nullopt);
    EXPECT_EQ(EntryKind(dir / "missing"), TMusicKind::Mp3);

    EXPECT_EQ(EntryOfKind(x, TMusicKind::Ogg), ogg);
    EXPECT_EQ(EntryOfKind(ogg, TMusicKind::Mp3), x);
    EXPECT_EQ(EntryOfKind(ogg, TMusicKind::Wav), dir / "*.wav");
    EXPECT_EQ(EntryOfKind(dir / "*.aac", TMusicKind::Flac), dir / "*.flac");
    EXPECT_EQ(EntryOfKind(dir / "*.MP3", TMusicKind::Mp3), x);
    EXPECT_EQ(EntryOfKind(x, TMusicKind::Mp3), x);
#ifdef _WIN32
    const std::string root = x.substr(0, 3); // "C:\"
#else
    const std::string root = "/";
#endif
    EXPECT_EQ(EntryOfKind(root, TMusicKind::Ogg), root + "*.ogg");
    EXPECT_EQ(EntryOfKind(root + "*.ogg", TMusicKind::Mp3), root);
    EXPECT_EQ(EntryOfKind(root + "*.ogg", TMusicKind::Flac), root + "*.flac");
#ifndef _WIN32
    // A folder whose name holds "*" is a folder, as the listing reads it.
    MakeFolder(dir / "*.ogg");
    EXPECT_EQ(EntryKind(ogg), TMusicKind::Mp3);
    EXPECT_EQ(EntryOfKind(ogg, TMusicKind::Flac), dir / "*.ogg/*.flac");
#endif
}
