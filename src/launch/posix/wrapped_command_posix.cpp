#include "launch/posix/wrapped_command.h"

#include "launch/posix/wine.h"
#include "platform/posix/fd.h"
#include "platform/posix/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string_view>
#include <strings.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string SearchPath() {
    const char* path = std::getenv("PATH");
    return path && *path ? path : DefaultSearchPath;
}

// The program the command names: a path as it stands, a bare name found on
// PATH as a shell would. Empty when there is none.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    return FindOnPath(name, SearchPath());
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
    return FindWineServer(program, SearchPath());
}

void DoNothing(int) {}

// The signals of the run, read from a descriptor rather than caught, so
// that no handler needs state of its own: blocked for the rest of the
// process, the child getting the mask we had before.
// The signals the run reads: SIGCHLD, and those of SIGINT, SIGTERM, SIGHUP
// and SIGQUIT that didn't come ignored. SIGPIPE is caught to do nothing.
sigset_t TakeSignals() {
    sigset_t set;
    sigemptyset(&set);
    // SIGCHLD that came ignored would reap the command unseen: its end
    // would never be told, and the ticks would go on for good.
    struct sigaction child {};
    sigaction(SIGCHLD, nullptr, &child);
    if (child.sa_handler == SIG_IGN) {
        child.sa_handler = SIG_DFL;
        sigaction(SIGCHLD, &child, nullptr);
    }
    sigaddset(&set, SIGCHLD);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // One that came ignored (nohup, a background job of a shell without
        // job control) stays ignored, for the command too.
        if (old.sa_handler != SIG_IGN)
            sigaddset(&set, sig);
    }
    // A launcher that closes our standard error must not end us while the
    // game runs; a caught signal is back at its default in the command after
    // its exec.
    struct sigaction old {};
    sigaction(SIGPIPE, nullptr, &old);
    if (old.sa_handler != SIG_IGN) {
        struct sigaction action {};
        action.sa_handler = DoNothing;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
    }
    return set;
}

class TSignals {
  public:
    TSignals() : read_(TakeSignals()), fd_(signalfd(-1, &read_, SFD_CLOEXEC | SFD_NONBLOCK)) {
        if (!fd_.Valid()) {
            error_ = {errno};
            return;
        }
        sigemptyset(&before_);
        pthread_sigmask(SIG_BLOCK, &read_, &before_);
    }

    TSysError Error() const { return error_; }
    int Fd() const { return fd_.Get(); }
    const sigset_t& MaskBefore() const { return before_; }

    // The next signal that has come, without waiting.
    std::optional<signalfd_siginfo> Next() const {
        signalfd_siginfo info{};
        ssize_t got;
        do
            got = read(fd_.Get(), &info, sizeof info);
        while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof info))
            return std::nullopt;
        return info;
    }

  private:
    sigset_t read_;
    TFd fd_;
    sigset_t before_{};
    TSysError error_;
};

// The process waited for (the command, then perhaps the prefix's server):
// its exit status, kept once it has ended.
class TChild {
  public:
    explicit TChild(pid_t pid) : pid_(pid) {}

    pid_t Pid() const { return status_ ? 0 : pid_; }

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
        // Reaped: from now on the pid may name another process.
        if (got == pid_)
            status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        return status_;
    }

  private:
    pid_t pid_;
    std::optional<int> status_;
};

// The run's state: its signals, the process waited for, and the command's
// status while the prefix's server is followed.
class TWrappedRun {
  public:
    TWrappedRun(std::uint32_t period, const TReleaseWatch& watch, const TWrapWork& work)
        : period_(period), watch_(watch), work_(work) {}

