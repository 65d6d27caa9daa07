#include "app/modes.h"

#include "commands/interval_box.h"
#include "commands/stage_check.h"
#include "launch/interval.h"
#include "launch/posix/plan.h"
#include "launch/posix/wine.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/posix/process.h"
#include "platform/release_watch.h"
#include "settings/settings_record.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"
#include "shuffle/session.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void Print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void Complain(const std::string& text) {
    Print(stderr, "vintorel: " + text + "\n");
}

// Every line of text as the program's own, as the other modes say theirs.
std::string Prefixed(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        out += "vintorel: " + text.substr(start, stop - start);
        start = stop;
    }
    return out;
}

// "Setting.dat" as the window reads it, but a file short of its first lines
// still gives its folders and interval. Nothing, with the reason already
// said, when the file can't be read.
std::optional<TSettings> ReadSettingsAt(TSettingsPlace place) {
    const TFileLocation file = SettingsFileAt(place);
    try {
        std::optional<TSettings> settings = ReadSettings(file, TShortSettings::Empty);
        if (!settings)
            Complain(Format("Can't load \"Setting.dat\" (%1)", {file.FullPath}));
        return settings;
    } catch (const Exception& e) {
        Complain(e.Message());
        return std::nullopt;
    }
}

// ---- --wrap ----

// The command, once started; read by the signal handlers.
std::atomic<pid_t> child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);
// A signal that asked us to end before the command was started.
volatile std::sig_atomic_t endBeforeStart = 0;
// Written to by the SIGCHLD handler: the main loop sleeps on it.
int wakeWrite = -1;

// SIGINT, SIGTERM, SIGHUP and SIGQUIT go on to the command. The terminal
// sends its own (Ctrl-C, Ctrl-\, a hang-up) to the whole foreground process
// group, the command included, since it stays in ours for job control: those
// come from the kernel and are not passed on a second time, unless the
// command has left our group.
void PassOn(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    const pid_t pid = child.load();
    if (pid <= 0)
        endBeforeStart = sig;
    else if (info->si_code != SI_KERNEL || getpgid(pid) != getpgrp())
        kill(pid, sig);
    errno = saved;
}

void ChildChanged(int, siginfo_t*, void*) {
    const int saved = errno;
    const char byte = 0;
    (void)!write(wakeWrite, &byte, 1);
    errno = saved;
}

void DoNothing(int, siginfo_t*, void*) {}

// Installs handler for sig, unless sig came ignored (nohup, a background job
// of a shell without job control): then it stays ignored, for the command
// too, as without us. Caught signals are back at their defaults in the
// command after its exec.
void Catch(int sig, void (*handler)(int, siginfo_t*, void*), int flags = SA_RESTART) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | flags;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// The command once started: its exit status, kept once it has ended.
class TCommand {
  public:
    explicit TCommand(pid_t pid) : pid_(pid) { child.store(pid); }

    // Its status (128 + the signal's number when a signal ended it), or
    // nothing while it runs. Never blocks.
    const std::optional<int>& Ended() {
        if (status_)
            return status_;
        int status = 0;
        pid_t got;
        do
            got = waitpid(pid_, &status, WNOHANG);
        while (got < 0 && errno == EINTR);
        if (got == pid_) {
            // Reaped: from now on the pid may name another process.
            child.store(0);
            status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        }
        return status_;
    }

  private:
    pid_t pid_;
    std::optional<int> status_;
};

// The program the command names: a path as it stands, a bare name found on
// PATH as a shell would. Empty when there is none.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    return FindOnPath(name, path && *path ? path : DefaultSearchPath);
}

// "program" or "batch file" for a file the kernel can't run but Wine can.
const char* WindowsProgramKind(const std::string& path) {
    const auto endsWith = [&](std::string_view suffix) {
        return path.size() >= suffix.size() &&
               strncasecmp(path.c_str() + path.size() - suffix.size(), suffix.data(),
                           suffix.size()) == 0;
    };
    if (endsWith(".bat") || endsWith(".cmd"))
        return "batch file";
    if (endsWith(".exe") || ReadPeMachine(path))
        return "program";
    return nullptr;
}

