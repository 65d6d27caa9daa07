// The worker with real child processes standing in for the game.
#include "launch/launch.h"
#include "launch/shell_open.h"
#include "platform/posix/process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::Exists;
using test::Quoted;

namespace {
// What a watch hands on for the user, as the window would be given it (on
// the worker's thread).
class Reports {
  public:
    void Add(const std::string& message) {
        const std::lock_guard<std::mutex> guard(lock_);
        list_.push_back(message);
    }
    std::vector<std::string> List() const {
        const std::lock_guard<std::mutex> guard(lock_);
        return list_;
    }
    void Clear() {
        const std::lock_guard<std::mutex> guard(lock_);
        list_.clear();
    }
    TLaunchReporter Sink() {
        return [this](const std::string& message) { Add(message); };
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::string> list_;
};

Reports& Reported() {
    static Reports* reports = new Reports;
    return *reports;
}

// The reports from its making on.
struct ReportRecorder {
    ReportRecorder() { Reported().Clear(); }
    std::vector<std::string> List() const { return Reported().List(); }
};

// One watch for the whole run; its workers may outlive any one test.
TGameWatch& Watch() {
    static TGameWatch* watch = new TGameWatch(Reported().Sink());
    return *watch;
}

std::atomic<bool>& MugenExited = Watch().MugenExited;

void Launch(const std::string& path) {
    Watch().Start(TLaunchBlock{0, path});
}

// A game that says it has started, runs until told to stop, and says when
// it ends. The wait is bounded so that a broken test leaves nothing behind.
std::string WaitingGame(const test::TempDir& dir, const std::string& extra = "") {
    const std::string script = dir / "game.sh";
    test::WriteScript(script,
                      test::WaitingScript(extra + "touch " + Quoted(dir / "started") + "\n",
                                          dir / "stop", "touch " + Quoted(dir / "ended") + "\n"));
    return script;
}
} // namespace

TEST(LaunchWatch, AGameThatExitsAtOnceEndsTheWatchAtOnce) {
    test::TempDir dir;
    ReportRecorder boxes;
    test::WriteScript(dir / "quick.sh", "#!/bin/sh\nexit 3\n");
    Launch(dir / "quick.sh");
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    test::WaitFor([] { return false; }, 50ms);
    EXPECT_TRUE(boxes.List().empty());
}

TEST(LaunchWatch, TheFlagStaysClearForAsLongAsTheGameRuns) {
    test::TempDir dir;
    ReportRecorder boxes;
    Launch(WaitingGame(dir));
    ASSERT_TRUE(test::WaitFor([&] { return Exists(dir / "started"); }));
    EXPECT_FALSE(MugenExited.load());
    // Still running: it has not reached its end.
    EXPECT_FALSE(Exists(dir / "ended"));
    EXPECT_FALSE(MugenExited.load());

    test::WriteFile(dir / "stop", "");
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    EXPECT_TRUE(Exists(dir / "ended"));
    EXPECT_TRUE(boxes.List().empty());
}

TEST(LaunchWatch, TwoGamesTheFirstToEndSetsTheFlag) {
    test::TempDir a;
    test::TempDir b;
    ReportRecorder boxes;
    Launch(WaitingGame(a));
    Launch(WaitingGame(b));
    ASSERT_TRUE(test::WaitFor([&] { return Exists(a / "started") && Exists(b / "started"); }));
    test::WriteFile(b / "stop", "");
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    EXPECT_FALSE(Exists(a / "ended"));
    // The other game's end sets it again, to no further effect.
    MugenExited.store(false);
    test::WriteFile(a / "stop", "");
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
}

TEST(LaunchWatch, TheGameRunsInItsOwnFolderAndOurDirectoryStaysPut) {
    test::TempDir dir;
    ReportRecorder boxes;
    fs::create_directories(dir / "game folder");
    const std::string out = dir / "out";
    const std::string script = dir / "game folder/report.sh";
    test::WriteScript(script, "#!/bin/sh\npwd -P > " + Quoted(out) + "\n");
    const fs::path before = fs::current_path();

    Launch(script);
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    EXPECT_EQ(test::ReadFile(out), fs::canonical(dir / "game folder").string() + "\n");
    EXPECT_EQ(fs::current_path(), before);

    // A relative path counts from our directory, and the child still starts
    // in the game's folder.
    fs::remove(out);
    Launch(fs::relative(script, before).string());
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    EXPECT_EQ(test::ReadFile(out), fs::canonical(dir / "game folder").string() + "\n");
    EXPECT_EQ(fs::current_path(), before);
}

TEST(LaunchWatch, ShellCharactersInThePathReachTheGameAsOneArgumentAndNoShell) {
    test::TempDir dir;
    ReportRecorder boxes;
    const std::string folder = dir / "it's \"a\" folder; $(touch pwned-dir) `touch pwned-tick`";
    fs::create_directories(folder);
    const std::string script = folder + "/run $(touch pwned) ; touch pwned2 & 'q' \"dq\" |x.sh";
    const std::string out = dir / "out";
    test::WriteScript(script, "#!/bin/sh\nprintf '%s\\n%s\\n%s\\n' \"$0\" \"$(pwd -P)\" \"$#\" > " +
                                  Quoted(out) + "\n");
    Launch(script);
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    EXPECT_EQ(test::ReadFile(out), script + "\n" + fs::canonical(folder).string() + "\n0\n");
    EXPECT_TRUE(boxes.List().empty());
    for (const std::string& where : {dir.Path(), folder, fs::current_path().string()})
        for (const char* name : {"pwned", "pwned2", "pwned-dir", "pwned-tick"})
            EXPECT_FALSE(Exists(where + "/" + name)) << where << "/" << name;
}

TEST(LaunchWatch, TheGameDoesNotInheritOurDescriptorsOrIgnoredSignals) {
    test::TempDir dir;
    ReportRecorder boxes;
    const std::string held = dir / "held.mp3";
    test::WriteFile(held, "ID3");
    // An open descriptor without close-on-exec, as a careless library might
    // leave one; the game must not end up holding our files.
    const int fd = open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto previous = signal(SIGIO, SIG_IGN);
    const std::string out = dir / "out";
    test::WriteScript(dir / "look.sh", "#!/bin/sh\nls /proc/$$/fd > " + Quoted(out) +
                                           "\ngrep SigIgn /proc/$$/status >> " + Quoted(out) +
                                           "\n");
    Launch(dir / "look.sh");
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    signal(SIGIO, previous);
    close(fd);
    const std::string seen = test::ReadFile(out);
    EXPECT_EQ(seen.find(std::to_string(fd) + "\n"), std::string::npos) << seen;
    // SIGIO is signal 29: bit 28 of the ignored-signal mask.
    const auto mask = std::stoull(seen.substr(seen.find("SigIgn:") + 7), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGIO - 1)), 0u) << seen;
}

