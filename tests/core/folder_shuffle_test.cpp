// The folder step on real folders: the worked examples, the fallback rule,
// names of any bytes, entries that are no mp3 file, a track another process
// holds, and folders that change or can't be listed. In every case no file
// is lost: the contents of the folder's files are the same before and after.
//
// One source for both systems. Cases that hold on one system only (links,
// modes and names that Windows has not; a held track, whose holder is a
// Linux process here) say so where they stand.
#include "core_support.h"
#include "platform/errors.h"
#include "platform/folder_lock.h"
#include "seed_support.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/test_seams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#ifndef _WIN32
#include "file_holder_support.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
using test::FileHolder;
#endif

using test::MakeFolder, test::SeedFor, test::TempDir;

namespace {
using Names = std::map<std::string, std::string>; // name -> bytes

// Every file gets its own name as its bytes, so its bytes tell where it came from.
void Fill(const TempDir& dir, const std::vector<std::string>& names) {
    for (const auto& name : names)
        dir.Write(name, name);
}

// The regular files of a folder (no folders, no links).
Names Files(const std::string& folder) {
    Names files;
    for (const auto& [name, bytes] : test::Snapshot(folder))
        if (bytes != "<dir>" && bytes.rfind("-> ", 0) != 0)
            files[name] = bytes;
    return files;
}

std::vector<std::string> Contents(const Names& files) {
    std::vector<std::string> contents;
    for (const auto& [name, bytes] : files)
        contents.push_back(bytes);
    std::sort(contents.begin(), contents.end());
    return contents;
}

std::string Cwd() {
    std::error_code ec;
    return test::PathString(std::filesystem::current_path(ec));
}

void Remove(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(test::NativePath(path), ec);
}

bool IsNumbered(const std::string& name) {
    const auto dot = name.find('.');
    return dot > 0 && dot != std::string::npos && name.substr(dot) == ".mp3" &&
           name.find_first_not_of("0123456789") == dot;
}
} // namespace

// One seed and one folder give the same names on every system: the listing's
// order (the case of a name ignored, the mask too) and the draws are the
// program's own, not the system's. The table is what the step gives; a
// system that gives another one fails here.
TEST(FolderShuffle, ASeededStepRenamesTheSameOnEverySystem) {
    TempDir dir;
    Fill(dir, {"b.mp3", "A.mp3", "c.MP3", "Zed.mp3", "\xC3\xA4 umlaut.mp3", "_x.mp3", "10.mp3",
               "9.mp3", "apple.mp3", "B2.mp3", "notes.txt"});
    SeedRandom(20261215);
    TFileListBox box;
    ASSERT_EQ(ShuffleFolderForTests(box, dir.Path()), TFolderStep::Done);
    const Names expected = {
        {"0.mp3", "apple.mp3"},     {"1.mp3", "Zed.mp3"},
        {"2.mp3", "b.mp3"},         {"3.mp3", "c.MP3"},
        {"4.mp3", "B2.mp3"},        {"5.mp3", "A.mp3"},
        {"6.mp3", "9.mp3"},         {"7.mp3", "\xC3\xA4 umlaut.mp3"},
        {"8.mp3", "_x.mp3"},        {"9.mp3", "10.mp3"},
        {"notes.txt", "notes.txt"},
    };
    EXPECT_EQ(Files(dir.Path()), expected);
}

