// "Launch MUGEN" through the window's rules, the same on either system, with
// a real game standing in that looks at sound/0.mp3 the moment it starts:
// every folder, numbered or not, is drawn at the press, before that look, as
// a tick would draw it, so the first fight never replays the last session's
// track; a game that can't be started renames nothing. The controls are a
// small fake, so no tick comes unless the test calls one.
#include "commands/form_commands.h"
#include "core_support.h"
#include "form_controls_support.h"
#include "match_log.h"
#include "platform/errors.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"
#include "shuffle/test_seams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Folder = std::map<std::string, std::string>;

namespace {
Folder Tracks(const std::vector<std::string>& names, const std::string& tag) {
    Folder tracks;
    for (const std::string& name : names)
        tracks[name] = tag + " " + name;
    return tracks;
}

const std::vector<std::string> kFresh = {"Opening.mp3", "Boss Theme.MP3", "Ending.mp3",
                                         "Credits.mp3"};
const std::vector<std::string> kNumbered = {"0.mp3", "1.mp3", "2.mp3", "3.mp3"};

std::set<std::string> Names(const Folder& folder) {
    std::set<std::string> names;
    for (const auto& entry : folder)
        names.insert(entry.first);
    return names;
}

// A game folder with a copy of the stand-in game; its music folder "sound"
// is the one the game looks at. The game is stopped, and waited for, before
// the folder goes.
class FirstFight : public ::testing::Test {
  protected:
    FirstFight() {
        const fs::path program = VINTOREL_WATCH_GAME;
        game = root / ("game" + program.extension().string());
        fs::copy_file(program, test::NativePath(game));
        controls.game = game;
    }
    void TearDown() override { EndGame(); }

    // "Launch MUGEN".
    void Press() {
        pressed = true;
        commands.Launch();
    }
    // Stops the game, once it has started, and clears its notes for the next.
    void EndGame() {
        if (!std::exchange(pressed, false))
            return;
        EXPECT_TRUE(test::PollFor([&] { return test::Exists(root / "started"); }, 60s));
        test::WriteFile(root / "stop", "");
        EXPECT_TRUE(test::PollFor([&] { return test::Exists(root / "ended"); }, 60s));
        EXPECT_TRUE(test::PollFor([&] { return commands.GameWatch().MugenExited.load(); }, 60s));
        for (const char* note : {"started", "ended", "stop"})
            fs::remove(test::NativePath(root / note));
    }

    // A folder under the game's with the given files.
    std::string MakeFolder(const std::string& name, const Folder& files) {
        const std::string dir = root / name;
        fs::create_directory(test::NativePath(dir));
        for (const auto& [file, bytes] : files)
            test::WriteFile(dir + test::kSeparator + file, bytes);
        return dir;
    }
    // What the game read from sound/0.mp3 as it started.
    std::string FirstLook() {
        // The game may still be writing its note (under Wine, with the file
        // not yet shared for reading): read until it is whole.
        const std::string lead = "started\ntrack=";
        std::string text;
        const bool whole = test::PollFor(
            [&] {
                try {
                    text = test::ReadFile(root / "started");
                } catch (const std::exception&) {
                    return false;
                }
                return text.rfind(lead, 0) == 0 && text.back() == '\n';
            },
            60s);
        if (!whole)
            return "unreadable: " + text;
        return text.substr(lead.size(), text.find('\n', lead.size()) - lead.size());
    }

    test::TempDir root;
    bool pressed = false;
    std::string game;
    test::FakeControls controls;
    TFormCommands commands{controls, TSettingsPlace::TStartDirectory, {}};
};
} // namespace

TEST_F(FirstFight, EveryFolderIsDrawnBeforeTheGameLooks) {
    const Folder fresh = Tracks(kFresh, "fresh");
    const Folder numbered = Tracks(kNumbered, "numbered");
    const std::string sound = MakeFolder("sound", fresh);
    const std::string other = MakeFolder("numbered", numbered);
    // Only tracks the program gave no number yet: nothing at 0.mp3.
    const Folder partly = {{"1.mp3", "partly 1"}, {"Intro_.mp3", "partly intro"}};
    const std::string half = MakeFolder("partly", partly);
    const std::string empty = MakeFolder("empty", {{"notes.txt", "no music"}});
    controls.folders = {sound, other, half, empty};

    Press();
    EXPECT_TRUE(controls.timerEnabled);
    EXPECT_EQ(controls.timerInterval, 90000u);
    EXPECT_FALSE(commands.GameWatch().MugenExited.load());

    std::set<std::string> freshBytes;
    for (const auto& entry : fresh)
        freshBytes.insert(entry.second);
    const std::string looked = FirstLook();
    EXPECT_TRUE(freshBytes.count(looked)) << looked;
    const Folder now = test::Snapshot(sound);
    EXPECT_EQ(Names(now), std::set<std::string>(kNumbered.begin(), kNumbered.end()));
    EXPECT_EQ(test::Contents(now), test::Contents(fresh));
    const Folder drawn = test::Snapshot(other);
    EXPECT_EQ(Names(drawn), std::set<std::string>(kNumbered.begin(), kNumbered.end()));
    EXPECT_EQ(test::Contents(drawn), test::Contents(numbered));
    EXPECT_EQ(Names(test::Snapshot(half)), (std::set<std::string>{"0.mp3", "1.mp3"}));
    EXPECT_EQ(test::Snapshot(empty), (Folder{{"notes.txt", "no music"}}));

    // The same record as a tick's (the default one): every former name comes back.
    TFormerNames record;
    const TRestoreReport report = RestoreFormerNames(sound, record);
    EXPECT_TRUE(report.Problem.empty()) << report.Problem;
    EXPECT_EQ(test::Snapshot(sound), fresh);
}

