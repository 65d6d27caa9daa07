/*
 * Keeps a file in use from another process, and returns from the constructor only once the hold is
 * confirmed, so a test can act on the file at once. An open file is confirmed by looking at the
 * child's descriptor in /proc, a mapping or a lease by a byte the child sends through a pipe. A
 * child that doesn't get there within 20 seconds is killed and reaped before the exception leaves.
 */
#include "file_holder_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test {
namespace {
// Compares device and inode, not paths, and follows links, so a /proc descriptor entry counts as
// the file it leads to. A path that can't be examined gives false, which the caller's loop takes
// as "not yet".
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

pid_t SpawnSleeper(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
    char sleepName[] = "sleep";
    // Should nothing end it, the child goes by itself after ten minutes.
    char seconds[] = "600";
    char* argv[] = {sleepName, seconds, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "sleep", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start sleep");
    // Bounded: the file must show up as the child's standard input.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string fd0 = "/proc/" + std::to_string(pid) + "/fd/0";
    while (!SameFile(fd0, path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error("holder never opened " + path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pid;
}

pid_t ForkHolder(const std::string& path, bool lease) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        const int fd = open(path.c_str(), O_RDONLY);
        bool holding = false;
        if (lease) {
            // The descriptor stays open here, because closing it would give up the lease.
            holding = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
        } else {
            // A mapping outlives its descriptor, so after the close below the file is held by the
            // mapping alone.
            void* map = fd >= 0 ? mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
            holding = map != MAP_FAILED;
            if (fd >= 0)
                close(fd);
        }
        const char status = holding ? 'h' : 'x';
        (void)!write(ready[1], &status, 1);
        // The child must never return into the test's code, so it sleeps until killed, also after
        // a handled signal.
        for (;;)
            pause();
    }
    // With this end closed, a child that dies early shows as end of file at once instead of using
    // up the whole wait.
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        throw std::runtime_error("fork failed");
    }
    pollfd p{ready[0], POLLIN, 0};
    char status = 0;
    const bool ok = poll(&p, 1, 20000) == 1 && read(ready[0], &status, 1) == 1 && status == 'h';
    close(ready[0]);
    if (!ok) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("child never took hold of " + path);
    }
    return pid;
}
} // namespace

FileHolder::FileHolder(const std::string& path, Mode mode)
    : pid_(mode == Mode::Open ? SpawnSleeper(path) : ForkHolder(path, mode == Mode::Leased)) {}

FileHolder::~FileHolder() {
    Release();
}

void FileHolder::Release() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Makes a second call do nothing, such as the destructor's after an explicit Release.
    pid_ = -1;
}

} // namespace test
