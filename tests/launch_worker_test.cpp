// A worker that meets an exception: it must not take the program down, the
// user is told, and the watch ends. Memory running out is made real for the
// first allocation of the next thread that starts.
#include "launch/launch.h"
#include "test_support.h"
#include "widgets/application.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sys/stat.h>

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
    test::BoxRecorder boxes;
    // Long enough that the worker's copies of it need the heap.
    const std::string game = dir / "a game with a name longer than any short string.sh";
    test::WriteFile(game, "#!/bin/sh\ntouch ran\n");
    chmod(game.c_str(), 0755);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(game));

    TGameWatch watch;
    QObject::connect(&watch, &TGameWatch::LaunchFailed,
                     [](const QString& message) { ShowException(message); });
    failFirstOnNewThread.store(true);
    watch.Start(TLaunchBlock{0, shown});
    ASSERT_TRUE(test::WaitFor([&] { return watch.MugenExited.load(); }));
    EXPECT_FALSE(failFirstOnNewThread.load()) << "the worker never allocated";
    ASSERT_TRUE(test::WaitFor([&] { return !boxes.boxes.empty(); }));
    test::WaitFor([] { return false; }, 50ms);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, TBoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].text.toStdString(),
              ErrorBoxText(QStringLiteral("Can't open \"%1\": Cannot allocate memory").arg(shown))
                  .toStdString());
    EXPECT_FALSE(test::Exists(dir / "ran"));

    // The next launch works as usual.
    watch.Start(TLaunchBlock{0, shown});
    ASSERT_TRUE(test::WaitFor([&] { return watch.MugenExited.load(); }));
    EXPECT_EQ(boxes.boxes.size(), 1u);
}