TEST(FolderShuffle, WorkedExamples) {
    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::vector<std::string> folders; // subfolders that take a name
        std::optional<std::string> held;  // held open by another process
        std::vector<std::int32_t> v;
        Names expected; // name after the step -> name before
    };
    // clang-format off
    const Case cases[] = {
        {"two files, v = [1, 0]", {"x.mp3", "y.mp3"}, {}, {}, {1, 0},
         {{"0.mp3", "y.mp3"}, {"1.mp3", "x.mp3"}}},
        {"two files, v = [0, 1]", {"x.mp3", "y.mp3"}, {}, {}, {0, 1},
         {{"0.mp3", "x.mp3"}, {"1.mp3", "y.mp3"}}},
        {"listing order ignores case", {"b.mp3", "A.MP3", "c.mp3"}, {}, {}, {1, 2, 0},
         {{"0.mp3", "b.mp3"}, {"1.mp3", "c.mp3"}, {"2.mp3", "A.MP3"}}},
        // A held track keeps its number; the file drawn for that number
        // takes the one the held track was drawn for: no number is left
        // without a track, no file at a temporary name.
        {"held 0.mp3, v = [2, 0, 1]", {"0.mp3", "1.mp3", "2.mp3"}, {}, "0.mp3", {2, 0, 1},
         {{"0.mp3", "0.mp3"}, {"1.mp3", "2.mp3"}, {"2.mp3", "1.mp3"}}},
        {"held 0.mp3, v = [1, 2, 0]", {"0.mp3", "1.mp3", "2.mp3"}, {}, "0.mp3", {1, 2, 0},
         {{"0.mp3", "0.mp3"}, {"1.mp3", "2.mp3"}, {"2.mp3", "1.mp3"}}},
        {"held 1.mp3, v = [1, 2, 0]", {"0.mp3", "1.mp3", "2.mp3"}, {}, "1.mp3", {1, 2, 0},
         {{"0.mp3", "2.mp3"}, {"1.mp3", "1.mp3"}, {"2.mp3", "0.mp3"}}},
        {"held 3.mp3, v = [3, 1, 0, 2]", {"0.mp3", "1.mp3", "2.mp3", "3.mp3"}, {}, "3.mp3",
         {3, 1, 0, 2}, {{"0.mp3", "2.mp3"}, {"1.mp3", "1.mp3"}, {"2.mp3", "0.mp3"},
                        {"3.mp3", "3.mp3"}}},
        // Held under a name of its own, it leaves the last number free.
        {"held Song.mp3, v = [2, 0, 1]", {"0.mp3", "1.mp3", "Song.mp3"}, {}, "Song.mp3",
         {2, 0, 1}, {{"0.mp3", "1.mp3"}, {"1.mp3", "0.mp3"}, {"Song.mp3", "Song.mp3"}}},
        {"held 0.mp3 beside a leftover 5_.mp3, v = [1, 0]", {"0.mp3", "5_.mp3"}, {}, "0.mp3",
         {1, 0}, {{"0.mp3", "0.mp3"}, {"1.mp3", "5_.mp3"}}},
        {"held 0.mp3 beside a leftover 5_.mp3, v = [0, 1]", {"0.mp3", "5_.mp3"}, {}, "0.mp3",
         {0, 1}, {{"0.mp3", "0.mp3"}, {"1.mp3", "5_.mp3"}}},
        {"upper-case extension", {"Song.MP3"}, {}, {}, {0}, {{"0.mp3", "Song.MP3"}}},
        // A folder blocks the temporary name, another the number: the
        // fallback cuts five characters whatever the name.
        {"fallback Track10 -> Track1", {"Track10.mp3"}, {"Track10_.mp3", "0.mp3"}, {}, {0},
         {{"Track1.mp3", "Track10.mp3"}}},
        // A file that pass 1 could not move and that is given its own
        // number keeps it: it is not sent to a fallback.
        {"own number kept", {"0.mp3"}, {"0_.mp3"}, {}, {0}, {{"0.mp3", "0.mp3"}}},
        {"own number kept beside its leftover", {"0.mp3", "0_.mp3"}, {}, {}, {0, 1},
         {{"0.mp3", "0.mp3"}, {"1.mp3", "0_.mp3"}}},
        // A fallback that would hide the file (".mp3") is not taken.
        {"no hidden fallback", {"a.mp3"}, {"a_.mp3", "0.mp3"}, {}, {0}, {{"a.mp3", "a.mp3"}}},
        {"no mp3 files", {"notes.txt"}, {}, {}, {}, {{"notes.txt", "notes.txt"}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        Fill(dir, c.files);
        for (const auto& folder : c.folders)
            MakeFolder(dir / folder);
#ifdef _WIN32
        if (c.held)
            continue; // the holder is a Linux process
#else
        std::optional<FileHolder> holder;
        if (c.held)
            holder.emplace(dir / *c.held);
#endif
        const auto before = Files(dir.Path());

        SeedRandom(c.v.size() < 2 ? 0 : SeedFor(c.v));
        TFileListBox box;
        ShuffleFolderForTests(box, dir.Path());
        if (c.v.size() < 2) {
            EXPECT_EQ(NextRandom(), 346) << "drew from the generator";
        }

        Names expected;
        for (const auto& [now, was] : c.expected)
            expected[now] = was;
        const auto after = Files(dir.Path());
        EXPECT_EQ(after, expected);
        EXPECT_EQ(Contents(after), Contents(before));
        for (const auto& folder : c.folders)
            EXPECT_EQ(test::Snapshot(dir.Path()).at(folder), "<dir>");
    }
}

TEST(FolderShuffle, FallbackAndStripExtension) {
    const std::pair<std::string, std::string> strip[] = {
        {"Song.mp3", "Song"}, {"Song.MP3", "Song"}, {"a.b.mp3", "a.b"},
        {"Song.", "Song"},    {"Track", "Track"},   {".mp3", ""},
        {"a.b\\c", "a.b\\c"}, {"a.b:c", "a.b:c"},   {"5_.mp3", "5_"},
    };
    for (const auto& [name, stripped] : strip)
        EXPECT_EQ(StripExtension(name), stripped) << name;

    // Counted in UTF-16 units, never in bytes: the cut takes whole characters.
    // clang-format off
    const std::pair<std::string, std::string> fallback[] = {
        {"Track10.mp3", "Track1.mp3"},
        {"0.mp3", ".mp3"},
        {"", ".mp3"},
        {"5__.mp3", "5_.mp3"},
        {"\xC3\xA9t\xC3\xA9_.mp3", "\xC3\xA9t\xC3\xA9.mp3"}, // a temporary name gives back the former one
        {"a\xC3\xA9.mp3", "a.mp3"},                        // a two-byte letter is one unit
        {"\xF0\x9F\x98\x80_.mp3", "\xF0\x9F\x98\x80.mp3"},   // beyond U+FFFF: two units
        {"ab\xF0\x9F\x98\x80.mp3", "ab.mp3"},              // a pair the cut would split goes whole
        {"ab\xE9.mp3", "ab.mp3"},                           // an invalid byte is one unit
        {"a\xC3.mp3", "a.mp3"},                             // so is a sequence cut short
        {"\xFF\xFE_.mp3", "\xFF\xFE.mp3"},
    };
    // clang-format on
    for (const auto& [name, expected] : fallback)
        EXPECT_EQ(FallbackName(name), expected) << name;
    EXPECT_EQ(TemporaryName("Song.MP3"), "Song_.mp3");
    EXPECT_EQ(NumberedName(10), "10.mp3");
}

#ifndef _WIN32
// A name that is taken, whatever holds it, is never replaced: the file meant
// for that number falls back to its former name. (Linux: links.)
TEST(FolderShuffle, TakenNamesAreNeverReplaced) {
    TempDir dir;
    TempDir outside;
    Fill(dir, {"a.mp3", "b.mp3", "c.mp3", "d.mp3"});
    ASSERT_EQ(symlink("nowhere", (dir / "1.mp3").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "2.mp3").c_str(), 0755), 0);
    test::WriteFile(dir / "2.mp3/inside", "inside");
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "3.mp3").c_str()), 0);
    const auto before = test::Snapshot(dir.Path());

    const std::vector<std::int32_t> v = {2, 0, 3, 1};
    SeedRandom(SeedFor(v));
    TFileListBox box;
    ShuffleFolderForTests(box, dir.Path());

    // Only number 0 was free: c.mp3, at position v[0], takes it; the others
    // fall back to their former names.
    auto expected = before;
    expected.erase("c.mp3");
    expected["0.mp3"] = "c.mp3";
    EXPECT_EQ(test::Snapshot(dir.Path()), expected);
    EXPECT_EQ(test::ReadFile(dir / "2.mp3/inside"), "inside");
}
#endif

