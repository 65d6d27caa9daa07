// Pointing a stage at the shuffle, and back, killed at every write, flush
// and rename on the way (tests/support/kill_preload.cpp): the stage is then its old
// bytes or the whole new ones, never a mix, and the game still reads it.
#include "commands/game_files.h"
#include "commands/stage_music.h"
#include "driver_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>

namespace {

// A stage of some size, so that its write takes more than one call.
std::string StageBytes() {
    std::string bytes = "\xEF\xBB\xBF; a stage\r\n[Info]\r\nname = \"Killed\"\r\n";
    for (int i = 0; i < 2000; ++i)
        bytes += "[BG " + std::to_string(i) + "]\r\ntype = normal\r\nspriteno = 0, " +
                 std::to_string(i) + "\r\n";
    bytes += "[Music]\r\nbgmusic = fixed/theme.mp3 ;own\r\nbgmvolume = 100\r\n";
    return bytes;
}

TEST(StageMusicKill, AKilledRewriteLeavesTheOldOrTheWholeNewStage) {
    const std::string own = StageBytes();
    const std::string pointed = *PointedAtShuffle(TGameText(own), "sound/0.mp3");
    struct Case {
        const char* how;
        const std::string& before;
        const std::string& after;
    };
    for (const Case& c : {Case{"point", own, pointed}, Case{"own", pointed, own}}) {
        SCOPED_TRACE(c.how);
        int keptOld = 0, wroteNew = 0;
        bool finished = false;
        int at = 1;
        for (; at <= 100 && !finished; ++at) {
            test::TempDir dir;
            const std::string stage = dir / "stage.def";
            test::WriteFile(stage, c.before);
            test::DriverProcess writer({"stage-music", c.how, stage, "sound/0.mp3"},
                                       test::KilledAt(at));
            const int status = writer.Wait(std::chrono::seconds(30));
            ASSERT_NE(status, -1) << "the rewrite never ended";
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 0) << writer.Output();
                finished = true;
            } else {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            }
            const std::string now = test::ReadFile(stage);
            ASSERT_TRUE(now == c.before || now == c.after)
                << "killed at point " << at << ": " << now.size() << " bytes";
            ++(now == c.before ? keptOld : wroteNew);
        }
        EXPECT_TRUE(finished) << "still killed at point " << at;
        EXPECT_GT(keptOld, 0);
        EXPECT_GT(wroteNew, 0);
    }
}

} // namespace
