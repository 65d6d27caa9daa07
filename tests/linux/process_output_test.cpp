// Starting a child with an environment of our choosing and its output in a
// pipe that we drain: real children, real pipes.
#include "platform/posix/process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace {
Lines Texts(const TOutputTail& tail) {
    Lines texts;
    for (const TOutputTail::Line& line : tail.Lines())
        texts.push_back(line.Text);
    return texts;
}

// Starts argv with its output going to the tail and waits for it.
int RunInto(TOutputTail& tail, const std::vector<std::string>& argv, TSpawnOptions options = {}) {
    options.OutputFd = tail.ChildEnd();
    const TSpawnResult child = SpawnProcess(argv, options);
    tail.CloseChildEnd();
    EXPECT_GT(child.Pid, 0) << child.Error.Text();
    int status = -1;
    waitpid(child.Pid, &status, 0);
    return status;
}
} // namespace

TEST(SpawnOptions, TheChildGetsExactlyTheGivenEnvironmentAndBothStreamsGoToThePipe) {
    TOutputTail tail;
    TSpawnOptions options;
    options.Environment = Lines{"ONE=1", "LC_CTYPE=C.UTF-8", "EMPTY="};
    RunInto(tail, {"/usr/bin/env"}, options);
    tail.Finish();
    Lines got = Texts(tail);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Lines{"EMPTY=", "LC_CTYPE=C.UTF-8", "ONE=1"}));

    // Standard error comes the same way, in the order written; "\r\n" ends
    // a line as "\n" does, and a last line without a break still counts.
    TOutputTail both;
    RunInto(both, {"/bin/sh", "-c", "echo out; echo err >&2; printf 'dos\\r\\nlast'"});
    both.Finish();
    EXPECT_EQ(Texts(both), (Lines{"out", "err", "dos", "last"}));
}

TEST(SpawnOptions, WithoutAnEnvironmentTheChildInheritsOurs) {
    std::vector<std::string> ours = CurrentEnvironment();
    ASSERT_FALSE(EnvironmentValue(ours, "PATH").empty());
    TOutputTail tail;
    RunInto(tail, {"/bin/sh", "-c", "printf '%s\\n' \"$PATH\""});
    tail.Finish();
    EXPECT_EQ(Texts(tail), Lines{EnvironmentValue(ours, "PATH")});
}

TEST(EnvironmentList, SetReplacesAndRemoveDropsEveryCopy) {
    Lines env{"A=1", "AB=2", "B=x=y", "A=again"};
    EXPECT_EQ(EnvironmentValue(env, "A"), "1");
    EXPECT_EQ(EnvironmentValue(env, "B"), "x=y");
    EXPECT_EQ(EnvironmentValue(env, "C"), "");
    SetEnvironmentValue(env, "A", "3");
    EXPECT_EQ(env, (Lines{"AB=2", "B=x=y", "A=3"}));
    RemoveEnvironmentValue(env, "B");
    RemoveEnvironmentValue(env, "NONE");
    EXPECT_EQ(env, (Lines{"AB=2", "A=3"}));
}

TEST(OutputTail, KeepsOnlyTheLastBytesAndSeesEveryLine) {
    std::atomic<int> seen{0};
    TOutputTail tail(100, [&](const TOutputTail::Line&) { ++seen; });
    RunInto(tail,
            {"/bin/sh", "-c", "i=0; while [ $i -lt 1000 ]; do echo line $i; i=$((i+1)); done"});
    tail.Finish();
    const Lines kept = Texts(tail);
    EXPECT_EQ(seen.load(), 1000);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), "line 999");
    std::size_t bytes = 0;
    for (const std::string& line : kept)
        bytes += line.size() + 1;
    EXPECT_LE(bytes, 100u);
    EXPECT_GT(bytes, 80u);

    // A line longer than what is kept comes in pieces, the last one kept.
    TOutputTail longLine(16);
    RunInto(longLine, {"/bin/sh", "-c", "printf '%040d\\n' 7"});
    longLine.Finish();
    EXPECT_EQ(Texts(longLine), Lines{"00000007"});
}

TEST(OutputTail, AChildThatWritesALotNeverWaitsForUs) {
    // Megabytes through a 64 KB pipe: the drain keeps up while we wait.
    TOutputTail tail;
    const int status = RunInto(tail, {"/bin/sh", "-c", "head -c 8000000 /dev/zero | tr '\\0' x"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Once finished, a writer that goes on meets a closed pipe, not a full
    // one: "yes" ends at once instead of waiting forever.
    TOutputTail done;
    TSpawnOptions options;
    options.OutputFd = done.ChildEnd();
    const TSpawnResult child = SpawnProcess({"/usr/bin/yes"}, options);
    done.CloseChildEnd();
    ASSERT_GT(child.Pid, 0);
    ASSERT_TRUE(test::WaitFor([&] { return !done.Lines().empty(); }));
    done.Finish();
    int yesStatus = 0;
    ASSERT_TRUE(
        test::WaitFor([&] { return waitpid(child.Pid, &yesStatus, WNOHANG) == child.Pid; }));
    EXPECT_TRUE(WIFSIGNALED(yesStatus) && WTERMSIG(yesStatus) == SIGPIPE) << yesStatus;
}

TEST(OutputTail, FinishReturnsWhileSomeoneElseStillHoldsTheChildsEnd) {
    // A server that a child started (wineserver) may keep the pipe open for
    // long after the child: finishing must not wait for it.
    TOutputTail tail;
    TSpawnOptions options;
    options.OutputFd = tail.ChildEnd();
    const TSpawnResult child =
        SpawnProcess({"/bin/sh", "-c", "echo before; exec sleep 30"}, options);
    tail.CloseChildEnd();
    ASSERT_GT(child.Pid, 0);
    ASSERT_TRUE(test::WaitFor([&] { return !tail.Lines().empty(); }));
    tail.Finish();
    // Still holding it: Finish did not wait for the end of the pipe.
    EXPECT_EQ(waitpid(child.Pid, nullptr, WNOHANG), 0);
    kill(child.Pid, SIGKILL);
    waitpid(child.Pid, nullptr, 0);
    EXPECT_EQ(Texts(tail), Lines{"before"});
}
