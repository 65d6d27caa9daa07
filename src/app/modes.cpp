#include "app/modes.h"

#include "commands/interval_box.h"
#include "commands/stage_check.h"
#include "launch/interval.h"
#include "launch/posix/plan.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/posix/process.h"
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

    if (endBeforeStart)
        return 128 + endBeforeStart;

    // Started before anything is renamed: posix_spawn reports an exec that
    // failed (no "#!", a missing interpreter, a damaged program), and then
    // nothing has been shuffled. The first shuffle follows at once, while
    // the game is still loading its first stage.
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
    TCommand game(pid);
    if (endBeforeStart)
        kill(pid, endBeforeStart);

    SeedRandom(TickCount());
    TFileListBox listing;
    TFormerNames names;
    TShuffleSession shuffle(listing, names);
    // Nothing is renamed after the command has ended: a folder step under
    // way finishes, the folders after it are left.
    const auto ended = [&] { return game.Ended().has_value(); };
    const auto complain = [](const std::string& message) { Complain(message); };
    const auto tick = [&](const std::function<bool()>& stop) {
        shuffle.Tick([&] { return folders.size(); }, [&](std::size_t i) { return folders[i]; },
                     {stop, complain});
        for (const std::string& notice : names.TakeNotices())
            Complain(notice);
    };
    // A launcher that starts the game and returns at once ends us with it:
    // nothing is shuffled then, which must not pass in silence.
    int stepped = -1; // folders of the first tick stepped before the command ended
    bool endedFirst = false;
    tick([&] {
        ++stepped;
        return endedFirst = ended();
    });
    if (endedFirst)
        Complain(Format(stepped == 0 ? "\"%1\" ended before the first shuffle: nothing was "
                                       "shuffled (a command that starts the game and returns at "
                                       "once ends --wrap with it)"
                                     : "\"%1\" ended before the first shuffle was through: %2 of "
                                       "%3 folders were shuffled (a command that starts the game "
                                       "and returns at once ends --wrap with it)",
                        {command[0], std::to_string(stepped), std::to_string(folders.size())}));

    using Clock = std::chrono::steady_clock;
    auto due = Clock::now() + std::chrono::milliseconds(period);
    for (;;) {
        if (const auto& status = game.Ended())
            return *status;
        int timeout = -1;
        if (period > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, 1 << 30));
        }
        if (timeout != 0) {
            pollfd wake{pipes[0], POLLIN, 0};
            const int ready = poll(&wake, 1, timeout);
            if (ready > 0) {
                char buffer[64];
                while (read(pipes[0], buffer, sizeof buffer) > 0) {
                }
            }
            if (ready != 0)
                continue; // the command changed, or a signal came: look again
        }
        // A tick that runs over its period delays the next; missed periods
        // are not made up.
        tick(ended);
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
        Print(stdout, "No folders to restore.\n");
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
        Print(report.Busy || !report.Problem.empty() ? stderr : stdout, DescribeRestore(report));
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
    if (!report.Problem.empty()) {
        Complain(report.Problem);
        return 2;
    }
    if (report.Rows.empty())
        Print(stdout, "select.def offers no stages.\n");
    Print(stdout, DescribeStages(report));
    return report.ExitCode();
}