// The server of the prefix a Wine loader runs in (wine, wine64,
// wine-stable ...); empty for any other program.
std::string WineServerFor(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    const std::string_view name = std::string_view(program).substr(slash + 1);
    if (name.substr(0, 4) != "wine" || name.substr(0, 10) == "wineserver")
        return {};
    const char* path = std::getenv("PATH");
    return FindWineServer(program, path && *path ? path : DefaultSearchPath);
}

} // namespace

int RunWrapMode(const std::vector<std::string>& command, const TSettingsPlace& place) {
    std::vector<std::string> args = command;
    if (args.empty() || args[0].empty()) {
        Complain("--wrap needs a command");
        return 2;
    }
    // Checked before anything is shuffled: a mistyped command renames
    // nothing.
    const std::string program = FindProgram(args[0]);
    if (const TSysError error = program.empty() ? TSysError{ENOENT} : CheckExecutable(program)) {
        Complain(Format("can't run \"%1\": %2", {command[0], error.Text()}));
        return error.Code == ENOENT ? 127 : 126;
    }
    // The kernel can't run a Windows program: Wine can.
    if (const char* how = WindowsProgramKind(program)) {
        Complain(Format("\"%1\" is a Windows %2: run it through Wine: vintorel --wrap wine %3%1",
                        {command[0], how, std::string_view(how) == "program" ? "" : "cmd /c "}));
        return 126;
    }
    // The folders are drawn before it starts: one that can't start (no "#!",
    // a missing interpreter, a damaged program) must be told before that.
    if (const TSysError error = CheckRunnable(program)) {
        Complain(Format("can't run \"%1\": %2", {command[0], error.Text()}));
        return 126;
    }

    // Without settings the game still starts, unshuffled: a launcher's
    // player would rather play than see it refused.
    const std::optional<TSettings> settings = ReadSettingsAt(place);
    std::uint32_t period = 0;
    std::vector<std::string> folders;
    if (settings) {
        // The interval as the window's box reads it: unclamped, and the
        // minimum when the text is no number.
        period = IntervalMilliseconds(IntervalSeconds(settings->IntervalText));
        folders = settings->Folders;
    } else {
        Complain("the game starts without shuffling");
    }

    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC | O_NONBLOCK) != 0) {
        Complain(SystemErrorText(errno));
        return 1;
    }
    wakeWrite = pipes[1];
    Catch(SIGCHLD, ChildChanged, SA_RESTART | SA_NOCLDSTOP);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        Catch(sig, PassOn);
    // A launcher that closes our standard error must not end us while the
    // game runs.
    Catch(SIGPIPE, DoNothing);

    SeedRandom(TickCount());
    TFileListBox listing;
    TFormerNames names;
    TShuffleSession shuffle(listing, names);
    const auto complain = [](const std::string& message) { Complain(message); };
    const auto count = [&] { return folders.size(); };
    const auto folder = [&](std::size_t i) { return folders[i]; };
    const auto passNotices = [&] {
        for (const std::string& notice : names.TakeNotices())
            Complain(notice);
    };
    // Drawn before the command starts, so that its first match never plays
    // the last session's 0.mp3, nor a track between its two names.
    shuffle.Tick(count, folder, {{}, complain});
    passNotices();
    if (endBeforeStart)
        return 128 + endBeforeStart;

    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        Complain(Format("can't run \"%1\": %2", {command[0], SystemErrorText(error)}));
        return error == ENOENT ? 127 : 126;
    }
    std::optional<TCommand> game(std::in_place, pid);
    if (endBeforeStart)
        kill(pid, endBeforeStart);

    // Nothing is renamed after the command has ended: a folder step under
    // way finishes, the folders after it are left.
    const auto ended = [&] { return game->Ended().has_value(); };
    const auto tick = [&] {
        shuffle.Tick(count, folder, {ended, complain});
        passNotices();
    };
    // "wine start game.exe" and Wine's own launchers return at once while
    // the program they started runs on: its prefix's server is waited for
    // then, as the window waits for a ".exe" it starts through Wine.
    const std::string wineServer = WineServerFor(program);
    std::optional<int> status;

    using Clock = std::chrono::steady_clock;
    auto due = Clock::now() + std::chrono::milliseconds(period);
    for (;;) {
        if (const auto& done = game->Ended()) {
            if (status || wineServer.empty())
                return status.value_or(*done);
            status = *done;
            const std::vector<std::string> waitArgv = {wineServer, "-w"};
            const TSpawnResult waiter = SpawnProcess(waitArgv, TSpawnOptions{});
            if (waiter.Pid < 0)
                return *status;
            game.emplace(waiter.Pid);
            continue;
        }
        const TReleaseWatch& watch = shuffle.ReleaseWatch();
        std::int64_t timeout = -1;
        if (period > 0)
            timeout = std::max<std::int64_t>(
                0,
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count());
        if (const std::uint32_t look = watch.PollMilliseconds(); look > 0)
            timeout = timeout < 0 ? look : std::min<std::int64_t>(timeout, look);
        if (timeout != 0) {
            pollfd wake[2] = {{pipes[0], POLLIN, 0}, {static_cast<int>(watch.Handle()), POLLIN, 0}};
            const int ready = poll(wake, watch.Handle() >= 0 ? 2 : 1,
                                   static_cast<int>(std::min<std::int64_t>(timeout, 1 << 30)));
            if (ready > 0 && (wake[0].revents & POLLIN)) {
                char buffer[64];
                while (read(pipes[0], buffer, sizeof buffer) > 0) {
                }
                continue; // the command changed, or a signal came: look again
            }
            if (ready < 0)
                continue;
            if (ready > 0 || Clock::now() < due) {
                // The game let go of a track a step left (its match is over),
                // or it is time to look.
                if (!ended()) {
                    shuffle.StepReleased(count, folder, {ended, complain});
                    passNotices();
                }
                continue;
            }
        }
        // A tick that runs over its period delays the next; missed periods
        // are not made up.
        tick();
        due += std::chrono::milliseconds(period);
        if (due < Clock::now())
            due = Clock::now();
    }
}