namespace {
// Sets an environment variable for the life of the object.
class Variable {
  public:
    Variable(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name))
            saved_ = v;
        setenv(name, value.c_str(), 1);
    }
    ~Variable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Puts a folder first on PATH for the life of the object.
class PathFirst : Variable {
  public:
    explicit PathFirst(const std::string& dir)
        : Variable("PATH", dir + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")) {}
};

// A stand-in for the prefix's server: "wineserver -w" records how it was
// called and runs until told to stop.
void StandInServer(const test::TempDir& dir) {
    test::WriteScript(dir / "bin/wineserver",
                      "#!/bin/sh\nprintf '%s\\n' \"$*\" \"$WINEPREFIX\" > " +
                          Quoted(dir / "server.tmp") + "\nmv " + Quoted(dir / "server.tmp") + " " +
                          Quoted(dir / "server") + "\ni=0\nwhile [ ! -e " +
                          Quoted(dir / "server-stop") +
                          " ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
}
} // namespace

TEST(LaunchWatch, WindowsProgramsRunUnderWineFromPathInTheirFolder) {
    // Stand-ins on PATH record how Wine was called, where, and with which
    // character set: under LANG=C, Wine could not read the folder's name.
    test::TempDir dir;
    ReportRecorder boxes;
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "My Games (1.1) & M\xc3\xbcll");
    const std::string out = dir / "out";
    test::WriteScript(dir / "bin/wine", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " +
                                            Quoted(out) + "; done\npwd -P >> " + Quoted(out) +
                                            "\nprintf '%s\\n' \"$LC_CTYPE\" >> " + Quoted(out) +
                                            "\n");
    test::WriteScript(dir / "bin/wineserver", "#!/bin/sh\n");
    const std::string folder = fs::canonical(dir / "My Games (1.1) & M\xc3\xbcll").string();
    const std::string exe = folder + "/Mugen $(x).EXE";
    const std::string bat = folder + "/start me.bat";
    test::WriteFile(exe, "MZ");
    test::WriteFile(bat, "@echo off\r\n");
    PathFirst path(dir / "bin");
    Variable lang("LANG", "C");
    Variable all("LC_ALL", "");
    Variable ctype("LC_CTYPE", "");

