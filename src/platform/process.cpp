#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// Frees the spawn attributes on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};
} // namespace

SpawnResult SpawnProcess(const std::vector<std::string>& argv,
                         const std::string& workingDirectory) {
    SpawnResult result;
    if (argv.empty() || argv.front().empty()) {
        result.Error = ENOENT;
        return result;
    }
    SpawnSetup setup;
    int err = 0;
    if (!workingDirectory.empty())
        err = posix_spawn_file_actions_addchdir_np(&setup.actions, workingDirectory.c_str());
    // Descriptors we hold (a folder being listed, a file under a lease)
    // must not live on in the game.
    if (err == 0)
        err = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    // The game starts as from the desktop: its own session, no signal that
    // we ignore (SIGIO) ignored in it, nothing blocked.
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t none;
    sigemptyset(&none);
    if (err == 0)
        err = posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    if (err == 0)
        err = posix_spawnattr_setsigmask(&setup.attr, &none);
    if (err == 0)
        err = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETSID);
    if (err != 0) {
        result.Error = err;
        return result;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    err =
        posix_spawn(&pid, argv.front().c_str(), &setup.actions, &setup.attr, args.data(), environ);
    if (err != 0) {
        result.Error = err;
        return result;
    }
    result.Pid = pid;
    return result;
}

void WaitForProcess(pid_t pid) {
    if (pid <= 0)
        return;
    int status = 0;
    // Only this pid: other children belong to whoever started them.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string FindOnPath(const std::string& name, const std::string& pathList) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = pathList.find(':', start);
        const std::string dir =
            pathList.substr(start, end == std::string::npos ? end : end - start);
        // An empty entry would mean the current directory; a launcher
        // should not pick programs up from wherever it happens to be.
        if (!dir.empty()) {
            const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}
