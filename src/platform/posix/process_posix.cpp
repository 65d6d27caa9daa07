#include "platform/posix/process.h"

#include "platform/errors.h"
#include "platform/posix/fd.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {
// Frees the spawn attributes on every way out.
struct TSpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    TSpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~TSpawnSetup() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};
} // namespace

TSpawnResult SpawnProcess(const std::vector<std::string>& argv,
                          const std::string& workingDirectory) {
    TSpawnOptions options;
    options.WorkingDirectory = workingDirectory;
    return SpawnProcess(argv, options);
}

namespace {
TSpawnResult Spawn(const std::vector<std::string>& argv, const TSpawnOptions& options) {
    const std::string& workingDirectory = options.WorkingDirectory;
    TSpawnResult result;
    if (argv.empty() || (options.Program.empty() ? argv.front() : options.Program).empty()) {
        result.Error = {ENOENT};
        return result;
    }
    const std::string& program = options.Program.empty() ? argv.front() : options.Program;
    TSpawnSetup setup;
    int err = 0;
    if (!workingDirectory.empty())
        err = posix_spawn_file_actions_addchdir_np(&setup.actions, workingDirectory.c_str());
    if (err == 0 && options.OutputFd >= 0)
        err = posix_spawn_file_actions_adddup2(&setup.actions, options.OutputFd, STDOUT_FILENO);
    if (err == 0 && options.OutputFd >= 0)
        err = posix_spawn_file_actions_adddup2(&setup.actions, options.OutputFd, STDERR_FILENO);
    // Descriptors we hold (a folder being listed, a file under a lease)
    // must not live on in the game; ours are close-on-exec where a shell's
    // command gets the rest.
    if (err == 0 && !options.AsShellCommand)
        err = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    if (options.AsShellCommand) {
        if (err == 0)
            err = posix_spawnattr_setsigmask(&setup.attr, &options.ShellMask);
        if (err == 0)
            err = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK);
    } else {
        // The game starts as from the desktop: its own session, no signal
        // that we ignore (SIGIO) ignored in it, nothing blocked.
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
            err = posix_spawnattr_setflags(
                &setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    }
    if (err != 0) {
        result.Error = {err};
        return result;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<char*> variables;
    if (options.Environment) {
        variables.reserve(options.Environment->size() + 1);
        for (const std::string& v : *options.Environment)
            variables.push_back(const_cast<char*>(v.c_str()));
        variables.push_back(nullptr);
    }

    pid_t pid = -1;
    err = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, args.data(),
                      options.Environment ? variables.data() : environ);
    if (err != 0) {
        result.Error = {err};
        return result;
    }
    result.Pid = pid;
    return result;
}
} // namespace

TSpawnResult SpawnProcess(const std::vector<std::string>& argv, const TSpawnOptions& options) {
    // The argument lists take memory; running out is an error like any
    // other that keeps the program from starting.
    try {
        return Spawn(argv, options);
    } catch (const std::bad_alloc&) {
        TSpawnResult result;
        result.Error = {ENOMEM};
        return result;
    }
}

void WaitForProcess(pid_t pid) {
    if (pid <= 0)
        return;
    int status = 0;
    // Only this pid: other children belong to whoever started them.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

TSysError CheckExecutable(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {errno};
    if (S_ISDIR(st.st_mode))
        return {EISDIR};
    if (!S_ISREG(st.st_mode))
        return {EACCES};
    return {access(path.c_str(), X_OK) == 0 ? 0 : errno};
}

namespace {
bool RunsHere(std::uint16_t machine) {
#if defined(__x86_64__)
    return machine == EM_X86_64 || machine == EM_386;
#elif defined(__i386__)
    return machine == EM_386;
#elif defined(__aarch64__)
    return machine == EM_AARCH64 || machine == EM_ARM;
#else
    (void)machine;
    return true;
#endif
}

TSysError CheckRunnableAt(const std::string& path, int depth) {
    if (const TSysError error = CheckExecutable(path))
        return error;
    const TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid())
        return {errno};
    unsigned char head[256] = {};
    const ssize_t n = read(fd.Get(), head, sizeof head);
    if (n >= 2 && head[0] == '#' && head[1] == '!') {
        // The kernel follows a few interpreters that are scripts in turn.
        if (depth >= 4)
            return {ELOOP};
        const std::string line(reinterpret_cast<const char*>(head) + 2,
                               static_cast<std::size_t>(n) - 2);
        const std::size_t from = line.find_first_not_of(" \t");
        if (from == std::string::npos || line[from] == '\n')
            return {ENOEXEC};
        const std::size_t to = line.find_first_of(" \t\n", from);
        if (to == std::string::npos)
            return {ENOEXEC}; // longer than the kernel reads
        return CheckRunnableAt(line.substr(from, to - from), depth + 1);
    }
    if (n < static_cast<ssize_t>(sizeof(Elf32_Ehdr)) || std::memcmp(head, ELFMAG, SELFMAG) != 0)
        return {ENOEXEC};
    Elf32_Half type = 0, machine = 0;
    std::memcpy(&type, head + offsetof(Elf32_Ehdr, e_type), sizeof type);
    std::memcpy(&machine, head + offsetof(Elf32_Ehdr, e_machine), sizeof machine);
    const bool ok =
        (head[EI_CLASS] == ELFCLASS32 || head[EI_CLASS] == ELFCLASS64) &&
        head[EI_DATA] == (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB) &&
        head[EI_VERSION] == EV_CURRENT && (type == ET_EXEC || type == ET_DYN) && RunsHere(machine);
    return {ok ? 0 : ENOEXEC};
}
} // namespace