TEST(FolderShuffle, OddNamesKeepTheirBytes) {
    struct {
        std::string name;
        bool windows; // Windows has such a name too
    } names[] = {
        {"bad\xFF\xFE.mp3", false}, // not UTF-8
        {"new\nline.mp3", false},     {"quote\"'.mp3", false},
        {"back\\slash.mp3", false},   {"co:lon.mp3", false},
        {"tab\t.mp3", false},         {"latin\xE9.mp3", false},
        {"latin \xC3\xA9.mp3", true}, {"emoji\xF0\x9F\x98\x80.MP3", true},
        {" space .mp3", true},        {"quote'.mp3", true},
    };
    std::vector<std::string> odd;
    for (const auto& n : names) {
#ifdef _WIN32
        if (!n.windows)
            continue;
#endif
        odd.push_back(n.name);
    }
    // Together: every file gets a number and keeps its bytes.
    {
        TempDir dir;
        Fill(dir, odd);
        const auto before = Files(dir.Path());
        SeedRandom(99);
        TFileListBox box;
        ShuffleFolderForTests(box, dir.Path());
        const auto after = Files(dir.Path());
        EXPECT_EQ(Contents(after), Contents(before));
        for (std::size_t j = 0; j < odd.size(); ++j)
            EXPECT_EQ(after.count(NumberedName(static_cast<int>(j))), 1u) << j;
    }
    // Alone beside a folder called 0.mp3: the temporary name and the
    // fallback bring back the former name byte for byte (".mp3" in lower case).
    for (const auto& name : odd) {
        TempDir dir;
        Fill(dir, {name});
        MakeFolder(dir / "0.mp3");
        TFileListBox box;
        ShuffleFolderForTests(box, dir.Path());
        const std::string restored = name.substr(0, name.size() - 4) + ".mp3";
        EXPECT_EQ(Files(dir.Path()), (Names{{restored, name}})) << name;
    }
}

