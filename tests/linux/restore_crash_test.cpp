// Folder steps that keep the record of former names are killed over and
// over: at random moments, and right after a step has written its record and
// before its first rename, the moment a crash would hurt most. Tracks come
// in between the kills. Afterwards every file is there, and --restore-names
// gives each one the name it had before the first step.
#include "driver_support.h"
#include "rotation_support.h"
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sys/wait.h>
#include <thread>

using test::DriverProcess;
using test::TempDir;

namespace {
constexpr auto kBound = std::chrono::seconds(30);
} // namespace

TEST(RestoreAfterCrashes, EveryFormerNameComesBack) {
    TempDir dir(test::FastBase());
    test::Files original;
    auto add = [&](const std::string& name) {
        dir.Write(name, "bytes of " + name);
        original[name] = "bytes of " + name;
    };
    for (int k = 0; k < 300; ++k)
        add("Song " + std::to_string(k) + ".mp3");

    std::mt19937 rng(20240611);
    int diedAfterRecord = 0;
    for (int i = 0; i < 40; ++i) {
        // New tracks while the game runs: the next step records them first.
        for (int k = 0; k < 3; ++k)
            add("Late " + std::to_string(i) + "-" + std::to_string(k) + ".MP3");
        if (i % 3 == 0) {
            DriverProcess driver({"tick", dir.Path(), std::to_string(i)},
                                 {"VINTOREL_DIE_AFTER_RECORD=1"});
            const int status = driver.Wait(kBound);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            ++diedAfterRecord;
            // Nothing was renamed: the new tracks still have their names.
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(test::Exists(
                    dir / ("Late " + std::to_string(i) + "-" + std::to_string(k) + ".MP3")));
        } else {
            DriverProcess driver({"tick", dir.Path(), std::to_string(i)});
            ASSERT_TRUE(driver.WaitForOutput(1 + static_cast<std::size_t>(i % 4), kBound));
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
            driver.Kill();
        }
        ASSERT_EQ(test::Contents(test::Snapshot(dir.Path())), test::Contents(original))
            << "after kill " << i;
    }
    EXPECT_EQ(diedAfterRecord, 14);

    // The program itself restores, from the same state folder.
    QProcess restore;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    restore.setProcessEnvironment(env);
    restore.start(QStringLiteral(VINTOREL_BINARY),
                  {QStringLiteral("--restore-names"), QString::fromStdString(dir.Path())});
    ASSERT_TRUE(restore.waitForFinished(60000));
    EXPECT_EQ(restore.exitCode(), 0) << restore.readAllStandardError().toStdString();
    EXPECT_EQ(test::Snapshot(dir.Path()), original);
}
