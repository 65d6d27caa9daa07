#pragma once
// An owned file descriptor, closed on every way out.
#include <unistd.h>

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
    // Closes now and reports the result: a write may fail only here (NFS).
    int Close() { return close(std::exchange(fd_, -1)); }

private:
    int fd_;
};
