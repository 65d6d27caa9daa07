/*
 * Runs the child with its standard output on a pipe and gathers what it writes into one growing
 * string. Nothing reads the pipe in the background: bytes move only when a wait or Output calls
 * Drain. Two fields carry the state: out_ is -1 once the output has ended or been closed, and pid_
 * is -1 once the child is reaped, so later calls signal nobody. Kill, Wait and Stop all finish
 * through Reap.
 */
#include "driver_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

DriverProcess::DriverProcess(const std::vector<std::string>& args,
                             const std::vector<std::string>& environment) {
    int pipefd[2];
    // Close-on-exec keeps both original ends out of the child. The copy made as its standard
    // output does not inherit the flag, so that copy is the child's only hold on the pipe.
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    std::vector<std::string> all{VINTOREL_FOLDER_DRIVER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must neither change nor go away before the
    // spawn; the same holds for env below.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its "=", so that a given "PATH=/x" replaces the inherited "PATH=" entry
        // but leaves "PATHS=" alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& given : environment)
            replaced |= given.compare(0, name.size(), name) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc =
        posix_spawn(&pid_, VINTOREL_FOLDER_DRIVER, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end too, reading would never meet the end of the output.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start the folder driver");
    }
    out_ = pipefd[0];
}

DriverProcess::~DriverProcess() {
    Kill();
}

void DriverProcess::Drain(int timeoutMs) {
    if (out_ < 0)
        return;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
        close(out_);
        out_ = -1;
    }
}

bool DriverProcess::WaitForOutput(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // One read may bring only part of the bytes, so the time left is worked out anew each round.
    // The count covers everything since the start: with 10 bytes held, a count of 12 waits for two
    // more.
    while (output_.size() < count && out_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        Drain(static_cast<int>(left.count()));
    }
    return output_.size() >= count;
}

const std::string& DriverProcess::Output() {
    Drain(0);
    return output_;
}

void DriverProcess::Reap() {
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    pid_ = -1;
}

void DriverProcess::Kill() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    // A signal can interrupt the wait; without another try the child would stay a zombie.
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    Reap();
}

int DriverProcess::Stop(std::chrono::milliseconds timeout) {
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    return Wait(timeout);
}

int DriverProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reading goes on during the wait, since a child blocked on a full pipe would never end.
    // Slices of 50 ms let the deadline be checked.
    while (out_ >= 0 && std::chrono::steady_clock::now() < deadline)
        Drain(50);
    int status = 0;
    // Bounded: the end of the output means it is ending; give it the rest.
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            Reap();
            return status;
        }
        usleep(1000);
    }
    Kill();
    return -1;
}

std::vector<std::string> KilledAt(long at) {
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    // This entry replaces the inherited one in the child, so the caller's options are carried over
    // behind a colon.
    if (const char* given = std::getenv("ASAN_OPTIONS"))
        asan += std::string(":") + given;
    return {"LD_PRELOAD=" VINTOREL_KILL_PRELOAD, "VINTOREL_KILL_AT=" + std::to_string(at), asan};
}

} // namespace test
