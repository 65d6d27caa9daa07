#pragma once
// An exclusive lock on one folder for the length of a folder step, so that
// two processes (two Vintorels, say) never interleave their renames in it:
// interleaved, one step's second listing sees the other's names, and on a
// file system without a no-replace rename one step can rename over a name
// the other has just handed out.
//
// flock(2) on the folder's own descriptor. flock reaches a file system's
// own lock method only where its directory operations define one, and none
// does: ext4, btrfs, xfs and tmpfs have none at all; FUSE (ntfs-3g,
// exfat-fuse, bindfs), NFS and CIFS define one for regular files only. So
// on every file system a player's music lies on, including NTFS and exFAT
// mounts through the kernel or through FUSE, the lock lives in this
// kernel's own table: every process on this machine sees it, no daemon or
// server is asked. Another machine on a network share does not see it; that
// is not what it is for. The kernel drops it when the process ends, however
// it ends, so a killed step leaves no stale lock.
#include <cerrno>
#include <sys/file.h>

class TFolderLock {
  public:
    // Tries once, without waiting. dirfd stays the caller's.
    explicit TFolderLock(int dirfd) : fd_(dirfd) {
        for (;;) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno == EINTR)
                continue;
            // Any other refusal means no locks here at all: the step goes
            // on without one, as it would have without this lock.
            busy_ = errno == EWOULDBLOCK;
            return;
        }
    }
    ~TFolderLock() {
        // Explicit: a child that inherited the descriptor before its exec
        // must not keep the lock alive after the step.
        if (held_)
            flock(fd_, LOCK_UN);
    }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Another process is stepping this folder right now.
    bool Busy() const { return busy_; }

  private:
    int fd_;
    bool held_ = false;
    bool busy_ = false;
};