    Launch(exe);
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    EXPECT_EQ(test::ReadFile(out), exe + "\n" + folder + "\nC.UTF-8\n");

    fs::remove(out);
    Launch(bat);
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    EXPECT_EQ(test::ReadFile(out), "cmd\n/c\n.\\start me.bat\n" + folder + "\nC.UTF-8\n");
    EXPECT_TRUE(boxes.List().empty());
}

TEST(LaunchWatch, OnWinesRoutesTheWatchLastsUntilThePrefixsServerHasEnded) {
    // A launcher that returns at once, as a batch using "start" does: the
    // game it started keeps Wine's server, and the watch, going.
    test::TempDir dir;
    ReportRecorder boxes;
    fs::create_directories(dir / "bin");
    test::WriteScript(dir / "bin/wine", "#!/bin/sh\nexit 0\n");
    StandInServer(dir);
    test::WriteFile(dir / "launcher.exe", "MZ");
    PathFirst path(dir / "bin");
    Variable prefix("WINEPREFIX", dir / "prefix");

    Launch(dir / "launcher.exe");
    ASSERT_TRUE(test::WaitFor([&] { return Exists(dir / "server"); }));
    EXPECT_EQ(test::ReadFile(dir / "server"), "-w\n" + dir / "prefix" + "\n");
    EXPECT_FALSE(MugenExited.load());
    test::WriteFile(dir / "server-stop", "");
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    test::WaitFor([] { return false; }, 50ms);
    EXPECT_TRUE(boxes.List().empty());
}

TEST(LaunchWatch, WhatWinePrintsWhenItFailsAtOnceIsShownInOneBox) {
    test::TempDir dir;
    ReportRecorder boxes;
    fs::create_directories(dir / "bin");
    // What Wine 8.0 prints for a damaged program: the loader on standard
    // error, start.exe on standard output.
    test::WriteScript(
        dir / "bin/wine",
        "#!/bin/sh\nprintf '%s\\n' '0024:err:module:map_image_into_view Could not map "
        "L\"\\\\??\\\\Z:\\\\g.exe\" section .text, file probably truncated' "
        "'wine: failed to start L\"Z:\\\\g.exe\"' >&2\n"
        "printf '%s\\n' 'Application could not be started, or no application associated with "
        "the specified file.' 'ShellExecuteEx failed: Bad EXE format for Z:\\g.exe.' ''\nexit 1\n");
    test::WriteScript(dir / "bin/wineserver", "#!/bin/sh\n");
    test::WriteFile(dir / "g.exe", "MZ");
    PathFirst path(dir / "bin");

    Launch(dir / "g.exe");
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    ASSERT_TRUE(test::WaitFor([&] { return !boxes.List().empty(); }));
    test::WaitFor([] { return false; }, 50ms);
    ASSERT_EQ(boxes.List().size(), 1u);
    EXPECT_EQ(boxes.List()[0],
              "Can't open \"" + dir / "g.exe" +
                  "\": the file is damaged, or it is not a program for "
                  "this kind of computer.\n\nWine printed:\n"
                  "0024:err:module:map_image_into_view Could not map "
                  "L\"\\\\??\\\\Z:\\\\g.exe\" section .text, file probably truncated\n"
                  "wine: failed to start L\"Z:\\\\g.exe\"\n"
                  "Application could not be started, or no application associated "
                  "with the specified file.\n"
                  "ShellExecuteEx failed: Bad EXE format for Z:\\g.exe.");
}

