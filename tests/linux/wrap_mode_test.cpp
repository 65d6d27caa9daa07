// "vintorel --wrap -- COMMAND" with the real binary and no display: a shell
// script stands in for the game. The folders are shuffled before it starts
// and while it runs; its exit status, and a signal that ended it, come back
// as ours; signals sent to us reach it, and a Ctrl-C on the terminal reaches
// it once; a folder that can't be listed is said once per failure; after it
// ends nothing is renamed, and --restore-names gives the names back.
#include "platform/state_file.h"
#include "rotation_support.h"
#include "shuffle/former_names.h"
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Folder = std::map<std::string, std::string>;
using test::Exists;
using test::PollFor;
using test::Quoted;

namespace {
bool Numbered(const Folder& folder) {
    return !folder.empty() && test::IsRotation(folder, folder.size());
}

// The program, started from start with the arguments and without any
// display.
class Wrapper {
  public:
    Wrapper(const std::string& start, const QStringList& args) {
        auto env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(QString::fromStdString(start));
        process_.start(QStringLiteral(VINTOREL_BINARY), args);
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~Wrapper() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    void Signal(int sig) { kill(static_cast<pid_t>(process_.processId()), sig); }
    // The exit code; -1 on a timeout or a crash.
    int Wait(std::chrono::milliseconds timeout = 30s) {
        if (!process_.waitForFinished(static_cast<int>(timeout.count())))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    std::string Errors() { return process_.readAllStandardError().toStdString(); }
    std::string Output() { return process_.readAllStandardOutput().toStdString(); }

  private:
    QProcess process_;
};

QStringList Wrap(const std::string& script) {
    return {QStringLiteral("--wrap"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
            QStringLiteral("-c"), QString::fromStdString(script)};
}

struct GameFolder {
    test::TempDir start;
    std::string music = start / "Stage Music";
    Folder original;
    explicit GameFolder(const std::string& interval = "1", const std::string& moreFolders = "") {
        std::filesystem::create_directory(music);
        for (const char* song : {"Opening.mp3", "Boss Theme.MP3", "Ending.mp3", "Credits.mp3"}) {
            test::WriteFile(music + "/" + song, song);
            original[song] = song;
        }
        test::WriteFile(start / "Setting.dat", "\xEF\xBB\xBF/no/game\r\n" + interval + "\r\n" +
                                                   moreFolders + music + "\r\n");
    }
};

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(Wrap, ShufflesBeforeAndWhileTheCommandRunsThenPassesItsStatusOnAndStops) {
    GameFolder s;
    const std::string stop = s.start / "stop";
    // The game notes what it finds once the first shuffle, which follows
    // its start at once, is through; then it runs until told.
    Wrapper w(s.start.Path(),
              Wrap("i=0; while [ ! -e " + Quoted(s.music + "/3.mp3") +
                   " ] && [ $i -lt 600 ]; do sleep 0.01; i=$((i+1)); done; ls " + Quoted(s.music) +
                   " > " + Quoted(s.start / "seen.tmp") + "; mv " + Quoted(s.start / "seen.tmp") +
                   " " + Quoted(s.start / "seen") + "; i=0; while [ ! -e " + Quoted(stop) +
                   " ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; exit 42"));
    ASSERT_TRUE(PollFor([&] { return Exists(s.start / "seen"); }, 30s)) << w.Errors();
    EXPECT_EQ(test::ReadFile(s.start / "seen"), "0.mp3\n1.mp3\n2.mp3\n3.mp3\n");

    std::set<Folder> arrangements;
    EXPECT_TRUE(PollFor(
        [&] {
            const Folder now = test::Snapshot(s.music);
            if (Numbered(now))
                arrangements.insert(now);
            return arrangements.size() >= 3;
        },
        60s))
        << arrangements.size() << " arrangements";
    for (const Folder& f : arrangements)
        EXPECT_EQ(test::Contents(f), test::Contents(s.original));

    test::WriteFile(stop, "");
    EXPECT_EQ(w.Wait(), 42) << w.Errors();
    const Folder settled = test::Snapshot(s.music);
    EXPECT_TRUE(Numbered(settled));
    std::this_thread::sleep_for(2500ms); // more than two periods
    EXPECT_EQ(test::Snapshot(s.music), settled) << "renamed after the command ended";
    EXPECT_EQ(w.Errors(), "");

    Wrapper restore(s.start.Path(), {QStringLiteral("--restore-names")});
    EXPECT_EQ(restore.Wait(), 0) << restore.Errors();
    EXPECT_EQ(Count(restore.Output(), " -> "), 4);
    EXPECT_EQ(test::Snapshot(s.music), s.original);
}

TEST(Wrap, SignalsReachTheCommandAndItsEndComesBack) {
    const struct {
        int sig;
        const char* script;
        int code;
    } cases[] = {
        // It handles the signal and ends as it likes.
        {SIGTERM, "trap 'exit 7' TERM; touch ready; while :; do sleep 0.05; done", 7},
        // The signal ends it: 128 + the signal's number.
        {SIGTERM, "touch ready; exec sleep 60", 128 + SIGTERM},
        {SIGHUP, "touch ready; exec sleep 60", 128 + SIGHUP},
        {SIGINT, "touch ready; exec sleep 60", 128 + SIGINT},
    };
    for (const auto& c : cases) {
        GameFolder s("3600");
        Wrapper w(s.start.Path(), Wrap(c.script));
        ASSERT_TRUE(PollFor([&] { return Exists(s.start / "ready"); }, 30s)) << w.Errors();
        // The command is "sleep" by now, or the shell with its trap set.
        std::this_thread::sleep_for(200ms);
        w.Signal(c.sig);
        EXPECT_EQ(w.Wait(), c.code) << c.script;
    }
}

// The command gets the signal state we got: one that came ignored (nohup)
// stays ignored, and none of those we pass on comes blocked.
TEST(Wrap, TheCommandKeepsTheSignalsThatCameIgnoredAndGetsNoneBlocked) {
    GameFolder s("3600");
    const std::string seen = s.start / "seen";
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(s.start.Path()));
    const std::string script = "grep -E '^Sig(Blk|Ign)' /proc/$$/status > " + Quoted(seen) +
                               ".tmp && mv " + Quoted(seen) + ".tmp " + Quoted(seen);
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("trap '' HUP; exec \"$0\" \"$@\""),
                   QStringLiteral(VINTOREL_BINARY), QStringLiteral("--wrap"), QStringLiteral("--"),
                   QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                   QString::fromStdString(script)});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::string status = test::ReadFile(seen);
    const auto mask = [&](const std::string& name) {
        const std::size_t at = status.find(name + ":");
        return at == std::string::npos
                   ? ~0ULL
                   : std::stoull(status.substr(at + name.size() + 1), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk"), 0U) << status;
    EXPECT_NE(mask("SigIgn") & (1ULL << (SIGHUP - 1)), 0U) << status;
}

// A launcher may leave SIGCHLD ignored, and the system would then reap the
// command unseen: its end must still end the run, and its status come back.
TEST(Wrap, TheCommandsEndIsSeenWhereSigchldCameIgnored) {
    GameFolder s;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGCHLD, SIG_IGN);
        if (chdir(s.start.Path().c_str()) == 0)
            execl(VINTOREL_BINARY, "vintorel", "--wrap", "--", "/bin/sh", "-c", "exit 3",
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    const bool ended = PollFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the command's end was not seen";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

// A Ctrl-C on the terminal goes to its foreground process group: to us and
// to the command, which stays in our group so that the shell's job control
// works. We don't pass it on a second time; but when the command has left
// our group (setsid), only we get it, and we pass it on.
TEST(Wrap, ACtrlCOnTheTerminalReachesTheCommand) {
    for (const bool ownSession : {false, true}) {
        GameFolder s("3600");
        // The command counts its SIGINTs and ends after the second.
        const std::string script = "n=0; trap 'n=$((n+1)); echo got $n' INT; echo ready; "
                                   "while [ $n -lt 2 ]; do sleep 0.05; done; exit 5";
        std::vector<std::string> args = {VINTOREL_BINARY, "--wrap", "--"};
        if (ownSession)
            args.push_back("/usr/bin/setsid");
        for (const char* a : {"/bin/bash", "-c"})
            args.push_back(a);
        args.push_back(script);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int terminal = -1;
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A session leader on the terminal, as a shell's foreground job.
            if (chdir(s.start.Path().c_str()) != 0)
                _exit(127);
            unsetenv("DISPLAY");
            unsetenv("QT_QPA_PLATFORM");
            execv(VINTOREL_BINARY, argv.data());
            _exit(127);
        }
        std::string seen;
        auto readSome = [&] {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0)
                return 1;
            char buffer[256];
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n > 0)
                seen.append(buffer, static_cast<std::size_t>(n));
            return static_cast<int>(n);
        };
        auto readUntil = [&](const std::string& text) {
            return PollFor(
                [&] {
                    readSome();
                    return seen.find(text) != std::string::npos;
                },
                30s);
        };
        EXPECT_TRUE(readUntil("ready")) << seen;
        ASSERT_EQ(write(terminal, "\x03", 1), 1);
        EXPECT_TRUE(readUntil("got 1")) << seen;
        ASSERT_EQ(write(terminal, "\x03", 1), 1);
        EXPECT_TRUE(readUntil("got 2")) << seen;
        int status = 0;
        ASSERT_TRUE(PollFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s));
        // What is left, up to the end of the terminal's output.
        PollFor([&] { return readSome() <= 0 && errno != EAGAIN; }, 30s);
        close(terminal);
        EXPECT_EQ(Count(seen, "got "), 2) << seen;
        ASSERT_TRUE(WIFEXITED(status)) << seen;
        EXPECT_EQ(WEXITSTATUS(status), 5) << seen;
    }
}

