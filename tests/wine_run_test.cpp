// A run under real Wine, below the window: what the watch waits for, and
// what comes back when Wine fails. The prefix (WINEPREFIX) is the one the
// test run made once; the Windows programs are built with MinGW.
#include "launch/wine.h"
#include "platform/process.h"
#include "test_support.h"
#include "wine_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <iostream>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// Runs Windows programs through RunUnderWine and checks when the call returns and what the WineRun
// reports. Start makes the call on another thread and hands back a future, so a test can follow
// the run from outside. Test and game talk through files in the game's folder: the game writes
// "started" and "ended", and the test writes "stop" to end it. A test that got a game started must
// write "stop" before it waits for the run, or the game plays on to its own time limit.
std::string Wine() {
    const std::string wine = FindOnPath("wine", std::getenv("PATH") ? std::getenv("PATH") : "");
    EXPECT_FALSE(wine.empty()) << "Wine is not installed (make test installs it)";
    return wine;
}

// EXPECT and not ASSERT, because gtest's fatal checks can't be used in a function that returns a
// value. An unset variable is recorded as a failure and the caller gets an empty string.
std::string Prefix() {
    const char* prefix = std::getenv("WINEPREFIX");
    EXPECT_TRUE(prefix && *prefix) << "run through CTest, which gives the test prefix";
    return prefix ? prefix : "";
}

// The future comes from std::async, so destroying it blocks until the run has ended. A test that
// stops early therefore still waits for its game, which gives up after 1200 rounds of 100 ms,
// about two minutes.
struct Started {
    std::future<WineRun> run;
    Clock::time_point at;
};

Started Start(std::vector<std::string> argv, const std::string& folder,
              std::vector<std::string> environment = CurrentEnvironment()) {
    SpawnOptions options;
    options.WorkingDirectory = folder;
    options.Environment = std::move(environment);
    // The server is looked up from the same Wine and the same PATH that the run will use, not from
    // the test's own environment.
    const std::string server =
        FindWineServer(argv.front(), EnvironmentValue(*options.Environment, "PATH"));
    return {std::async(std::launch::async,
                       [=] { return RunUnderWine(argv, options, server, Prefix()); }),
            Clock::now()};
}

// Turns a run that hangs into a failed check. It only waits; the result stays in the future for
// get().
bool Finishes(std::future<WineRun>& run, std::chrono::seconds within = 120s) {
    return run.wait_for(within) == std::future_status::ready;
}

long Ms(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}
} // namespace

TEST(WineRun, TheRunLastsUntilTheGameAndThenThePrefixServerHaveEnded) {
    // Declared before the run, so destroyed after it: the future waits for the run to end while
    // the folder is still in place.
    test::TempDir dir;
    const std::string folder = test::MakeGameFolder(dir.Path(), "MUGEN", "mugen.exe", 64);
    Started game = Start({Wine(), "mugen.exe"}, folder);
    ASSERT_TRUE(test::WaitForFile(folder + "/started"));
    // The game reports its folder as Wine shows it, so /tmp/x/MUGEN is expected as Z:\tmp\x\MUGEN.
    // The track line shows that it could open the track from that folder.
    EXPECT_EQ(
        test::ReadFile(folder + "/started"), "bits=64\nfolder=Z:" + [&] {
            std::string windows = folder;
            for (char& c : windows)
                if (c == '/')
                    c = '\\';
            return windows;
        }() + "\ntrack=the track the game plays\n");
    // A wait of 0 s only asks for the state: the game still runs, so the run must not be over.
    EXPECT_NE(game.run.wait_for(0s), std::future_status::ready);

    test::WriteFile(folder + "/stop", "");
    ASSERT_TRUE(test::WaitForFile(folder + "/ended"));
    const Clock::time_point ended = Clock::now();
    ASSERT_TRUE(Finishes(game.run));
    const WineRun run = game.run.get();
    EXPECT_EQ(run.SpawnError, 0);
    EXPECT_FALSE(run.Failure) << run.Failure->toStdString();
    // Not an assertion: what the issue asked to be measured.
    std::cout << "[ measured ] the run ended " << Ms(Clock::now() - ended)
              << " ms after the game did (wineserver -w)\n";
}