int RunRestoreNamesMode(const std::vector<std::string>& folders, const TSettingsPlace& place) {
    std::vector<std::string> list = folders;
    if (list.empty()) {
        const std::optional<TSettings> settings = ReadSettingsAt(place);
        if (!settings)
            return 1;
        list = settings->Folders;
    }
    if (list.empty()) {
        Print(stdout, "vintorel: no folders to restore\n");
        return 0;
    }
    TFormerNames names;
    bool ok = true;
    std::vector<std::string> done;
    for (const std::string& folder : list) {
        // A folder listed twice is restored once.
        if (std::find(done.begin(), done.end(), folder) != done.end())
            continue;
        done.push_back(folder);
        const TRestoreReport report = RestoreFormerNames(folder, names);
        Print(report.Busy || !report.Problem.empty() ? stderr : stdout,
              Prefixed(DescribeRestore(report)));
        ok = ok && report.Ok();
    }
    return ok ? 0 : 1;
}

int RunCheckStagesMode(const TSettingsPlace& place) {
    const std::optional<TSettings> settings = ReadSettingsAt(place);
    if (!settings)
        return 2;
    // A Windows path ("c:\mugen\mugen.exe") names its file in Wine's prefix.
    std::string game = settings->GamePath;
    if (std::string unix = WineUnixPath(game, TLaunchEnvironment::FromProcess()); !unix.empty())
        game = std::move(unix);
    const TStageReport report = CheckStages(game, settings->Folders);
    if (report.Problem) {
        Complain(*report.Problem);
        return 2;
    }
    if (report.Rows.empty())
        Print(stdout, "select.def offers no stages.\n");
    Print(stdout, DescribeStages(report));
    return report.ExitCode();
}