TEST(Wrap, AFolderThatCantBeListedIsSaidOncePerFailureAndTheOthersGoOn) {
    test::TempDir place;
    const std::string flaky = place / "Flaky";
    GameFolder s("1", flaky + "\r\n");
    const std::string stop = s.start / "stop";
    Wrapper w(s.start.Path(), Wrap("while [ ! -e " + Quoted(stop) + " ]; do sleep 0.05; done"));

    // Several ticks while it is missing: the others are shuffled all along.
    auto reshuffles = [&](int count) {
        std::set<Folder> seen;
        return PollFor(
            [&] {
                const Folder now = test::Snapshot(s.music);
                if (Numbered(now))
                    seen.insert(now);
                return static_cast<int>(seen.size()) >= count;
            },
            60s);
    };
    EXPECT_TRUE(reshuffles(3));
    // It comes back and is shuffled, then goes again.
    std::filesystem::create_directory(flaky);
    test::WriteFile(flaky + "/Song.mp3", "song");
    EXPECT_TRUE(PollFor([&] { return Exists(flaky + "/0.mp3"); }, 30s));
    std::filesystem::remove_all(flaky);
    EXPECT_TRUE(reshuffles(3));
    test::WriteFile(stop, "");
    EXPECT_EQ(w.Wait(), 0);
    const std::string errors = w.Errors();
    EXPECT_EQ(Count(errors, "Cannot list the folder \"" + flaky + "\""), 2) << errors;
    EXPECT_EQ(Count(errors, "\n"), 2) << errors;
}