TEST(WineRun, ABatchThatStartsTheGameAndReturnsLastsAsLongAsTheGame) {
    test::TempDir dir;
    // Spaces, brackets, an ampersand and a percent sign all mean something to cmd, so the name
    // tests that the folder reaches it unharmed.
    const std::string folder =
        test::MakeGameFolder(dir.Path(), "MUGEN (1.1) & Co 100%", "game.exe", 64);
    test::WriteFile(folder + "/go.bat",
                    "@echo off\r\nstart game.exe\r\necho started it> batch-done\r\n");
    Started game = Start({Wine(), "cmd", "/c", ".\\go.bat"}, folder);
    ASSERT_TRUE(test::WaitForFile(folder + "/started"));
    ASSERT_TRUE(test::WaitForFile(folder + "/batch-done"));
    // The batch's cmd has gone; the game still runs, so the run goes on.
    for (int i = 0; i < 600 && test::ProcessRunning(".\\go.bat"); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(test::ProcessRunning(".\\go.bat"));
    // Two seconds and not 0, so that a run which ends shortly after cmd does is caught too.
    EXPECT_NE(game.run.wait_for(2s), std::future_status::ready);

    test::WriteFile(folder + "/stop", "");
    ASSERT_TRUE(Finishes(game.run));
    EXPECT_TRUE(test::Exists(folder + "/ended"));
    EXPECT_FALSE(game.run.get().Failure);
}

TEST(WineRun, ANonUtf8LocaleNeedsAUtf8CharacterSetForWine) {
    test::TempDir dir;
    const std::string folder =
        test::MakeGameFolder(dir.Path(), "M\xc3\xbcll Spiele", "mugen.exe", 64);
    std::vector<std::string> env = CurrentEnvironment();
    // LC_ALL and LC_CTYPE outrank LANG, so either one left in place would hide the LANG=C set
    // below.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE"})
        RemoveEnvironmentValue(env, name);
    SetEnvironmentValue(env, "LANG", "C");

    // As Wine would run from a LANG=C session: the folder can't be opened,
    // and the run says so.
    Started plain = Start({Wine(), "mugen.exe"}, folder, env);
    ASSERT_TRUE(Finishes(plain.run));
    const WineRun failed = plain.run.get();
    ASSERT_TRUE(failed.Failure);
    EXPECT_TRUE(failed.Failure->startsWith(QStringLiteral("Wine could not open the game's folder")))
        << failed.Failure->toStdString();
    EXPECT_FALSE(test::Exists(folder + "/started"));

    // Changes only this copy of the environment; the first run was given its own.
    UseUtf8Ctype(env);
    Started fixed = Start({Wine(), "mugen.exe"}, folder, env);
    ASSERT_TRUE(test::WaitForFile(folder + "/started"));
    EXPECT_NE(test::ReadFile(folder + "/started").find("track=the track the game plays"),
              std::string::npos);
    test::WriteFile(folder + "/stop", "");
    ASSERT_TRUE(Finishes(fixed.run));
    EXPECT_FALSE(fixed.run.get().Failure);
}

TEST(WineRun, FailuresComeBackWithTheirCause) {
    test::TempDir dir;
    const std::string folder = test::MakeGameFolder(dir.Path(), "games", "mugen.exe", 32);
    test::WriteDamagedProgram(folder + "/damaged.exe");
    // Paired with the 32-bit mugen.exe made above, this gives the first case its cause.
    const std::string wine64 = test::Wine64OnlyBin(dir.Path(), false) + "/wine";
    const struct {
        std::vector<std::string> argv;
        const char* cause;
    } cases[] = {
        {{wine64, "mugen.exe"},
         "it is a 32-bit Windows program, and this Wine runs 64-bit programs only"},
        {{Wine(), "damaged.exe"}, "the file is damaged"},
    };
    for (const auto& c : cases) {
        Started started = Start(c.argv, folder);
        ASSERT_TRUE(Finishes(started.run)) << c.cause;
        const WineRun run = started.run.get();
        ASSERT_TRUE(run.Failure) << c.cause;
        // The cause must come first, with Wine's own output after it, so a reader sees the reason
        // before the details.
        EXPECT_TRUE(run.Failure->startsWith(QString::fromUtf8(c.cause)))
            << run.Failure->toStdString();
        EXPECT_TRUE(run.Failure->contains(QStringLiteral("\nWine printed:\n")));
        std::cout << "[ measured ] " << c.argv.back() << ": failure known after "
                  << Ms(Clock::now() - started.at) << " ms\n";
    }
    // Neither case may have got as far as running the game.
    EXPECT_FALSE(test::Exists(folder + "/started"));
}