TEST(LaunchWatch, TheEnvironmentIsTheOneOfTheMomentOfThePress) {
    // The worker must not read the environment itself: it is taken when the
    // launch starts, so a change right after the press does not reach it.
    test::TempDir dir;
    ReportRecorder boxes;
    fs::create_directories(dir / "bin");
    const std::string out = dir / "out";
    test::WriteScript(dir / "bin/wine", "#!/bin/sh\nprintf '%s\\n' \"$1\" > " + Quoted(out) + "\n");
    test::WriteScript(dir / "bin/wineserver", "#!/bin/sh\n");
    test::WriteFile(dir / "game.exe", "MZ");
    {
        PathFirst path(dir / "bin");
        Launch(dir / "game.exe");
    }
    ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); }));
    EXPECT_EQ(test::ReadFile(out), dir / "game.exe" + "\n");
    test::WaitFor([] { return false; }, 50ms);
    EXPECT_TRUE(boxes.List().empty());
}

TEST(LaunchWatch, AFileForTheDesktopEndsTheWatchAtOnceAndTheOpenerIsReaped) {
    test::TempDir dir;
    ReportRecorder boxes;
    fs::create_directories(dir / "bin");
    const std::string pidFile = dir / "pid";
    // An opener that lingers, as some desktops' do until the viewer closes.
    test::WriteScript(dir / "bin/xdg-open",
                      test::WaitingScript("echo $$ > " + Quoted(pidFile + ".tmp") + "\nmv " +
                                              Quoted(pidFile + ".tmp") + " " + Quoted(pidFile) +
                                              "\n",
                                          dir / "stop"));
    test::WriteFile(dir / "notes.txt", "hello");
    PathFirst path(dir / "bin");

    Launch(dir / "notes.txt");
    ASSERT_TRUE(test::WaitFor([&] { return MugenExited.load() && Exists(pidFile); }));
    const std::string proc = "/proc/" + std::to_string(std::stol(test::ReadFile(pidFile)));
    EXPECT_TRUE(Exists(proc)) << "the opener should still be running";
    // A later launch clears the flag: the opener's end is no game's, and
    // must not end that launch's watch.
    MugenExited.store(false);
    test::WriteFile(dir / "stop", "");
    // A child that is not reaped stays in /proc as a zombie.
    EXPECT_TRUE(test::WaitFor([&] { return !Exists(proc); }));
    test::WaitFor([] { return false; }, 100ms);
    EXPECT_FALSE(MugenExited.load());
    MugenExited.store(true);
    EXPECT_TRUE(boxes.List().empty());
}

TEST(LaunchWatch, WhenNothingCanStartOneErrorBoxAndTheWatchEndsAtOnce) {
    test::TempDir dir;
    fs::create_directories(dir / "folder");
    test::WriteFile(dir / "noexec.sh", "#!/bin/sh\ntouch ran\n");
    chmod((dir / "noexec.sh").c_str(), 0644);
    test::WriteScript(dir / "badinterp.sh", "#!/nonexistent/interpreter\n");
    test::WriteFile(dir / "a&b.bat", "@echo off\r\n");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"", "No such file or directory"},
        {dir / "missing.exe", "No such file or directory"},
        {dir / "folder", "Is a directory"},
        {dir / "noexec.sh", "Permission denied"},
        {dir / "badinterp.sh", "No such file or directory"},
        {"c:\\mugen\\mugen.exe", ""},
        {dir / "a&b.bat", "the batch interpreter can't run a file whose name holds"},
    };
    for (const auto& c : cases) {
        ReportRecorder boxes;
        Launch(c.path);
        ASSERT_TRUE(test::WaitFor([] { return MugenExited.load(); })) << c.path;
        // The report is handed on before the flag is set.
        const std::vector<std::string> reports = boxes.List();
        ASSERT_FALSE(reports.empty()) << c.path;
        test::WaitFor([] { return false; }, 50ms);
        ASSERT_EQ(boxes.List().size(), 1u) << c.path;
        EXPECT_TRUE(reports[0].starts_with("Can't open \"" + c.path + "\": ")) << reports[0];
        EXPECT_NE(reports[0].find(c.reason), std::string::npos) << reports[0];
    }
    EXPECT_FALSE(Exists(dir / "ran"));
}

