// Preloaded into a helper process (LD_PRELOAD) to kill it at an exact point
// of a file update: VINTOREL_KILL_AT=N sends SIGKILL to the process at the
// N-th of the points below, counted from 1 over the whole process. Each
// call of write, fsync, linkat, renameat and renameat2 has two points: before it and
// after it; the point before a write first writes half of its bytes, so
// that a kill can land inside a file's content. Unset, every call passes
// straight through.
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
long killAt = -1;
long points = 0;

void Init() {
    if (killAt != -1)
        return;
    const char* text = std::getenv("VINTOREL_KILL_AT");
    killAt = text ? std::atol(text) : 0;
}

bool IsKillPoint() {
    Init();
    return killAt > 0 && ++points == killAt;
}

[[noreturn]] void Die() {
    kill(getpid(), SIGKILL);
    for (;;)
        pause();
}

template <typename F> F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (IsKillPoint()) {
        if (count > 1)
            next(fd, buffer, count / 2);
        Die();
    }
    const ssize_t done = next(fd, buffer, count);
    if (IsKillPoint())
        Die();
    return done;
}

int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    if (IsKillPoint())
        Die();
    const int result = next(fd);
    if (IsKillPoint())
        Die();
    return result;
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (IsKillPoint())
        Die();
    const int result = next(olddirfd, oldpath, newdirfd, newpath, flags);
    if (IsKillPoint())
        Die();
    return result;
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    if (IsKillPoint())
        Die();
    const int result = next(olddirfd, oldpath, newdirfd, newpath);
    if (IsKillPoint())
        Die();
    return result;
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned flags) {
    static const auto next =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (IsKillPoint())
        Die();
    const int result = next(olddirfd, oldpath, newdirfd, newpath, flags);
    if (IsKillPoint())
        Die();
    return result;
}
}
