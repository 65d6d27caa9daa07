// The shuffle tick on the real window with real folders, and a real child
// process standing in for the game.
#include "match_log.h"
#include "test_support.h"
#include "ui/startup.h"
#include "widgets/spin_edit.h"
#include "widgets/timer.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Folder = std::map<std::string, std::string>;

using test::Contents;
using test::Exists;
using test::Quoted;

using test::Q;

namespace {
std::set<std::string> Names(const Folder& folder) {
    std::set<std::string> names;
    for (const auto& entry : folder)
        names.insert(entry.first);
    return names;
}

std::set<std::string> Numbered(std::size_t n) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < n; ++i)
        names.insert(std::to_string(i) + ".mp3");
    return names;
}

// A folder of n mp3 files with distinct bytes, named "song 0.mp3", ... or,
// as a shuffle leaves them, "0.mp3", ...
std::string MusicFolder(const test::TempDir& root, const std::string& name, int n,
                        bool numbered = false) {
    const std::string dir = root / name;
    mkdir(dir.c_str(), 0755);
    for (int i = 0; i < n; ++i)
        test::WriteFile(dir + (numbered ? "/" : "/song ") + std::to_string(i) + ".mp3",
                        name + " song " + std::to_string(i));
    return dir;
}

class Tick : public ::testing::Test {
  protected:
    void TearDown() override {
        if (!gameStop.empty() && !Exists(gameStop))
            test::WriteFile(gameStop, "");
        if (!gameStop.empty()) {
            EXPECT_TRUE(test::WaitFor([&] { return form.GameWatch->MugenExited.load(); }));
        }
    }
    // A game that holds the given file open until told to stop; "started"
    // appears once it holds the file.
    std::string Game(const std::string& holds) {
        gameStop = root / "stop";
        const std::string script = root / "game.sh";
        test::WriteScript(script, test::WaitingScript("exec 3< " + Quoted(holds) + "\ntouch " +
                                                          Quoted(root / "started") + "\n",
                                                      gameStop));
        return script;
    }
    void AddFolder(const std::string& dir) { form.Control<"ListBox1">()->addItem(Q(dir)); }
    test::TempDir root;
    test::BoxRecorder boxes;
    std::unique_ptr<TForm1> started = StartUpForm();
    TForm1& form = *started;
    std::string gameStop;
};
} // namespace

TEST_F(Tick, EveryFolderInListOrderAndAFailingOneIsToldOnceWithTheTimerOn) {
    const std::string a = MusicFolder(root, "A", 4);
    const std::string c = MusicFolder(root, "C", 3);
    const std::string missing = root / "B";
    const Folder aBefore = test::Snapshot(a);
    const Folder cBefore = test::Snapshot(c);
    AddFolder(a);
    AddFolder(missing);
    AddFolder(c);
    form.Timer1->SetInterval(90000);
    form.Timer1->SetEnabled(true);
    form.GameWatch->MugenExited.store(false);
    const auto shownBefore = boxes.boxes.size();

    form.Timer1->OnTimer();
    ASSERT_EQ(boxes.boxes.size(), shownBefore + 1);
    EXPECT_EQ(boxes.boxes.back().kind, TBoxKind::Error);
    EXPECT_TRUE(boxes.boxes.back().text.contains(Q(missing)))
        << boxes.boxes.back().text.toStdString();
    for (const auto& [dir, before] : {std::pair{a, aBefore}, std::pair{c, cBefore}}) {
        EXPECT_EQ(Names(test::Snapshot(dir)), Numbered(before.size())) << dir;
        EXPECT_EQ(Contents(test::Snapshot(dir)), Contents(before)) << dir;
    }
    EXPECT_TRUE(form.Timer1->Enabled());

    // The next ticks step both again and show no box for the same entry.
    for (int tick = 0; tick < 3; ++tick) {
        test::WriteFile(c + "/new " + std::to_string(tick) + ".mp3", "new");
        form.Timer1->OnTimer();
        EXPECT_EQ(Names(test::Snapshot(c)), Numbered(4 + tick)) << "tick " << tick;
    }
    EXPECT_EQ(boxes.boxes.size(), shownBefore + 1);
    EXPECT_TRUE(form.Timer1->Enabled());
    form.GameWatch->MugenExited.store(true);
}

