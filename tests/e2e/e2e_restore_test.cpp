// The real program under Xvfb shuffles a folder while a script stands in for
// the game; a track is copied in meanwhile and another renamed by hand. After
// the window has closed, "vintorel --restore-names" (no display, folders
// from "Setting.dat") gives every track its former name back, and the one
// renamed by hand keeps its new name.
#include "e2e_support.h"
#include "rotation_support.h"
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Folder = std::map<std::string, std::string>;
using test::Exists;
using test::PollFor;
using test::Quoted;

namespace {
// Waits for a few new arrangements of the folder's numbered names.
bool Reshuffled(const std::string& folder, std::size_t count, int times) {
    std::set<Folder> seen;
    return PollFor(
        [&] {
            const Folder now = test::Snapshot(folder);
            if (now.size() == count && test::IsRotation(now, count))
                seen.insert(now);
            return static_cast<int>(seen.size()) >= times;
        },
        60s);
}

// Renames a file the way a person would, between two ticks: the folder's
// lock keeps the window's step out meanwhile.
void RenameByHand(const std::string& folder, const std::string& bytes, const std::string& to) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    for (const auto& [name, b] : test::Snapshot(folder)) {
        if (b == bytes) {
            EXPECT_EQ(renameat(fd, name.c_str(), fd, to.c_str()), 0) << name;
        }
    }
    close(fd);
}
} // namespace

TEST(EndToEnd, RestoreNamesGivesBackWhatTheWindowsTicksTook) {
    test::TempDir start;
    const std::string music = start / "Stage Music";
    std::filesystem::create_directories(music);
    Folder original;
    for (const char* song : {"Opening.mp3", "Boss Theme.MP3", "Ending.mp3", "Ünïcode ♪.mp3",
                             "Rain \xff.mp3", "7.mp3"}) {
        test::WriteFile(music + "/" + song, song);
        original[song] = song;
    }

    const std::string game = start / "game.sh";
    const std::string stop = start / "stop";
    test::WriteFile(game, "#!/bin/sh\ni=0\nwhile [ ! -e " + Quoted(stop) +
                              " ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\n");
    chmod(game.c_str(), 0755);
    const test::StopFileAtEnd stopGame{stop};

    {
        e2e::StartedApp app(start.Path(), "\xEF\xBB\xBF" + game + "\r\n1\r\n" + music + "\r\n");
        ASSERT_TRUE(app.Window()) << app.Output().toStdString();
        app.Click(368 + 52, 324 + 12); // "Launch MUGEN"
        ASSERT_TRUE(Reshuffled(music, original.size(), 2)) << app.Output().toStdString();

        // A track copied in while the game runs, then more ticks.
        test::WriteFile(music + "/Late Arrival.mp3", "Late Arrival.mp3");
        original["Late Arrival.mp3"] = "Late Arrival.mp3";
        ASSERT_TRUE(Reshuffled(music, original.size(), 2));
        // A track renamed by hand, then more ticks: its new name is the one
        // to come back.
        RenameByHand(music, "Ending.mp3", "Finale.mp3");
        original.erase("Ending.mp3");
        original["Finale.mp3"] = "Ending.mp3";
        ASSERT_TRUE(Reshuffled(music, original.size(), 2));

        test::WriteFile(stop, "");
        // Once the watch has seen the game end, a tick switches the timer off.
        std::this_thread::sleep_for(3s);
        app.Keys(QStringLiteral("alt+c"));
        ASSERT_TRUE(app.Program().WaitForExit());
    }
    const Folder shuffled = test::Snapshot(music);
    ASSERT_TRUE(test::IsRotation(shuffled, original.size()));

    QProcess restore;
    auto env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    restore.setProcessEnvironment(env);
    restore.setWorkingDirectory(QString::fromStdString(start.Path()));
    restore.start(QStringLiteral(VINTOREL_BINARY), {QStringLiteral("--restore-names")});
    ASSERT_TRUE(restore.waitForFinished(60000));
    const std::string out = restore.readAllStandardOutput().toStdString();
    EXPECT_EQ(restore.exitCode(), 0) << out << restore.readAllStandardError().toStdString();
    EXPECT_EQ(test::Snapshot(music), original) << out;
    // One line for each file that got its name back.
    std::size_t lines = 0;
    for (auto at = out.find(" -> "); at != std::string::npos; at = out.find(" -> ", at + 1))
        ++lines;
    EXPECT_EQ(lines, original.size()) << out;
    EXPECT_NE(out.find("/Stage Music/"), std::string::npos) << out;
}