TSysError CheckRunnable(const std::string& path) {
    return CheckRunnableAt(path, 0);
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
            if (!CheckExecutable(candidate))
                return candidate;
        }
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> variables;
    for (char** v = environ; v && *v; ++v)
        variables.emplace_back(*v);
    return variables;
}

namespace {
template <typename List> auto FindVariable(List& environment, const std::string& name) {
    return std::find_if(environment.begin(), environment.end(), [&](const std::string& v) {
        return v.size() > name.size() && v[name.size()] == '=' &&
               v.compare(0, name.size(), name) == 0;
    });
}
} // namespace

std::string EnvironmentValue(const std::vector<std::string>& environment, const std::string& name) {
    const auto found = FindVariable(environment, name);
    return found == environment.end() ? std::string() : found->substr(name.size() + 1);
}

void SetEnvironmentValue(std::vector<std::string>& environment, const std::string& name,
                         const std::string& value) {
    RemoveEnvironmentValue(environment, name);
    environment.push_back(name + "=" + value);
}

void RemoveEnvironmentValue(std::vector<std::string>& environment, const std::string& name) {
    for (auto found = FindVariable(environment, name); found != environment.end();
         found = FindVariable(environment, name))
        environment.erase(found);
}

TOutputTail::TOutputTail(std::size_t keepBytes, LineHandler onLine)
    : keepBytes_(std::max<std::size_t>(keepBytes, 1)), onLine_(std::move(onLine)) {
    int fds[2];
    // The child's end blocks as any pipe does (a program that meets EAGAIN
    // on its output often gives up); it never waits long, because we keep
    // reading, and after Finish it meets a closed pipe instead.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw Exception(SystemErrorText(errno));
    // Owned here until the reading thread has started.
    TFd readEnd(fds[0]);
    TFd writeEnd(fds[1]);
    if (fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK) != 0)
        throw Exception(SystemErrorText(errno));
    TFd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop.Valid())
        throw Exception(SystemErrorText(errno));
    readFd_ = readEnd.Get();
    writeFd_ = writeEnd.Get();
    stopFd_ = stop.Get();
    drain_ = std::thread(&TOutputTail::Drain, this);
    readEnd.Release();
    writeEnd.Release();
    stop.Release();
}

TOutputTail::~TOutputTail() {
    Finish();
    CloseChildEnd();
    if (readFd_ >= 0)
        close(readFd_);
    close(stopFd_);
}

void TOutputTail::CloseChildEnd() {
    if (writeFd_ >= 0)
        close(std::exchange(writeFd_, -1));
}

void TOutputTail::Finish() {
    if (!drain_.joinable())
        return;
    const std::uint64_t one = 1;
    while (write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    drain_.join();
    // A writer that comes later finds no reader: it gets EPIPE at once
    // instead of filling the pipe and waiting for us.
    close(std::exchange(readFd_, -1));
}

std::vector<TOutputTail::Line> TOutputTail::Lines() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

void TOutputTail::Drain() {
    char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{readFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            // Take in what is there now, and no more: a writer that goes on
            // writing must not keep us here.
            int pending = 0;
            if (ioctl(readFd_, FIONREAD, &pending) != 0)
                pending = 0;
            while (pending > 0) {
                const ssize_t n = read(readFd_, buffer,
                                       std::min(sizeof buffer, static_cast<std::size_t>(pending)));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                Take(buffer, static_cast<std::size_t>(n));
                pending -= static_cast<int>(n);
            }
            break;
        }
        // One read per wake-up, so that a stop is seen between reads.
        const ssize_t n = read(readFd_, buffer, sizeof buffer);
        if (n > 0)
            Take(buffer, static_cast<std::size_t>(n));
        else if (n == 0) // every writer has closed its end
            break;
        else if (errno != EINTR && errno != EAGAIN)
            break;
    }
    if (!partial_.empty())
        EndLine();
}

void TOutputTail::Take(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            EndLine();
        } else {
            partial_.push_back(data[i]);
            // A line without end is cut into pieces rather than kept whole.
            if (partial_.size() >= keepBytes_)
                EndLine();
        }
    }
}

void TOutputTail::EndLine() {
    if (!partial_.empty() && partial_.back() == '\r')
        partial_.pop_back();
    Line line{Clock::now(), std::move(partial_)};
    partial_.clear();
    if (onLine_)
        onLine_(line);
    const std::lock_guard<std::mutex> lock(mutex_);
    keptBytes_ += line.Text.size() + 1;
    lines_.push_back(std::move(line));
    while (keptBytes_ > keepBytes_ && lines_.size() > 1) {
        keptBytes_ -= lines_.front().Text.size() + 1;
        lines_.pop_front();
    }
}
