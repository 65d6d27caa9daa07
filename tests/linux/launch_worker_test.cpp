// A worker that meets an exception: it must not take the program down, the
// user is told, and the watch ends. Memory running out is made real for the
// first allocation of the next thread that starts.
#include "launch/launch.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace std::chrono_literals;

namespace {
std::atomic<bool> failFirstOnNewThread{false};
// Every thread already running has allocated by the time the test arms the
// failure, so only a thread started after that meets it.
thread_local bool allocatedBefore = false;
} // namespace

void* operator new(std::size_t size) {
    const bool first = !allocatedBefore;
    allocatedBefore = true;
    if (first && failFirstOnNewThread.load() && failFirstOnNewThread.exchange(false))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

TEST(LaunchWorker, OutOfMemoryOnTheWorkerIsReportedAndEndsTheWatch) {
    test::TempDir dir;
    std::mutex lock;
    std::vector<std::string> reports;
    const auto taken = [&] {
        const std::lock_guard<std::mutex> guard(lock);
        return reports;
    };
    // Long enough that the worker's copies of it need the heap.
    const std::string game = dir / "a game with a name longer than any short string.sh";
    test::WriteFile(game, "#!/bin/sh\ntouch ran\n");
    chmod(game.c_str(), 0755);

    TGameWatch watch([&](const std::string& message) {
        const std::lock_guard<std::mutex> guard(lock);
        reports.push_back(message);
    });
    failFirstOnNewThread.store(true);
    watch.Start(TLaunchBlock{0, game});
    ASSERT_TRUE(test::WaitFor([&] { return watch.MugenExited.load(); }));
    EXPECT_FALSE(failFirstOnNewThread.load()) << "the worker never allocated";
    // Handed on before the flag is set.
    ASSERT_EQ(taken().size(), 1u);
    test::WaitFor([] { return false; }, 50ms);
    ASSERT_EQ(taken().size(), 1u);
    EXPECT_EQ(taken()[0], "Can't open \"" + game + "\": Cannot allocate memory");
    EXPECT_FALSE(test::Exists(dir / "ran"));

    // The next launch works as usual.
    watch.Start(TLaunchBlock{0, game});
    ASSERT_TRUE(test::WaitFor([&] { return watch.MugenExited.load(); }));
    EXPECT_EQ(taken().size(), 1u);
}