// The folders are drawn before the command starts, so its first look finds
// numbers only; the options end at the command's first word, as env's do,
// so a command line that holds a "--" of its own (Steam's %command%) reaches
// the command as it stands, with or without a "--" of ours before it.
TEST(Wrap, DrawsBeforeTheCommandStartsWhichGetsItsWordsAsTheyStand) {
    GameFolder s;
    const std::string found = s.start / "found";
    const std::string script = "ls " + Quoted(s.music) + " > " + Quoted(found) +
                               "; printf '%s\\n' \"$@\" > " + Quoted(s.start / "args");
    const QStringList steam = {QStringLiteral("reaper"),  QStringLiteral("SteamLaunch"),
                               QStringLiteral("AppId=1"), QStringLiteral("--"),
                               QStringLiteral("proton"),  QStringLiteral("waitforexitandrun"),
                               QStringLiteral("game.exe")};
    for (const bool ours : {false, true}) {
        SCOPED_TRACE(ours ? "after --" : "no --");
        QStringList args = {QStringLiteral("--wrap")};
        if (ours)
            args << QStringLiteral("--");
        args << QStringLiteral("/bin/sh") << QStringLiteral("-c") << QString::fromStdString(script)
             << QStringLiteral("sh") << steam;
        Wrapper w(s.start.Path(), args);
        EXPECT_EQ(w.Wait(), 0) << w.Errors();
        EXPECT_EQ(test::ReadFile(found), "0.mp3\n1.mp3\n2.mp3\n3.mp3\n");
        EXPECT_EQ(test::ReadFile(s.start / "args"),
                  "reaper\nSteamLaunch\nAppId=1\n--\nproton\nwaitforexitandrun\ngame.exe\n");
    }
}

