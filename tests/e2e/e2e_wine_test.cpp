// The real program under Xvfb starting Windows games through real Wine, as
// a player on Linux does: by the .exe or by a batch file. The prefix
// (WINEPREFIX) is the one this test run made; the games are the MinGW-built
// stand-in, which holds sound\0.mp3 of its folder while it runs.
#include "e2e_support.h"
#include "file_holder_support.h"
#include "test_support.h"
#include "wine_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using Folder = std::map<std::string, std::string>;

using test::PollFor;

namespace {
// The message boxes carry the application's title.
const QString BoxTitle = QStringLiteral("vintorel");

// Every file called 0.mp3 ... (n-1).mp3: what a tick leaves.
bool Numbered(const Folder& folder) {
    std::set<std::string> expected;
    for (std::size_t i = 0; i < folder.size(); ++i)
        expected.insert(std::to_string(i) + ".mp3");
    return std::all_of(folder.begin(), folder.end(),
                       [&](const auto& entry) { return expected.count(entry.first) == 1; });
}

// Tells the game to end when the test ends, however it ends.
struct StopGame {
    std::string folder;
    ~StopGame() {
        if (!folder.empty() && !test::Exists(folder + "/stop"))
            test::WriteFile(folder + "/stop", "");
    }
};

// The program, started in start with the game and its sound folder in
// "Setting.dat" (interval 1 s), and "Launch MUGEN" pressed.
class Session {
  public:
    Session(const test::TempDir& start, const std::string& game, const std::string& sound,
            const QStringList& env = {})
        : app_(start.Path(), "\xEF\xBB\xBF" + game + "\r\n1\r\n" + sound + "\r\n", env) {}
    bool Ready() const { return app_.Window().has_value(); }
    void Launch() {
        // "Launch MUGEN" sits at (368, 324), 105 x 25.
        app_.Click(368 + 52, 324 + 12);
    }
    // The one error box's text, after which it is closed with OK. The
    // program writes each error box to standard error as well.
    QString TakeBox() {
        const auto box = WaitForBox();
        if (!box)
            return {};
        const QString prefix = BoxTitle + QStringLiteral(": ");
        const QString all = Output();
        const auto at = all.lastIndexOf(prefix);
        app_.Program().Keys(*box, QStringLiteral("Return"));
        PollFor([] { return !e2e::WindowTitled(BoxTitle); }, 20s);
        return at < 0 ? QString() : all.mid(at + prefix.size());
    }
    std::optional<QString> WaitForBox(std::chrono::milliseconds timeout = 60s) {
        std::optional<QString> box;
        PollFor(
            [&] {
                return (box = e2e::WindowTitled(BoxTitle)).has_value() || !app_.Program().Running();
            },
            timeout);
        return box;
    }
    bool NoBox() const { return !e2e::WindowTitled(BoxTitle); }
    // Closes the program with "&Close"; a success when it ended normally.
    ::testing::AssertionResult Close() { return app_.CloseExitsWithZero(); }
    // Everything the program has written so far.
    QString Output() { return app_.Output(); }

