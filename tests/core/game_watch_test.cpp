// The watch with a real game program, the same on either system: the flag
// stays clear while the game runs and is set when it ends, the game runs in
// its own folder, the first of two games to end sets the flag, and a watch
// that is gone leaves its workers to end by themselves. On Windows a batch
// that starts the game and ends is watched until the game ends.
#include "launch/launch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
bool PollFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 60s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= until)
            return cond();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A folder of its own holding a copy of the game program; the game is
// stopped (and waited for) before the folder goes.
class GameFolder {
  public:
    GameFolder() {
        static std::atomic<int> count{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = fs::temp_directory_path() /
                  ("vintorel-watch-" + std::to_string(stamp) + "-" + std::to_string(count++));
        fs::create_directories(folder_);
        const fs::path program = VINTOREL_WATCH_GAME;
        game_ = folder_ / ("game" + program.extension().string());
        fs::copy_file(program, game_);
    }
    ~GameFolder() {
        if (Started()) {
            Stop();
            PollFor([&] { return Ended(); });
        }
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    std::string Game() const { return game_.string(); }
    std::string In(const std::string& name) const { return (folder_ / name).string(); }
    bool Started() const { return fs::exists(folder_ / "started"); }
    bool Ended() const { return fs::exists(folder_ / "ended"); }
    void Stop() const { std::ofstream(folder_ / "stop").put('\n'); }

  private:
    fs::path folder_;
    fs::path game_;
};

// What a watch hands on for the user.
struct Reports {
    std::mutex lock;
    std::vector<std::string> list;
    TLaunchReporter Sink() {
        return [this](const std::string& message) {
            const std::lock_guard<std::mutex> guard(lock);
            list.push_back(message);
        };
    }
    bool Empty() {
        const std::lock_guard<std::mutex> guard(lock);
        return list.empty();
    }
};
} // namespace

TEST(GameWatch, TheFlagIsClearWhileTheGameRunsAndSetWhenItEnds) {
    Reports reports;
    TGameWatch watch(reports.Sink());
    GameFolder game;
    watch.MugenExited.store(true);
    watch.Start(TLaunchBlock{0, game.Game()});
    EXPECT_FALSE(watch.MugenExited.load());
    // It writes into the folder it starts in: its own.
    ASSERT_TRUE(PollFor([&] { return game.Started(); }));
    EXPECT_FALSE(watch.MugenExited.load());
    EXPECT_FALSE(game.Ended());

    game.Stop();
    ASSERT_TRUE(PollFor([&] { return watch.MugenExited.load(); }));
    EXPECT_TRUE(game.Ended());
    EXPECT_TRUE(reports.Empty());
}

TEST(GameWatch, OfTwoGamesTheFirstToEndSetsTheFlag) {
    Reports reports;
    TGameWatch watch(reports.Sink());
    GameFolder first;
    GameFolder second;
    // One after the other: two shell starts at the same instant hang each
    // other under Wine now and then.
    watch.Start(TLaunchBlock{0, first.Game()});
    ASSERT_TRUE(PollFor([&] { return first.Started(); }));
    watch.Start(TLaunchBlock{0, second.Game()});
    ASSERT_TRUE(PollFor([&] { return second.Started(); }));
    EXPECT_FALSE(watch.MugenExited.load());

    second.Stop();
    ASSERT_TRUE(PollFor([&] { return watch.MugenExited.load(); }));
    EXPECT_FALSE(first.Ended());
    // The other game's end sets it again, to no further effect.
    watch.MugenExited.store(false);
    first.Stop();
    ASSERT_TRUE(PollFor([&] { return watch.MugenExited.load(); }));
    EXPECT_TRUE(reports.Empty());
}

TEST(GameWatch, AWatchThatIsGoneLeavesItsWorkersToEndByThemselves) {
    // The window closed while its game runs: the game goes on, and its
    // worker ends with it, touching nothing of the watch but what they share.
    GameFolder game;
    auto calls = std::make_shared<std::atomic<int>>(0);
    {
        TGameWatch watch([calls](const std::string&) { ++*calls; });
        watch.Start(TLaunchBlock{0, game.Game()});
        ASSERT_TRUE(PollFor([&] { return game.Started(); }));
    }
    EXPECT_FALSE(game.Ended());
    game.Stop();
    ASSERT_TRUE(PollFor([&] { return game.Ended(); }));
    PollFor([] { return false; }, 100ms);
    EXPECT_EQ(calls->load(), 0);
}

TEST(GameWatch, ABatchThatStartsTheGameAndEndsIsWatchedUntilTheGameEnds) {
#ifndef _WIN32
    GTEST_SKIP() << "Linux runs a batch through Wine and waits for its prefix's server "
                    "(wine_run_test)";
#endif
    Reports reports;
    TGameWatch watch(reports.Sink());
    GameFolder game;
    const fs::path program = game.Game();
    const std::string batch = game.In("game.bat");
    std::ofstream(batch, std::ios::binary)
        << "@start \"\" " << program.filename().string() << "\r\n@echo done> batch-ended\r\n";
    watch.Start(TLaunchBlock{0, batch});
    ASSERT_TRUE(PollFor([&] { return game.Started() && fs::exists(game.In("batch-ended")); }));
    // The batch is over; the game it started runs on.
    EXPECT_FALSE(PollFor([&] { return watch.MugenExited.load(); }, 2s));
    EXPECT_FALSE(game.Ended());

    game.Stop();
    ASSERT_TRUE(PollFor([&] { return watch.MugenExited.load(); }));
    EXPECT_TRUE(game.Ended());
    EXPECT_TRUE(reports.Empty());
}
