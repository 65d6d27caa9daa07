// The real program under Xvfb: "Launch MUGEN" with a script as the game,
// two folders and an interval of 1 s from "Setting.dat"; and what the record
// of former names has to say, on standard error.
#include "e2e_support.h"
#include "file_holder_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Folder = std::map<std::string, std::string>;

using test::Contents;
using test::Exists;
using test::PollFor;
using test::Quoted;

namespace {
// Between two ticks every file of the free folder is called 0.mp3 ... (n-1).mp3.
bool Numbered(const Folder& folder) {
    std::size_t i = 0;
    std::set<std::string> expected;
    for (; i < folder.size(); ++i)
        expected.insert(std::to_string(i) + ".mp3");
    return std::all_of(folder.begin(), folder.end(),
                       [&](const auto& entry) { return expected.count(entry.first) == 1; });
}

} // namespace

TEST(EndToEnd, LaunchShufflesWhileTheGameRunsAndStopsAfterItEnds) {
    test::TempDir start;
    const std::string freeDir = start / "Music A";
    const std::string held = start / "Music B";
    fs::create_directories(freeDir);
    fs::create_directories(held);
    for (int i = 0; i < 6; ++i)
        test::WriteFile(freeDir + "/track " + std::to_string(i) + ".mp3",
                        "free track " + std::to_string(i));
    test::WriteFile(held + "/playing.mp3", "the track the game plays");
    test::WriteFile(held + "/other 1.mp3", "other one");
    test::WriteFile(held + "/other 2.mp3", "other two");
    const Folder freeBefore = test::Snapshot(freeDir);
    const Folder heldBefore = test::Snapshot(held);

    // The game holds one track open for as long as it runs, and reports its
    // pid so that its end can be seen.
    const std::string game = start / "game.sh";
    const std::string stop = start / "stop";
    test::WriteScript(game, test::WaitingScript("exec 3< " + Quoted(held + "/playing.mp3") +
                                                    "\necho $$ > " + Quoted(start / "pid.tmp") +
                                                    "\nmv " + Quoted(start / "pid.tmp") + " " +
                                                    Quoted(start / "pid") + "\n",
                                                stop, "", 120));
    const test::StopFileAtEnd stopGame{stop};

    e2e::StartedApp app(start.Path(),
                        "\xEF\xBB\xBF" + game + "\r\n1\r\n" + freeDir + "\r\n" + held + "\r\n");
    ASSERT_TRUE(app.Window()) << app.Output().toStdString();
    // The first tick comes 1 s after the press, perhaps before the game has
    // got to open its track: until the game holds it, another process does.
    test::FileHolder untilTheGameHoldsIt(held + "/playing.mp3");
    // "Launch MUGEN" sits at (368, 324), 105 x 25.
    app.Click(368 + 52, 324 + 12);
    ASSERT_TRUE(PollFor([&] { return Exists(start / "pid"); }, 30s)) << app.Output().toStdString();
    // The game writes its pid once it holds the track; from now on only the
    // game keeps it.
    untilTheGameHoldsIt.Release();
    const std::string proc = "/proc/" + std::to_string(std::stol(test::ReadFile(start / "pid")));

    // While the game runs, the free folder is renumbered at each tick; the
    // held track keeps its name and bytes; nothing is lost anywhere.
    std::set<Folder> arrangements;
    const bool shuffled = PollFor(
        [&] {
            EXPECT_EQ(test::ReadFile(held + "/playing.mp3"), "the track the game plays");
            const Folder now = test::Snapshot(freeDir);
            if (Numbered(now) && now.size() == freeBefore.size()) {
                EXPECT_EQ(Contents(now), Contents(freeBefore));
                arrangements.insert(now);
            }
            return arrangements.size() >= 4;
        },
        60s);
    EXPECT_TRUE(shuffled) << arrangements.size() << " arrangements seen";
    const Folder heldWhile = test::Snapshot(held);
    EXPECT_EQ(heldWhile.at("playing.mp3"), "the track the game plays");
    EXPECT_EQ(Contents(heldWhile), Contents(heldBefore));
    EXPECT_TRUE(Exists(proc));

    // The game ends: its process is reaped by the watch. A tick already under
    // way may finish; after that, nothing is renamed any more.
    test::WriteFile(stop, "");
    ASSERT_TRUE(PollFor([&] { return !Exists(proc); }, 30s));
    std::this_thread::sleep_for(2s);
    Folder settled;
    ASSERT_TRUE(PollFor([&] { return Numbered(settled = test::Snapshot(freeDir)); }, 10s));
    const auto quietUntil = std::chrono::steady_clock::now() + 3500ms;
    while (std::chrono::steady_clock::now() < quietUntil) {
        ASSERT_EQ(test::Snapshot(freeDir), settled) << "a folder was renamed after the game ended";
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(Contents(test::Snapshot(freeDir)), Contents(freeBefore));
    EXPECT_EQ(Contents(test::Snapshot(held)), Contents(heldBefore));

    // The program is still up and closes normally.
    ASSERT_TRUE(app.Program().Running());
    EXPECT_TRUE(app.CloseExitsWithZero());
}

// A folder met for the first time with numbers alone: the window can't ask
// in the middle of the ticks, so it says so once on standard error.
TEST(EndToEnd, TheRecordsNoticeGoesToStandardErrorOnce) {
    test::TempDir start;
    const std::string music = start / "Numbers";
    fs::create_directories(music);
    for (int i = 0; i < 3; ++i)
        test::WriteFile(music + "/" + std::to_string(i) + ".mp3", "track " + std::to_string(i));
    // A record of its own: a folder of an earlier test may have had this
    // one's number.
    const std::string state = start / "state";
    fs::create_directories(state);
    fs::permissions(state, fs::perms::owner_all, fs::perm_options::replace);

    const std::string game = start / "game.sh";
    const std::string stop = start / "stop";
    test::WriteScript(game, test::WaitingScript("", stop, "", 120));
    const test::StopFileAtEnd stopGame{stop};
    e2e::StartedApp app(start.Path(), game + "\r\n1\r\n" + music + "\r\n",
                        {QString::fromStdString("XDG_STATE_HOME=" + state)});
    ASSERT_TRUE(app.Window()) << app.Output().toStdString();
    app.Click(368 + 52, 324 + 12);
    // The first tick records the folder; a few more follow.
    ASSERT_TRUE(PollFor(
        [&] {
            const Folder now = test::Snapshot(music);
            const auto first = now.find("0.mp3");
            return first != now.end() && first->second != "track 0";
        },
        30s));
    std::this_thread::sleep_for(3s);
    // "&Close"; the output is whole once the program has ended.
    app.Click(576 + 75 / 2, 324 + 25 / 2);
    ASSERT_TRUE(app.Program().WaitForExit());
    const std::string output = app.Output().toStdString();
    const std::string said = "vintorel: \"" + music + "\": met for the first time";
    const auto at = output.find(said);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(said, at + 1), std::string::npos) << "said again:\n" << output;
}