    TWrapEnd Run(const std::string& program, const std::vector<std::string>& args) {
        if (const TSysError error = signals_.Error())
            return {1, error, {}};
        // Drawn before the command starts, so that its first match never
        // plays the last session's 0.mp3, nor a track between its two names.
        work_.Draw();
        // A signal that asked us to end meanwhile: nothing is started.
        while (const auto info = signals_.Next())
            if (info->ssi_signo != SIGCHLD)
                return {128 + static_cast<int>(info->ssi_signo), {}, {}};

        TSpawnOptions options;
        options.Program = program;
        options.AsShellCommand = true;
        options.ShellMask = signals_.MaskBefore();
        const TSpawnResult started = SpawnProcess(args, options);
        if (started.Pid < 0)
            return {started.Error.Code == ENOENT ? 127 : 126, {}, started.Error};
        child_.emplace(started.Pid);
        // "wine start game.exe" and Wine's own launchers return at once while
        // the program they started runs on: its prefix's server is waited
        // for then.
        wineServer_ = WineServerFor(program);
        return {Loop(), {}, {}};
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Nothing is renamed after the game has ended (the command, or the
    // prefix's server that follows it): a folder step under way finishes,
    // the folders after it are left.
    bool Ended() { return child_->Ended().has_value(); }

    void PassOn(const signalfd_siginfo& info) {
        const pid_t pid = child_->Pid();
        if (pid <= 0)
            return;
        // The terminal sends its own to the whole foreground process group,
        // the command included, since it stays in ours for job control:
        // those come from the kernel and are not passed on a second time,
        // unless the command has left our group.
        if (info.ssi_code != SI_KERNEL || getpgid(pid) != getpgrp())
            kill(pid, static_cast<int>(info.ssi_signo));
    }

    int Loop() {
        const std::function<bool()> ended = [this] { return Ended(); };
        auto due = Clock::now() + std::chrono::milliseconds(period_);
        for (;;) {
            if (const auto& done = child_->Ended()) {
                if (commandStatus_ || wineServer_.empty())
                    return commandStatus_.value_or(*done);
                commandStatus_ = *done;
                const TSpawnResult waiter = SpawnProcess({wineServer_, "-w"}, TSpawnOptions{});
                if (waiter.Pid < 0)
                    return *commandStatus_;
                child_.emplace(waiter.Pid);
                continue;
            }
            std::int64_t timeout = -1;
            if (period_ > 0)
                timeout = std::max<std::int64_t>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now())
                           .count());
            if (const std::uint32_t look = watch_.PollMilliseconds(); look > 0)
                timeout = timeout < 0 ? look : std::min<std::int64_t>(timeout, look);
            if (timeout != 0) {
                pollfd wake[2] = {{signals_.Fd(), POLLIN, 0},
                                  {static_cast<int>(watch_.Handle()), POLLIN, 0}};
                const int ready = poll(wake, watch_.Handle() >= 0 ? 2 : 1,
                                       static_cast<int>(std::min<std::int64_t>(timeout, 1 << 30)));
                if (ready > 0 && (wake[0].revents & POLLIN)) {
                    while (const auto info = signals_.Next())
                        if (info->ssi_signo != SIGCHLD)
                            PassOn(*info);
                    continue; // the command changed, or a signal came: look again
                }
                if (ready < 0)
                    continue;
                if (ready > 0 || Clock::now() < due) {
                    // The game let go of a track a step left (its match is
                    // over), or it is time to look.
                    if (!ended())
                        work_.Released(ended);
                    continue;
                }
            }
            work_.Tick(ended);
            due += std::chrono::milliseconds(period_);
            if (due < Clock::now())
                due = Clock::now();
        }
    }

    std::uint32_t period_;
    const TReleaseWatch& watch_;
    const TWrapWork& work_;
    TSignals signals_;
    std::optional<TChild> child_;
    std::string wineServer_;
    std::optional<int> commandStatus_; // once the command has ended
};

} // namespace

TCommandCheck CheckCommand(const std::string& name) {
    TCommandCheck check;
    const std::string program = FindProgram(name);
    if (const TSysError error = program.empty() ? TSysError{ENOENT} : CheckExecutable(program)) {
        check.Refusal = TCommandRefusal{Format("can't run \"%1\": %2", {name, error.Text()}),
                                        error.Code == ENOENT ? 127 : 126};
        return check;
    }
    // The kernel can't run a Windows program: Wine can.
    if (const char* how = WindowsProgramKind(program)) {
        check.Refusal = TCommandRefusal{
            Format("\"%1\" is a Windows %2: run it through Wine: vintorel --wrap wine %3%1",
                   {name, how, std::string_view(how) == "program" ? "" : "cmd /c "}),
            126};
        return check;
    }
    // The folders are drawn before it starts: one that can't start (no "#!",
    // a missing interpreter, a damaged program) must be told before that.
    if (const TSysError error = CheckRunnable(program)) {
        check.Refusal = TCommandRefusal{Format("can't run \"%1\": %2", {name, error.Text()}), 126};
        return check;
    }
    check.Program = program;
    return check;
}

TWrapEnd RunWrapped(const std::string& program, const std::vector<std::string>& args,
                    std::uint32_t period, const TReleaseWatch& watch, const TWrapWork& work) {
    TWrappedRun run(period, watch, work);
    return run.Run(program, args);
}