#ifndef _WIN32
// Linux: links, and names that begin with "." are hidden.
TEST(FolderShuffle, OnlyMp3FilesAndLinksToThemMove) {
    TempDir dir;
    TempDir outside;
    outside.Write("target.bin", "target");
    Fill(dir, {"a.mp3", ".hidden.mp3", "notes.txt", "song.mp3.bak"});
    ASSERT_EQ(mkdir((dir / "sub.mp3").c_str(), 0755), 0);
    test::WriteFile(dir / "sub.mp3/inner.mp3", "inner");
    ASSERT_EQ(symlink((outside / "target.bin").c_str(), (dir / "link.mp3").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling.mp3").c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "dirlink.mp3").c_str()), 0);
    const auto before = test::Snapshot(dir.Path());

    SeedRandom(SeedFor({1, 0})); // listing: a.mp3, link.mp3
    TFileListBox box;
    ShuffleFolderForTests(box, dir.Path());

    auto expected = before;
    expected.erase("a.mp3");
    expected.erase("link.mp3");
    expected["1.mp3"] = "a.mp3";
    expected["0.mp3"] = "-> " + outside / "target.bin";
    EXPECT_EQ(test::Snapshot(dir.Path()), expected);
    EXPECT_EQ(test::ReadFile(outside / "target.bin"), "target");
    EXPECT_EQ(test::ReadFile(dir / "sub.mp3/inner.mp3"), "inner");
}
#endif

TEST(FolderShuffle, FolderThatCannotBeListedRaisesBeforeAnyRename) {
    TempDir dir;
    Fill(dir, {"song.mp3", "other.mp3"});
    const auto before = test::Snapshot(dir.Path());
    const std::string cwd = Cwd();
    for (const std::string& entry : {std::string(), dir / "missing", dir / "song.mp3"}) {
        SeedRandom(0);
        TFileListBox box;
        EXPECT_THROW(ShuffleFolderForTests(box, entry), EInOutError) << entry;
        EXPECT_EQ(NextRandom(), 346) << "drew from the generator";
    }
    EXPECT_EQ(test::Snapshot(dir.Path()), before);
    EXPECT_EQ(Cwd(), cwd);
}

// Another program removes a file between the two listings: the step ends
// with the index error where it reaches past the shorter listing, and the
// next step numbers what is left.
TEST(FolderShuffle, FileVanishingBetweenTheListings) {
    TempDir dir;
    Fill(dir, {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"});
    SeedRandom(5);
    TFileListBox box;
    EXPECT_THROW(ShuffleFolderForTests(box, dir.Path(), [&] { Remove(dir / "c_.mp3"); }),
                 EStringListError);
    auto after = Files(dir.Path());
    EXPECT_EQ(Contents(after), (std::vector<std::string>{"a.mp3", "b.mp3", "d.mp3", "e.mp3"}));
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(IsNumbered(name) || name == bytes.substr(0, 1) + "_.mp3") << name;

    ShuffleFolderForTests(box, dir.Path());
    after = Files(dir.Path());
    EXPECT_EQ(Contents(after), (std::vector<std::string>{"a.mp3", "b.mp3", "d.mp3", "e.mp3"}));
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(after.count(NumberedName(j)), 1u) << j;
}

// Files that appear between the listings: positions from n on are not
// visited, whatever stands there.
TEST(FolderShuffle, FilesAppearingBetweenTheListings) {
    struct Case {
        const char* added;
        Names expected;
    };
    // v = [1, 2, 0] over a, b, c.
    const Case cases[] = {
        {"zz.mp3",
         {{"0.mp3", "b.mp3"}, {"1.mp3", "c.mp3"}, {"2.mp3", "a.mp3"}, {"zz.mp3", "zz.mp3"}}},
        // Sorting first, it shifts the others: c_.mp3 is past the end.
        {"0new.mp3",
         {{"0.mp3", "a.mp3"}, {"1.mp3", "b.mp3"}, {"2.mp3", "0new.mp3"}, {"c_.mp3", "c.mp3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        TempDir dir;
        Fill(dir, {"a.mp3", "b.mp3", "c.mp3"});
        SeedRandom(SeedFor({1, 2, 0}));
        TFileListBox box;
        ShuffleFolderForTests(box, dir.Path(), [&] { dir.Write(c.added, c.added); });
        EXPECT_EQ(Files(dir.Path()), c.expected);
    }
}

#ifndef _WIN32
// Linux: modes.
TEST(FolderShuffle, ReadOnlyFilesAreRenamed) {
    TempDir dir;
    Fill(dir, {"a.mp3", "b.mp3"});
    ASSERT_EQ(chmod((dir / "a.mp3").c_str(), 0444), 0);
    ASSERT_EQ(chmod((dir / "b.mp3").c_str(), 0000), 0);
    SeedRandom(SeedFor({0, 1}));
    TFileListBox box;
    ShuffleFolderForTests(box, dir.Path());
    EXPECT_EQ(Files(dir.Path()), (Names{{"0.mp3", "a.mp3"}, {"1.mp3", "b.mp3"}}));
    struct stat st {};
    ASSERT_EQ(stat((dir / "0.mp3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(stat((dir / "1.mp3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
}

// Thousands of files: file j.mp3 is the one at position v[j] of the listing,
// the folder is let go of at the end, and the current directory stays.
#endif

TEST(FolderShuffle, ThousandsOfFilesFollowThePermutation) {
    constexpr int n = 3000;
    TempDir dir;
    for (int k = 0; k < n; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "track%04d.mp3", k);
        dir.Write(name, name);
    }
    const std::string cwd = Cwd();
    SeedRandom(4242);
    const auto v = ShuffleIndices(n);
    SeedRandom(4242);
    TFileListBox box;
    ShuffleFolderForTests(box, dir.Path());

    const auto after = Files(dir.Path());
    ASSERT_EQ(after.size(), static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        char was[32];
        std::snprintf(was, sizeof was, "track%04d.mp3", v[static_cast<std::size_t>(j)]);
        ASSERT_EQ(after.at(NumberedName(j)), was) << j;
    }
    EXPECT_FALSE(box.Folder().IsOpen());
    EXPECT_EQ(Cwd(), cwd);
}

#ifndef _WIN32
// Linux: symbolic and hard links.
// A link to a file of the same folder is that track a second time: it is
// left out of the rotation and keeps its name and its text. A link to a
// number leads to a track after every step; a link to a named track leads
// nowhere until the names come back. Every number is a track.
TEST(FolderShuffle, ALinkToASiblingIsLeftOutOfTheRotation) {
    for (const bool numbered : {true, false}) {
        TempDir dir;
        std::vector<std::string> names;
        for (int k = 0; k < 5; ++k) {
            names.push_back(numbered ? NumberedName(k) : "Track 000" + std::to_string(k) + ".mp3");
            dir.Write(names.back(), "track" + std::to_string(k));
        }
        const std::string& first = names[0];
        const std::string& third = names[3];
        for (const std::string& target : {first, "./" + first, third, dir / first}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(symlink(target.c_str(), (dir / "menu.mp3").c_str()), 0);
            const auto contents = Contents(Files(dir.Path()));
            TFileListBox box;
            for (std::uint32_t seed = 0; seed < 20; ++seed) {
                SeedRandom(seed);
                ASSERT_NO_THROW(ShuffleFolderForTests(box, dir.Path())) << "step " << seed;
                const Names entries = test::Snapshot(dir.Path());
                ASSERT_EQ(entries.size(), 6u) << "step " << seed;
                EXPECT_EQ(entries.at("menu.mp3"), "-> " + target);
                for (int j = 0; j < 5; ++j)
                    EXPECT_EQ(entries.at(NumberedName(j)).rfind("track", 0), 0u) << j;
                EXPECT_EQ(test::Exists(dir / "menu.mp3"), numbered) << "step " << seed;
            }
            ASSERT_EQ(Contents(Files(dir.Path())), contents);
            ASSERT_EQ(unlink((dir / "menu.mp3").c_str()), 0);
        }
    }
}

// Another program removing a link between the listings is a real change:
// the step ends in the index error, as for any file that goes.
TEST(FolderShuffle, ALinkRemovedBetweenTheListingsIsAnIndexError) {
    TempDir dir, outside;
    Fill(dir, {"a.mp3", "b.mp3"});
    outside.Write("x.mp3", "x.mp3");
    ASSERT_EQ(symlink((outside / "x.mp3").c_str(), (dir / "c.mp3").c_str()), 0);
    SeedRandom(3);
    TFileListBox box;
    EXPECT_THROW(ShuffleFolderForTests(box, dir.Path(), [&] { Remove(dir / "c_.mp3"); }),
                 EStringListError);
    EXPECT_EQ(Contents(Files(dir.Path())), (std::vector<std::string>{"a.mp3", "b.mp3"}));
}

// One file under two names. A rename done by a link and an unlink that was
// cut short leaves that, and the next step finishes it, but only where the
// cut-short step wrote the rename down before linking: every other second
// name is the user's (a hard link made before or during a run), and stays.
TEST(FolderShuffle, OnlyASecondNameOfACutShortRenameIsRemoved) {
    struct Case {
        const char* label;
        std::vector<std::string> names; // names of one file, "song" inside
        std::vector<TLinkMove> planned; // by the step that was cut short
        TLinkMove underWay;             // the link it wrote down as under way
        std::size_t namesAfter;
    };
    const Case cases[] = {
        {"cut short in pass 1",
         {"Song.mp3", "Song_.mp3"},
         {{0, "Song.mp3", "Song_.mp3"}},
         {0, "Song.mp3", "Song_.mp3"},
         1},
        {"cut short in pass 2",
         {"Song_.mp3", "3.mp3"},
         {{0, "Song_.mp3", "3.mp3"}},
         {0, "Song_.mp3", "3.mp3"},
         1},
        {"written, the other way round",
         {"Song.mp3", "Song_.mp3"},
         {},
         {0, "Song_.mp3", "Song.mp3"},
         1},
        {"the user's hard link", {"Song.mp3", "Tune.mp3"}, {}, {}, 2},
        {"a link made during a run", {"12.mp3", "HL.mp3"}, {}, {}, 2},
        {"a user's name like ours", {"Mine_.mp3", "Backup.mp3"}, {}, {}, 2},
        {"two of our names, nothing written", {"3.mp3", "7.mp3"}, {}, {}, 2},
        {"a move onto its own name", {"3.mp3", "Tune.mp3"}, {}, {0, "3.mp3", "3.mp3"}, 2},
        {"a rename written for other names",
         {"Song.mp3", "Song_.mp3"},
         {},
         {0, "Tune.mp3", "Tune_.mp3"},
         2},
        // Pass 2 plans every file's fallback ("0_.mp3" -> "0.mp3"). The
        // user's other name of the file became "0.mp3" in that pass, and the
        // kill came as the next link was about to be made: planned, never
        // under way, so both names are the user's.
        {"a planned fallback onto the user's other name",
         {"0_.mp3", "0.mp3"},
         {{0, "0_.mp3", "5.mp3"}, {0, "0_.mp3", "0.mp3"}},
         {0, "0_.mp3", "5.mp3"},
         2},
        {"planned only", {"Song.mp3", "Song_.mp3"}, {{0, "Song.mp3", "Song_.mp3"}}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        Fill(dir, {"other1.mp3", "other2.mp3"});
        dir.Write(c.names[0], "song");
        for (std::size_t i = 1; i < c.names.size(); ++i)
            ASSERT_EQ(link((dir / c.names[0]).c_str(), (dir / c.names[i]).c_str()), 0);
        TFormerNames names;
        if (!c.planned.empty() || !c.underWay.From.empty()) {
            TFolder folder;
            ASSERT_FALSE(folder.Open(dir.Path()));
            std::vector<TLinkMove> planned = c.planned;
            struct stat st {};
            ASSERT_EQ(stat((dir / c.names[0]).c_str(), &st), 0);
            for (TLinkMove& m : planned)
                m.Inode = st.st_ino;
            names.BeforeLinking(folder, planned);
            if (!c.underWay.From.empty())
                names.LinkUnderWay(folder, c.underWay.From, c.underWay.To);
        }
        SeedRandom(11);
        TFileListBox box;
        ShuffleFolder(box, dir.Path(), names);

        const Names after = Files(dir.Path());
        const std::size_t n = 2 + c.namesAfter;
        ASSERT_EQ(after.size(), n);
        for (std::size_t j = 0; j < n; ++j)
            EXPECT_EQ(after.count(NumberedName(static_cast<int>(j))), 1u) << j;
        const auto contents = Contents(after);
        EXPECT_EQ(std::count(contents.begin(), contents.end(), "song"),
                  static_cast<long>(c.namesAfter));
        struct stat st {};
        for (const auto& [name, bytes] : after)
            if (bytes == "song") {
                ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
                EXPECT_EQ(st.st_nlink, c.namesAfter);
            }
    }
    EXPECT_TRUE(IsProgramName("0.mp3"));
    EXPECT_TRUE(IsProgramName("4294967295.mp3"));
    EXPECT_TRUE(IsProgramName("a_.mp3"));
    EXPECT_TRUE(IsProgramName("_.mp3"));
    for (const char* name : {"03.mp3", "3.MP3", "-3.mp3", "3.mp4", "Song.mp3", ".mp3", "1x.mp3"})
        EXPECT_FALSE(IsProgramName(name)) << name;
}

#endif

// Another process stepping the folder holds its lock: the folder is left for
// this tick, without an error and without a draw, and taken the next time.
TEST(FolderShuffle, AFolderAnotherProcessIsSteppingIsLeftAlone) {
    TempDir dir;
    Fill(dir, {"a.mp3", "b.mp3", "c.mp3"});
    const auto before = test::Snapshot(dir.Path());
    TFileListBox box;
    {
        // The folder open and locked elsewhere, as another process has it.
        TFolder other;
        ASSERT_FALSE(other.Open(dir.Path()));
        const TFolderLock stepping(other);
        SeedRandom(0);
        EXPECT_EQ(ShuffleFolderForTests(box, dir.Path()), TFolderStep::Busy);
        EXPECT_EQ(NextRandom(), 346) << "drew from the generator";
        EXPECT_EQ(test::Snapshot(dir.Path()), before);
        EXPECT_FALSE(box.Folder().IsOpen());
    }
    EXPECT_EQ(ShuffleFolderForTests(box, dir.Path()), TFolderStep::Done);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(test::Snapshot(dir.Path()).count(NumberedName(j)), 1u) << j;
}

// Pass 1 takes the numbered files last, so that each number is free only
// briefly; the folder must end exactly as with the drawn order, the draws
// the same. Each case is stepped from many seeds, fresh and then numbered,
// beside a copy stepped in the drawn order. The names that meet (a leftover
// temporary name beside its own, one name in two cases) are where the order
// would decide which file moves.
TEST(FolderShuffle, NumbersLastEndsAsTheDrawnOrder) {
    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::vector<std::string> held; // by another process (Linux)
        const char* mask = nullptr;    // an entry of another kind
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"fresh", {"Song A.mp3", "b.mp3", "C.MP3", "d.mp3", "e e.mp3", "f.mp3", "g.mp3"}, {}},
        {"numbered and named", {"0.mp3", "1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3", "Song.mp3",
                                "12.mp3", "007.mp3", "8.MP3"}, {}},
        {"a leftover beside its number", {"0.mp3", "1.mp3", "2.mp3", "3.mp3", "0_.mp3",
                                          "Song.mp3", "Song_.mp3"}, {}},
        {"a leftover in another case", {"0.mp3", "1.mp3", "2.mp3", "1_.MP3", "x.mp3"}, {}},
        {"a leftover of a leftover", {"0.mp3", "1.mp3", "0_.mp3", "0__.mp3", "a.mp3"}, {}},
        {"ogg", {"0.ogg", "1.ogg", "2.ogg", "0_.ogg", "x.ogg", "0.mp3", "1_.mp3"}, {}, "*.ogg"},
        {"ogg without leftovers", {"0.ogg", "1.ogg", "2.ogg", "3.ogg", "x.ogg", "0_.mp3"}, {},
         "*.ogg"},
#ifndef _WIN32
        {"one name in two cases", {"0.mp3", "1.mp3", "1.MP3", "2.mp3", "a.mp3"}, {}},
        {"held numbers", {"0.mp3", "1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3", "Song.mp3"},
         {"0.mp3", "3.mp3"}},
        {"held beside a leftover", {"0.mp3", "1.mp3", "2.mp3", "2_.mp3", "Song.mp3"}, {"1.mp3"}},
        {"held under its own name", {"0.mp3", "1.mp3", "2.mp3", "Song.mp3", "Tune.mp3"},
         {"Song.mp3", "Tune.mp3"}},
#endif
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (std::uint32_t seed = 0; seed < 16; ++seed) {
            SCOPED_TRACE(seed);
            TempDir drawn, numbersLast;
            Fill(drawn, c.files);
            Fill(numbersLast, c.files);
#ifndef _WIN32
            std::vector<std::unique_ptr<FileHolder>> holders;
            for (const auto& name : c.held) {
                holders.push_back(std::make_unique<FileHolder>(drawn / name));
                holders.push_back(std::make_unique<FileHolder>(numbersLast / name));
            }
#endif
            const auto entry = [&c](const TempDir& dir) {
                return c.mask ? dir / c.mask : dir.Path();
            };
            // A fresh folder, then the same one numbered by the steps before.
            for (std::uint32_t step = 0; step < 3; ++step) {
                TFileListBox box;
                std::vector<std::string> heldDrawn, heldLast;
                SeedRandom(seed * 7919 + step);
                ShuffleFolderForTests(box, entry(drawn), {}, &heldDrawn, TFirstPassOrder::Drawn);
                const int nextDrawn = NextRandom();
                SeedRandom(seed * 7919 + step);
                ShuffleFolderForTests(box, entry(numbersLast), {}, &heldLast);
                ASSERT_EQ(NextRandom(), nextDrawn) << "step " << step;
                ASSERT_EQ(Files(numbersLast.Path()), Files(drawn.Path())) << "step " << step;
                ASSERT_EQ(heldLast, heldDrawn) << "step " << step;
            }
        }
    }
}

#ifndef _WIN32
// Linux: the renames of pass 1 as the folder tells them (inotify). The files
// that bear a number go last, the highest first, so 0.mp3 goes right before
// the second listing and pass 2 gives it back first; the others keep the
// drawn order.
TEST(FolderShuffle, PassOneMovesZeroMp3Last) {
    TempDir dir;
    std::vector<std::string> names = {"Song a.mp3", "Song b.mp3", "20.mp3", "007.mp3"};
    for (int k = 0; k < 12; ++k)
        names.push_back(NumberedName(k));
    Fill(dir, names);
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    ASSERT_GE(inotify_add_watch(events, dir.Path().c_str(), IN_MOVED_FROM), 0);
    std::vector<std::string> moved;
    const auto readMoves = [&] {
        alignas(inotify_event) char buffer[65536];
        ssize_t got = 0;
        while ((got = read(events, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                moved.emplace_back(e->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
    };
    TFileListBox box;
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        SCOPED_TRACE(seed);
        box.ApplyFilePath(dir.Path());
        box.Update();
        const std::vector<std::string> listed = test::Listed(box);
        const auto n = static_cast<int>(listed.size());
        SeedRandom(seed);
        const std::vector<std::int32_t> v = ShuffleIndices(n);
        // The numbered names the folder holds, highest first, after the rest
        // in the drawn order.
        std::vector<std::string> expected, numbers;
        for (const std::int32_t k : v) {
            const std::string& name = listed[static_cast<std::size_t>(k)];
            const bool number =
                IsNumbered(name) && (name.front() != '0' || name == "0.mp3") && std::stoi(name) < n;
            (number ? numbers : expected).push_back(name);
        }
        std::sort(numbers.begin(), numbers.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) > std::stoi(b);
        });
        ASSERT_FALSE(numbers.empty());
        expected.insert(expected.end(), numbers.begin(), numbers.end());

        moved.clear();
        std::vector<std::string> firstPass;
        SeedRandom(seed);
        ShuffleFolderForTests(box, dir.Path(), [&] {
            readMoves();
            firstPass = moved;
        });
        EXPECT_EQ(firstPass, expected);
        EXPECT_EQ(firstPass.back(), "0.mp3");
        readMoves(); // pass 2's
    }
    close(events);
}
#endif