TEST_F(Tick, TicksGoOnWhileAnErrorBoxIsOpenWithoutStackingFurtherBoxes) {
    const std::string dir = MusicFolder(root, "A", 3);
    const Folder before = test::Snapshot(dir);
    AddFolder(dir);
    AddFolder(root / "missing");
    // The first box stays open, as a user would leave it, while the timer
    // goes on: the folder before the broken one is still shuffled, and no
    // further box is stacked on the open one.
    int ticks = 0;
    const auto tick = form.Timer1->OnTimer;
    form.Timer1->OnTimer = [&] {
        ++ticks;
        tick();
    };
    int open = 0;
    int shown = 0;
    int deepest = 0;
    int ticksUnderBox = 0;
    const auto previous = SetMessageBoxHandler([&](TBoxKind, const QString&, const QString&) {
        ++shown;
        ++open;
        deepest = std::max(deepest, open);
        if (shown == 1) {
            const int from = ticks;
            QEventLoop box;
            const auto until = std::chrono::steady_clock::now() + 30s;
            while (ticks < from + 3 && std::chrono::steady_clock::now() < until)
                box.processEvents(QEventLoop::AllEvents, 20);
            ticksUnderBox = ticks - from;
            EXPECT_EQ(Names(test::Snapshot(dir)), Numbered(3));
        }
        --open;
    });
    form.Control<"CSpinEdit1">()->SetText(QStringLiteral("1"));
    form.Control<"Edit1">()->setText(Q(Game(root / "nothing")));
    test::WriteFile(root / "nothing", "");
    form.Control<"Button6">()->click();
    // Once the first box is closed, the ticks go on and tell the same entry
    // no more.
    const int closedAt = ticks;
    EXPECT_TRUE(test::WaitFor([&] { return ticks >= closedAt + 2; }, 30s));
    SetMessageBoxHandler(previous);
    EXPECT_GE(ticksUnderBox, 3);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(Contents(test::Snapshot(dir)), Contents(before));
}

TEST_F(Tick, WhileTheGameRunsItsTrackKeepsItsNameAndTheRestIsShuffled) {
    const std::string dir = MusicFolder(root, "music", 5);
    const Folder before = test::Snapshot(dir);
    AddFolder(dir);
    // As the engine does: the stage's 0.mp3, which the press has drawn.
    form.Control<"Edit1">()->setText(Q(Game(dir + "/0.mp3")));
    form.Control<"CSpinEdit1">()->SetText(QStringLiteral("1"));
    int ticks = 0;
    const auto tick = form.Timer1->OnTimer;
    // The game takes hold of its track as it starts; until then the track is
    // a file like any other, so ticks begin only once the game holds it
    // (however late it gets to run).
    form.Timer1->OnTimer = [&] {
        if (!Exists(root / "started"))
            return;
        ++ticks;
        tick();
    };
    form.Control<"Button6">()->click();
    ASSERT_TRUE(test::WaitFor([&] { return Exists(root / "started"); }));
    const std::string playing = test::Snapshot(dir).at("0.mp3");
    const int from = ticks;
    ASSERT_TRUE(test::WaitFor([&] { return ticks >= from + 2; }, 30s));
    // Each tick leaves the held track at its number, and every other number
    // is a track: none waits at a temporary name.
    const Folder during = test::Snapshot(dir);
    EXPECT_EQ(during.at("0.mp3"), playing);
    EXPECT_EQ(Contents(during), Contents(before));
    EXPECT_EQ(Names(during), Numbered(5));

    // The game ends; the first tick after it switches the timer off, and
    // nothing is renamed any more.
    test::WriteFile(gameStop, "");
    ASSERT_TRUE(test::WaitFor([&] { return !form.Timer1->Enabled(); }, 30s));
    const Folder after = test::Snapshot(dir);
    EXPECT_EQ(Contents(after), Contents(before));
}

