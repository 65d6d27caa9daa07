// flock(2) on the folder's own descriptor. flock reaches a file system's
// own lock method only where its directory operations define one, and none
// does: ext4, btrfs, xfs and tmpfs have none at all; FUSE (ntfs-3g,
// exfat-fuse, bindfs), NFS and CIFS define one for regular files only. So
// on every file system a player's music lies on, including NTFS and exFAT
// mounts through the kernel or through FUSE, the lock lives in this
// kernel's own table: every process on this machine sees it, no daemon or
// server is asked. Another machine on a network share does not see it; that
// is not what it is for.
#include "platform/folder_lock.h"

#include "platform/posix/fd.h"

#include <sys/file.h>

TFolderLock::TFolderLock(const TFolder& folder) {
    const int fd = static_cast<int>(folder.Handle());
    // A file system without locks lets the step go on without one, as it
    // would have without this lock.
    busy_ = static_cast<bool>(TryLock(fd, LOCK_EX));
    if (!busy_)
        held_ = fd;
}

TFolderLock::~TFolderLock() {
    // Explicit: a child that inherited the descriptor before its exec must
    // not keep the lock alive after the step.
    if (held_ >= 0)
        flock(static_cast<int>(held_), LOCK_UN);
}
