// A run under real Wine, below the window: how long the watch waits after
// the game, and that Wine under a non-UTF-8 locale needs the UTF-8
// character set the launcher gives it (the end-to-end tests cover the rest
// through the program). The prefix (WINEPREFIX) is the one the test run
// made once; the Windows programs are built with MinGW.
#include "launch/posix/wine.h"
#include "platform/posix/process.h"
#include "test_support.h"
#include "wine_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <iostream>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
std::string Wine() {
    const std::string wine = FindOnPath("wine", std::getenv("PATH") ? std::getenv("PATH") : "");
    EXPECT_FALSE(wine.empty()) << "Wine is not installed (make test installs it)";
    return wine;
}

std::string Prefix() {
    const char* prefix = std::getenv("WINEPREFIX");
    EXPECT_TRUE(prefix && *prefix) << "run through CTest, which gives the test prefix";
    return prefix ? prefix : "";
}

struct Started {
    std::future<TWineRun> run;
    Clock::time_point at;
};

Started Start(std::vector<std::string> argv, const std::string& folder,
              std::vector<std::string> environment = CurrentEnvironment()) {
    TSpawnOptions options;
    options.WorkingDirectory = folder;
    options.Environment = std::move(environment);
    const std::string server =
        FindWineServer(argv.front(), EnvironmentValue(*options.Environment, "PATH"));
    return {std::async(std::launch::async,
                       [=] { return RunUnderWine(argv, options, server, Prefix()); }),
            Clock::now()};
}

bool Finishes(std::future<TWineRun>& run, std::chrono::seconds within = 120s) {
    return run.wait_for(within) == std::future_status::ready;
}

long Ms(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}
} // namespace

TEST(WineRun, TheRunLastsUntilTheGameAndThenThePrefixServerHaveEnded) {
    test::TempDir dir;
    const std::string folder = test::MakeGameFolder(dir.Path(), "MUGEN", "mugen.exe", 64);
    Started game = Start({Wine(), "mugen.exe"}, folder);
    ASSERT_TRUE(test::WaitForFile(folder + "/started"));
    std::cout << "[ measured ] the game held its track " << Ms(Clock::now() - game.at)
              << " ms after the start (the prefix made already)\n";
    EXPECT_EQ(
        test::ReadFile(folder + "/started"), "bits=64\nfolder=Z:" + [&] {
            std::string windows = folder;
            for (char& c : windows)
                if (c == '/')
                    c = '\\';
            return windows;
        }() + "\ntrack=the track the game plays\n");
    EXPECT_NE(game.run.wait_for(0s), std::future_status::ready);

    test::WriteFile(folder + "/stop", "");
    ASSERT_TRUE(test::WaitForFile(folder + "/ended"));
    const Clock::time_point ended = Clock::now();
    ASSERT_TRUE(Finishes(game.run));
    const TWineRun run = game.run.get();
    EXPECT_EQ(run.SpawnError.Code, 0);
    EXPECT_FALSE(run.Failure) << run.Failure.value_or("");
    // Not an assertion: what the issue asked to be measured.
    std::cout << "[ measured ] the run ended " << Ms(Clock::now() - ended)
              << " ms after the game did (wineserver -w)\n";
}

TEST(WineRun, ANonUtf8LocaleNeedsAUtf8CharacterSetForWine) {
    test::TempDir dir;
    const std::string folder =
        test::MakeGameFolder(dir.Path(), "M\xc3\xbcll Spiele", "mugen.exe", 64);
    std::vector<std::string> env = CurrentEnvironment();
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE"})
        RemoveEnvironmentValue(env, name);
    SetEnvironmentValue(env, "LANG", "C");

    // As Wine would run from a LANG=C session: the folder can't be opened,
    // and the run says so.
    Started plain = Start({Wine(), "mugen.exe"}, folder, env);
    ASSERT_TRUE(Finishes(plain.run));
    const TWineRun failed = plain.run.get();
    ASSERT_TRUE(failed.Failure);
    EXPECT_TRUE(failed.Failure->starts_with("Wine could not open the game's folder"))
        << *failed.Failure;
    EXPECT_FALSE(test::Exists(folder + "/started"));

    UseUtf8Ctype(env);
    Started fixed = Start({Wine(), "mugen.exe"}, folder, env);
    ASSERT_TRUE(test::WaitForFile(folder + "/started"));
    EXPECT_NE(test::ReadFile(folder + "/started").find("track=the track the game plays"),
              std::string::npos);
    test::WriteFile(folder + "/stop", "");
    ASSERT_TRUE(Finishes(fixed.run));
    EXPECT_FALSE(fixed.run.get().Failure);
}