// Every folder is drawn once at the press, numbered or not, so the first
// fight has a fresh track; the tick renames nothing.
TEST_F(Tick, AGameThatEndsBeforeTheFirstTickRenamesNothingButWhatThePressShuffled) {
    const std::string dir = MusicFolder(root, "music", 3, true);
    const std::string fresh = MusicFolder(root, "fresh", 3);
    const Folder before = test::Snapshot(dir);
    const Folder freshBefore = test::Snapshot(fresh);
    AddFolder(dir);
    AddFolder(fresh);
    const std::string quick = root / "quick.sh";
    test::WriteFile(quick, "#!/bin/sh\nexit 0\n");
    chmod(quick.c_str(), 0755);
    form.Control<"Edit1">()->setText(Q(quick));
    form.Control<"CSpinEdit1">()->SetText(QStringLiteral("1"));
    form.Control<"Button6">()->click();
    const Folder pressed = test::Snapshot(fresh);
    EXPECT_EQ(Names(pressed), Numbered(3));
    EXPECT_EQ(Contents(pressed), Contents(freshBefore));
    const Folder drawn = test::Snapshot(dir);
    EXPECT_EQ(Names(drawn), Numbered(3));
    EXPECT_EQ(Contents(drawn), Contents(before));
    // No events until the game is over, so it surely ends before the tick.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!form.GameWatch->MugenExited.load() && std::chrono::steady_clock::now() < until)
        usleep(5000);
    ASSERT_TRUE(form.GameWatch->MugenExited.load());
    ASSERT_TRUE(test::WaitFor([&] { return !form.Timer1->Enabled(); }, 30s));
    EXPECT_EQ(test::Snapshot(dir), drawn);
    EXPECT_EQ(test::Snapshot(fresh), pressed);
}

// Matches back to back with no tick in between (the interval is long): the
// window hears the game let go of 0.mp3 as each match ends and draws the
// folder anew, so each match plays the track 0.mp3 was given after the last
// one closed.
TEST_F(Tick, EachMatchPlaysATrackDrawnAfterTheLastOneClosed) {
    const std::string dir = MusicFolder(root, "sound", 10);
    const Folder before = test::Snapshot(dir);
    AddFolder(dir);
    const std::string game = root / "game";
    std::filesystem::copy_file(VINTOREL_WATCH_GAME, game);
    constexpr int matches = 3;
    test::WriteFile(root / "matches", std::to_string(matches) + " 1500 0 next\n");
    gameStop = root / "stop";
    form.Control<"Edit1">()->setText(Q(game));
    form.Control<"CSpinEdit1">()->SetText(QStringLiteral("600"));
    const auto played = [&](int match) {
        return test::MatchTrack(
            Exists(root / "matches.log") ? test::ReadFile(root / "matches.log") : "", match);
    };
    form.Control<"Button6">()->click();
    std::optional<std::string> track;
    ASSERT_TRUE(test::WaitFor([&] { return (track = played(1)).has_value(); }, 30s));
    for (int match = 1; match < matches; ++match) {
        SCOPED_TRACE(match);
        const Folder playing = test::Snapshot(dir);
        EXPECT_EQ(playing.at("0.mp3"), *track);
        const std::string closed = "closed " + std::to_string(match) + "\n";
        ASSERT_TRUE(test::WaitFor(
            [&] {
                return Exists(root / "closes") &&
                       test::ReadFile(root / "closes").find(closed) != std::string::npos &&
                       test::Snapshot(dir) != playing;
            },
            30s));
        const Folder next = test::Snapshot(dir);
        EXPECT_EQ(Names(next), Numbered(10));
        EXPECT_EQ(Contents(next), Contents(before));
        test::WriteFile(root / "next", "");
        ASSERT_TRUE(test::WaitFor([&] { return (track = played(match + 1)).has_value(); }, 30s));
        EXPECT_EQ(*track, next.at("0.mp3"));
    }
}