// A Windows program or batch file is no program the kernel runs: said how
// to run it, and nothing is renamed.
TEST(Wrap, AWindowsProgramIsToldToGoThroughWine) {
    GameFolder s;
    for (const char* name : {"game.exe", "Game.EXE", "start.bat"}) {
        const std::string program = s.start / name;
        test::WriteScript(program, "");
        test::WriteFile(program, "MZ not a real program");
        Wrapper w(s.start.Path(), {QStringLiteral("--wrap"), QStringLiteral("--"),
                                   QString::fromStdString(program)});
        EXPECT_EQ(w.Wait(), 126) << name;
        const std::string errors = w.Errors();
        EXPECT_NE(errors.find("run it through Wine: vintorel --wrap wine "), std::string::npos)
            << errors;
        EXPECT_EQ(test::Snapshot(s.music), s.original) << name;
    }
}

// "wine start game.exe" returns at once while the program it started runs
// on: --wrap goes on until the prefix's server has ended, and then passes on
// wine's own status. Here a stand-in wine returns 5 at once, and the
// stand-in server beside it waits for a file.
TEST(Wrap, AWineCommandThatReturnsAtOnceIsFollowedThroughItsPrefix) {
    GameFolder s;
    const std::string bin = s.start / "bin";
    std::filesystem::create_directory(bin);
    const std::string gone = s.start / "game over";
    test::WriteScript(bin + "/wine", "#!/bin/sh\nexit 5\n");
    test::WriteScript(bin + "/wineserver",
                      "#!/bin/sh\n[ \"$1\" = -w ] || exit 1\ni=0\nwhile [ ! -e " + Quoted(gone) +
                          " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n");
    Wrapper w(s.start.Path(), {QStringLiteral("--wrap"), QString::fromStdString(bin + "/wine"),
                               QStringLiteral("start"), QStringLiteral("game.exe")});
    // Ticks every second while the server lives.
    Folder first;
    EXPECT_TRUE(PollFor([&] { return Numbered(first = test::Snapshot(s.music)); }, 30s));
    EXPECT_TRUE(PollFor([&] { return test::Snapshot(s.music) != first; }, 30s))
        << "no tick while the Wine program runs on";
    test::WriteFile(gone, "");
    EXPECT_EQ(w.Wait(), 5) << w.Errors();
}

