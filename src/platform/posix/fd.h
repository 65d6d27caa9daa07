#pragma once
// An owned file descriptor and an owned directory stream, closed on every
// way out.
#include "platform/errors.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string_view>
#include <utility>

class TFd {
  public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0)
            close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int Release() { return std::exchange(fd_, -1); }
    // Closes now and reports the result: a write may fail only here (NFS).
    int Close() { return close(std::exchange(fd_, -1)); }

  private:
    int fd_;
};

// A directory stream read from a descriptor of its own, so every reading
// starts at the beginning; closes that descriptor with the stream.
class TDir {
  public:
    TDir() = default;
    // Opens the folder at path, relative to dirFd (AT_FDCWD for none).
    TDir(int dirFd, const char* path) {
        const int fd = openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        dir_ = fdopendir(fd);
        if (!dir_)
            close(fd);
    }
    ~TDir() {
        if (dir_)
            closedir(dir_);
    }
    TDir(const TDir&) = delete;
    TDir& operator=(const TDir&) = delete;

    explicit operator bool() const { return dir_ != nullptr; }
    DIR* Get() const { return dir_; }
    int Fd() const { return dirfd(dir_); }

  private:
    DIR* dir_ = nullptr;
};

// A whole-file flock (LOCK_SH or LOCK_EX) that does not wait: EWOULDBLOCK
// when another open of the file holds a conflicting lock. A file system
// without locks answers no error: the caller goes on without one.
inline TSysError TryLock(int fd, int operation) {
    for (;;) {
        if (flock(fd, operation | LOCK_NB) == 0)
            return {};
        if (errno != EINTR)
            return {errno == EWOULDBLOCK ? EWOULDBLOCK : 0};
    }
}

// Puts the entries of the folder at path (relative to at; AT_FDCWD for
// none) on disk: new names, removed names. A folder we may write but not
// read is put on disk with its whole file system, through fileOnIt when
// given. Returns 0 or errno; a file system that can't sync a folder
// (EINVAL) needs nothing more.
inline int SyncFolderAt(int at, const char* path, int fileOnIt = -1) {
    const TFd folder(openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        return fsync(folder.Get()) == 0 || errno == EINVAL ? 0 : errno;
    if (fileOnIt < 0)
        return errno;
    return syncfs(fileOnIt) == 0 ? 0 : errno;
}

// Writes all of bytes, going on after a short write; ENOSPC for a write
// that wrote nothing.
inline TSysError WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {n < 0 ? errno : ENOSPC};
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}