TEST(LaunchWatch, AWorkerThatCannotBeCreatedEndsTheWatch) {
    test::TempDir dir;
    ReportRecorder boxes;
    test::WriteScript(dir / "game.sh", "#!/bin/sh\ntouch " + Quoted(dir / "ran") + "\n");
    // Thread stacks larger than the address space: creating a thread fails
    // for real.
    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 50), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    Launch(dir / "game.sh");
    const bool setAtOnce = MugenExited.load();
    ASSERT_EQ(pthread_setattr_default_np(&saved), 0);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    EXPECT_TRUE(setAtOnce);
    EXPECT_FALSE(Exists(dir / "ran"));
}

TEST(Spawn, WaitsForItsOwnChildOnly) {
    test::TempDir dir;
    // Another child of ours that ends first is left alone for its owner.
    const TSpawnResult other = SpawnProcess({"/bin/true"}, "");
    ASSERT_GT(other.Pid, 0);
    const std::string script = dir / "slow.sh";
    test::WriteScript(script, "#!/bin/sh\nwhile [ ! -e " + Quoted(dir / "stop") +
                                  " ]; do sleep 0.02; done\n");
    const TSpawnResult game = SpawnProcess({script}, dir.Path());
    ASSERT_GT(game.Pid, 0);
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        WaitForProcess(game.Pid);
        done = true;
    });
    test::WriteFile(dir / "stop", "");
    const bool returned = test::WaitFor([&] { return done.load(); });
    // The thread must be joined on every way out; ending the child ends a
    // wait that did not return by itself.
    if (!returned)
        kill(game.Pid, SIGKILL);
    waiter.join();
    ASSERT_TRUE(returned);
    int status = 0;
    EXPECT_EQ(waitpid(other.Pid, &status, 0), other.Pid)
        << "the other child was reaped by the wait";
    EXPECT_EQ(SpawnProcess({dir / "missing"}, "").Error.Code, ENOENT);
    EXPECT_EQ(SpawnProcess({"/bin/true"}, dir / "missing").Error.Code, ENOENT);
}

TEST(LaunchWatch, AWatchDestroyedWhileItsWorkersReportIsNeverTouched) {
    test::TempDir dir;
    // Reports race the end of the watch: some are handed on before it goes,
    // none after, and the workers end normally.
    for (int i = 0; i < 100; ++i) {
        auto gone = std::make_shared<std::atomic<bool>>(false);
        auto late = std::make_shared<std::atomic<int>>(0);
        auto watch = std::make_unique<TGameWatch>([gone, late](const std::string&) {
            if (gone->load())
                ++*late;
        });
        watch->Start(TLaunchBlock{0, dir / "missing"});
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(50 * i));
        watch.reset();
        gone->store(true);
        // The worker may still be running; it must not report any more.
        test::WaitFor([] { return false; }, 2ms);
        EXPECT_EQ(late->load(), 0);
    }
    test::WaitFor([] { return false; }, 200ms);
}

TEST(ShellOpen, TheGameStartsInItsPathsDirectoryPart) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"c:\\mugen\\mugen.exe", "c:\\mugen\\"},
        {"mugen.exe", ""},
        {"", ""},
        {"c:mugen.exe", "c:"},
        {"\\\\server\\share\\m\xc3\xbc gen\\go.bat", "\\\\server\\share\\m\xc3\xbc gen\\"},
        {"c:\\games/mugen.exe", "c:\\"}, // "/" is no separator for it
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellDirectoryPart(c.path), c.folder) << c.path;
}