TEST(Wrap, WithoutSettingsTheGameStillStarts) {
    GameFolder s;
    std::filesystem::remove(s.start / "Setting.dat");
    Wrapper w(s.start.Path(), Wrap("exit 3"));
    EXPECT_EQ(w.Wait(), 3);
    const std::string errors = w.Errors();
    EXPECT_NE(errors.find("Can't load \"Setting.dat\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("the game starts without shuffling"), std::string::npos) << errors;
}

// The bytes of argv, as they are: runs the program and returns its exit
// code and standard output.
std::pair<int, std::string> RunRaw(const std::string& start, std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0)
        return {-1, ""};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (chdir(start.c_str()) != 0)
            _exit(125);
        unsetenv("DISPLAY");
        std::vector<char*> argv{const_cast<char*>(VINTOREL_BINARY)};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(VINTOREL_BINARY, argv.data());
        _exit(125);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(Wrap, ArgumentsThatAreNotUtf8ReachTheCommandAndNameTheirFolders) {
    GameFolder s;
    const auto [status, output] = RunRaw(s.start.Path(), {"--wrap", "--", "/usr/bin/printf", "[%s]",
                                                          "a\xff"
                                                          "b"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "[a\xff"
                      "b]");

    const std::string odd = s.start / "Mus\xff"
                                      "ic";
    std::filesystem::create_directory(odd);
    test::WriteFile(odd + "/Song.mp3", "song");
    const auto [restored, said] = RunRaw(s.start.Path(), {"--restore-names", odd});
    EXPECT_EQ(restored, 0) << said;
    EXPECT_EQ(said, "vintorel: " + odd + ": nothing to restore\n");
}

TEST(Wrap, ACommandThatCantStartRenamesNothing) {
    GameFolder s;
    const std::string noShebang = s.start / "no-shebang";
    test::WriteScript(noShebang, "");
    test::WriteFile(noShebang, "echo hello\n");
    const std::string noInterpreter = s.start / "no-interpreter";
    test::WriteScript(noInterpreter, "");
    test::WriteFile(noInterpreter, "#!/no/such/interpreter\necho hello\n");
    const std::string damaged = s.start / "damaged";
    test::WriteScript(damaged, "");
    test::WriteFile(damaged, std::string("\x7f"
                                         "ELF\x02\x01\x01",
                                         7) +
                                 std::string(40, '\x01'));
    for (const std::string& command : {noShebang, noInterpreter, damaged}) {
        Wrapper w(s.start.Path(), {QStringLiteral("--wrap"), QStringLiteral("--"),
                                   QString::fromStdString(command)});
        const int status = w.Wait();
        EXPECT_TRUE(status == 126 || status == 127) << command << ": " << status;
        EXPECT_NE(w.Errors().find("can't run \"" + command + "\""), std::string::npos) << command;
        EXPECT_EQ(test::Snapshot(s.music), s.original) << command;
    }
}

TEST(Wrap, ACommandThatCantBeRunRenamesNothing) {
    GameFolder s;
    for (const char* command : {"/no/such/game", "no-such-game-on-path"}) {
        Wrapper w(s.start.Path(),
                  {QStringLiteral("--wrap"), QStringLiteral("--"), QString::fromLatin1(command)});
        EXPECT_EQ(w.Wait(), 127);
        EXPECT_NE(w.Errors().find("can't run \"" + std::string(command) + "\""), std::string::npos);
    }
    Wrapper folder(s.start.Path(), {QStringLiteral("--wrap"), QStringLiteral("--"),
                                    QString::fromStdString(s.music)});
    EXPECT_EQ(folder.Wait(), 126);
    EXPECT_EQ(test::Snapshot(s.music), s.original);
}

// A folder listed for its mp3 and for its ogg files, and a mask of no kind:
// each kind is shuffled among itself, the unknown mask is said once with the
// masks there are, and a restore of the folder by its ogg entry, as the
// command line takes it, gives every kind's names back.
TEST(Wrap, EachKindOfAFolderIsShuffledAndRestored) {
    GameFolder s;
    for (const char* song : {"Intro.ogg", "Loop.OGG", "Outro.ogg"}) {
        test::WriteFile(s.music + "/" + song, song);
        s.original[song] = song;
    }
    const std::string ogg = s.music + "/*.ogg";
    const std::string aac = s.music + "/*.aac";
    test::WriteFile(s.start / "Setting.dat",
                    "/no/game\r\n1\r\n" + s.music + "\r\n" + ogg + "\r\n" + aac + "\r\n");
    Wrapper w(s.start.Path(),
              Wrap("i=0; while { [ ! -e " + Quoted(s.music + "/2.ogg") + " ] || [ ! -e " +
                   Quoted(s.music + "/3.mp3") + " ]; } && [ $i -lt 600 ]; do sleep 0.01; " +
                   "i=$((i+1)); done; sleep 1.5"));
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    const Folder shuffled = test::Snapshot(s.music);
    std::set<std::string> names;
    for (const auto& [name, bytes] : shuffled)
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"0.mp3", "1.mp3", "2.mp3", "3.mp3", "0.ogg", "1.ogg",
                                            "2.ogg"}));
    EXPECT_EQ(test::Contents(shuffled), test::Contents(s.original));
    // Each file bears a name of its own kind: its bytes are its first name.
    const auto kindOf = [](std::string name) {
        name = name.substr(name.rfind('.'));
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };
    for (const auto& [name, bytes] : shuffled)
        EXPECT_EQ(kindOf(name), kindOf(bytes)) << name << " holds " << bytes;
    const std::string errors = w.Errors();
    EXPECT_EQ(Count(errors, "\"" + aac + "\""), 1) << errors;
    EXPECT_NE(errors.find("*.mp3, *.ogg, *.flac and *.wav"), std::string::npos) << errors;

    Wrapper restore(s.start.Path(),
                    {QStringLiteral("--restore-names"), QString::fromStdString(ogg)});
    EXPECT_EQ(restore.Wait(), 0) << restore.Errors();
    EXPECT_EQ(Count(restore.Output(), " -> "), 7) << restore.Output();
    EXPECT_EQ(test::Snapshot(s.music), s.original);
}