// The press draws from the one generator exactly as a tick's step would:
// after a seed, a launch and a tick give what two steps give.
TEST_F(FirstFight, ThePressDrawsAsATickWould) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{"numbered", kNumbered}, Case{"fresh", kFresh}}) {
        SCOPED_TRACE(c.what);
        const Folder files = Tracks(c.names, c.what);
        const std::string dir = MakeFolder(std::string(c.what) + " launched", files);
        const std::string control = MakeFolder(std::string(c.what) + " control", files);
        controls.folders = {dir};

        SeedRandom(20261219);
        Press();
        // Once the game runs: a step beside a spawn under way finds its files
        // open in the new process for a moment, and takes them for held.
        FirstLook();
        commands.Tick();
        const Folder launched = test::Snapshot(dir);

        SeedRandom(20261219);
        TFileListBox listing;
        for (int i = 0; i < 2; ++i)
            ShuffleFolderForTests(listing, control);
        EXPECT_EQ(launched, test::Snapshot(control));
        EXPECT_EQ(test::Contents(launched), test::Contents(files));
        EndGame();
    }
}

// A folder that can't be listed is left at the press as in a tick: the
// others are drawn, the error is raised for the window to show, once; the
// game starts all the same.
TEST_F(FirstFight, AFolderThatCannotBeListedIsLeftAndTheOthersAreDrawnAndTheGameStillStarts) {
    const Folder a = Tracks(kFresh, "a");
    const Folder c = Tracks(kFresh, "c");
    const std::string sound = MakeFolder("sound", a);
    const std::string missing = root / "missing";
    const std::string after = MakeFolder("after", c);
    controls.folders = {sound, missing, after};

    try {
        Press();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(controls.timerEnabled);
    EXPECT_NE(FirstLook(), "<none>");
    EXPECT_FALSE(commands.GameWatch().MugenExited.load());
    EXPECT_EQ(Names(test::Snapshot(sound)),
              std::set<std::string>(kNumbered.begin(), kNumbered.end()));
    const Folder drawn = test::Snapshot(after);
    EXPECT_EQ(Names(drawn), std::set<std::string>(kNumbered.begin(), kNumbered.end()));
    EXPECT_EQ(test::Contents(drawn), test::Contents(c));
    EXPECT_NO_THROW(commands.Tick()) << "told once, at the press";
}

// A game path that names nothing the system can start: nothing is renamed,
// and the watch ends at once, so the first tick stops the timer.
TEST_F(FirstFight, AGameThatCantBeStartedRenamesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "the shell says why in a box of its own, which waits for a click";
#endif
    const Folder files = Tracks(kFresh, "a");
    const std::string sound = MakeFolder("sound", files);
    const std::string numbered = MakeFolder("numbered", Tracks(kNumbered, "b"));
    const Folder before = test::Snapshot(numbered);
    controls.folders = {sound, numbered};
    for (const std::string& path : {root / "missing.exe", std::string()}) {
        SCOPED_TRACE(path);
        controls.game = path;
        commands.Launch();
        EXPECT_TRUE(controls.timerEnabled);
        EXPECT_TRUE(test::PollFor([&] { return commands.GameWatch().MugenExited.load(); }, 60s));
        EXPECT_EQ(test::Snapshot(sound), files);
        EXPECT_EQ(test::Snapshot(numbered), before);
    }
}

// Matches back to back, as the engine plays them: it holds the stage's
// 0.mp3 for a whole match, lets go as the match ends and opens it again for
// the next. No tick comes; the moment the game lets go, the folder is drawn
// anew, so each match plays the track that 0.mp3 was given after the last
// match closed it.
TEST_F(FirstFight, EachMatchPlaysATrackDrawnAfterTheLastOneClosed) {
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i)
        names.push_back("Track " + std::to_string(i) + ".mp3");
    const Folder files = Tracks(names, "m");
    const std::string sound = MakeFolder("sound", files);
    controls.folders = {sound};
    constexpr int matches = 4;
    test::WriteFile(root / "matches", std::to_string(matches) + " 1500 0 next\n");
    const auto line = [&](int match) -> std::optional<std::string> {
        try {
            return test::MatchTrack(test::ReadFile(root / "matches.log"), match);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    const auto closed = [&](int match) {
        try {
            return test::ReadFile(root / "closes").find("closed " + std::to_string(match) + "\n") !=
                   std::string::npos;
        } catch (const std::exception&) {
            return false;
        }
    };

    Press();
    std::optional<std::string> played;
    ASSERT_TRUE(test::PollFor([&] { return (played = line(1)).has_value(); }, 60s));
    for (int match = 1; match < matches; ++match) {
        SCOPED_TRACE(match);
        // The window calls this on every close event (Linux) or once a
        // second (Windows); here, until the folder is drawn anew.
        const Folder playing = test::Snapshot(sound);
        EXPECT_EQ(playing.at("0.mp3"), *played);
        ASSERT_TRUE(test::PollFor(
            [&] {
                commands.Released();
                return closed(match) && test::Snapshot(sound) != playing;
            },
            60s));
        const Folder next = test::Snapshot(sound);
        EXPECT_EQ(Names(next), Names(playing));
        EXPECT_EQ(test::Contents(next), test::Contents(files));
        test::WriteFile(root / "next", "");
        ASSERT_TRUE(test::PollFor([&] { return (played = line(match + 1)).has_value(); }, 60s));
        EXPECT_EQ(*played, next.at("0.mp3"));
    }
}