  private:
    e2e::StartedApp app_;
};

// Waits for the game, run by Wine, to hold its track; until then another
// process holds it, so that a tick before that keeps its name too.
bool GameStarted(const std::string& folder) {
    return test::WaitForFile(folder + "/started");
}

// Arrangements of the free tracks that ticks make while the held one keeps
// its name and bytes; true once count different ones have been seen.
bool ShufflesAroundTheHeldTrack(const std::string& sound, std::size_t count) {
    const auto before = test::Contents(test::Snapshot(sound));
    std::set<Folder> seen;
    return PollFor(
        [&] {
            const Folder now = test::Snapshot(sound);
            EXPECT_EQ(test::ReadFile(sound + "/0.mp3"), "the track the game plays");
            if (Numbered(now) && now.size() == 5) {
                EXPECT_EQ(test::Contents(now), before);
                seen.insert(now);
            }
            return seen.size() >= count;
        },
        60s);
}

// After the game has ended the ticks stop: the folder stays as it is for
// longer than a few ticks (the watch ends once Wine's server has).
bool ShufflingStops(const std::string& sound) {
    Folder last = test::Snapshot(sound);
    auto stableSince = std::chrono::steady_clock::now();
    return PollFor(
        [&] {
            const Folder now = test::Snapshot(sound);
            if (now != last) {
                last = now;
                stableSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - stableSince > 4s;
        },
        60s);
}
} // namespace

TEST(EndToEndWine, AWindowsGameHoldsItsTrackWhileTheRestIsShuffled) {
    test::TempDir start;
    const std::string folder = test::MakeGameFolder(start.Path(), "MUGEN", "mugen.exe", 64);
    const std::string sound = folder + "/sound";
    StopGame stop{folder};
    Session session(start, folder + "/mugen.exe", sound);
    ASSERT_TRUE(session.Ready()) << session.Output().toStdString();
    {
        test::FileHolder untilTheGameHoldsIt(sound + "/0.mp3");
        session.Launch();
        ASSERT_TRUE(GameStarted(folder)) << session.Output().toStdString();
    }
    EXPECT_NE(test::ReadFile(folder + "/started").find("bits=64\n"), std::string::npos);
    EXPECT_NE(test::ReadFile(folder + "/started").find("track=the track the game plays\n"),
              std::string::npos);
    EXPECT_TRUE(ShufflesAroundTheHeldTrack(sound, 3));

    test::WriteFile(folder + "/stop", "");
    ASSERT_TRUE(test::WaitForFile(folder + "/ended"));
    // The watch ends with Wine's server, about 2 s after the game: the ticks
    // in between may move the track the game no longer holds, and then the
    // folder rests with every track in it.
    const auto contents = test::Contents(test::Snapshot(sound));
    EXPECT_TRUE(ShufflingStops(sound));
    EXPECT_EQ(test::Contents(test::Snapshot(sound)), contents);
    EXPECT_TRUE(session.NoBox());
    EXPECT_TRUE(session.Close());
}

TEST(EndToEndWine, ABatchInAFolderCmdWouldSplitStartsTheGameAndReturnsTheWatchGoesOn) {
    test::TempDir start;
    const std::string folder =
        test::MakeGameFolder(start.Path(), "MUGEN (1.1) & Co 100%", "game.exe", 64);
    const std::string sound = folder + "/sound";
    test::WriteFile(folder + "/go.bat", "@echo off\r\nstart game.exe\r\n");
    StopGame stop{folder};
    Session session(start, folder + "/go.bat", sound);
    ASSERT_TRUE(session.Ready()) << session.Output().toStdString();
    {
        test::FileHolder untilTheGameHoldsIt(sound + "/0.mp3");
        session.Launch();
        ASSERT_TRUE(GameStarted(folder)) << session.Output().toStdString();
    }
    // The game runs in the batch's folder, the way the batch started it.
    EXPECT_NE(test::ReadFile(folder + "/started").find("\\MUGEN (1.1) & Co 100%\n"),
              std::string::npos)
        << test::ReadFile(folder + "/started");

    // The batch is over at once; the shuffling goes on while the game runs.
    EXPECT_TRUE(PollFor([] { return !test::ProcessRunning(".\\go.bat"); }, 30s));
    EXPECT_TRUE(ShufflesAroundTheHeldTrack(sound, 3));

    test::WriteFile(folder + "/stop", "");
    ASSERT_TRUE(test::WaitForFile(folder + "/ended"));
    EXPECT_TRUE(ShufflingStops(sound));
    EXPECT_TRUE(session.NoBox());
    EXPECT_TRUE(session.Close());
}

TEST(EndToEndWine, UnderANonUtf8LocaleAFolderWithOtherLettersStillWorks) {
    test::TempDir start;
    // The batch route, then the program itself, each in a fresh folder.
    for (const char* route : {"batch", "program"}) {
        const std::string folder = test::MakeGameFolder(start / route,
                                                        "M\xc3\xbc"
                                                        "ll Spiele",
                                                        "mugen.exe", 64);
        const std::string sound = folder + "/sound";
        test::WriteFile(folder + "/go.bat", "@echo off\r\nmugen.exe\r\n");
        const std::string game = folder + (route[0] == 'b' ? "/go.bat" : "/mugen.exe");
        StopGame stop{folder};
        Session session(
            start, game, sound,
            {QStringLiteral("LANG=C"), QStringLiteral("LC_ALL="), QStringLiteral("LC_CTYPE=")});
        ASSERT_TRUE(session.Ready()) << session.Output().toStdString();
        {
            test::FileHolder untilTheGameHoldsIt(sound + "/0.mp3");
            session.Launch();
            ASSERT_TRUE(GameStarted(folder)) << game << "\n" << session.Output().toStdString();
        }
        EXPECT_NE(test::ReadFile(folder + "/started").find("track=the track the game plays\n"),
                  std::string::npos)
            << game;
        test::WriteFile(folder + "/stop", "");
        EXPECT_TRUE(ShufflingStops(sound));
        EXPECT_TRUE(session.NoBox()) << game;
        EXPECT_TRUE(session.Close());
    }
}

TEST(EndToEndWine, WhatWineCannotRunIsToldInOneBox) {
    test::TempDir start;
    const std::string folder = test::MakeGameFolder(start.Path(), "MUGEN", "mugen.exe", 32);
    const std::string sound = folder + "/sound";
    test::WriteDamagedProgram(folder + "/damaged.exe");
    const std::string path = qEnvironmentVariable("PATH").toStdString();
    const QString debianLike =
        QString::fromStdString("PATH=" + test::Wine64OnlyBin(start / "debian", true) + ":" + path);
    const QString wrapper =
        QString::fromStdString("PATH=" + test::Wine64OnlyBin(start / "plain", false) + ":" + path);

    const struct {
        const char* what;
        std::string game;
        QString env;
        QString cause;
        bool winePrinted;
    } cases[] = {
        // Debian's script shows there is no 32-bit Wine: nothing starts.
        {"32-bit, told before", folder + "/mugen.exe", debianLike,
         QStringLiteral("it is a 32-bit Windows program, and this Wine runs 64-bit programs only"),
         false},
        // Only Wine's own output can tell.
        {"32-bit, told by Wine", folder + "/mugen.exe", wrapper,
         QStringLiteral("it is a 32-bit Windows program, and this Wine runs 64-bit programs only"),
         true},
        {"damaged", folder + "/damaged.exe", QString(),
         QStringLiteral("the file is damaged, or it is not a program for this kind of computer"),
         true},
    };
    for (const auto& c : cases) {
        const Folder before = test::Snapshot(sound);
        Session session(start, c.game, sound, c.env.isEmpty() ? QStringList() : QStringList{c.env});
        ASSERT_TRUE(session.Ready()) << c.what << session.Output().toStdString();
        session.Launch();
        const QString text = session.TakeBox();
        const QString expected =
            QStringLiteral("Can't open \"%1\": %2").arg(QString::fromStdString(c.game), c.cause);
        EXPECT_TRUE(text.contains(expected)) << c.what << ":\n" << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Wine printed:")), c.winePrinted)
            << c.what << ":\n"
            << text.toStdString();
        if (c.cause.startsWith(QStringLiteral("it is a 32-bit"))) {
            EXPECT_TRUE(text.contains(QStringLiteral(
                "sudo dpkg --add-architecture i386 && sudo apt update && sudo apt install "
                "wine32:i386")))
                << text.toStdString();
        }
        EXPECT_FALSE(test::Exists(folder + "/started")) << c.what;
        // One box only, and the watch is over: nothing is shuffled any more.
        EXPECT_TRUE(ShufflingStops(sound));
        EXPECT_TRUE(session.NoBox()) << c.what;
        if (!c.winePrinted) {
            EXPECT_EQ(test::Snapshot(sound), before) << "nothing started, nothing renamed";
        }
        EXPECT_TRUE(session.Close()) << c.what;
    }
}
