#pragma once
// Renaming a user's file inside one folder, the way the folder shuffle needs
// it: never onto an existing name, and never a file that another process
// (the game) has open, so the track being played keeps its name.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// A lease break sends SIGIO, whose default action ends the process. Installs
// a handler that does nothing (not SIG_IGN, which every child would inherit
// through exec). Safe to call any number of times.
void IgnoreLeaseBreakSignal();

enum class TMoveResult {
    Moved,
    AlreadyExists, // the target name is taken (ERROR_ALREADY_EXISTS, 183)
    InUse,         // another process has the file open or mapped
    Failed,        // anything else: gone, no permission, name too long, ...
};

// How a rename is kept from replacing a file. Which one works depends on
// the file system: renameat2's flag is missing on NFS, 9p and most FUSE
// mounts; hard links are missing on FAT.
enum class TNoReplaceMethod { Rename2, LinkUnlink, CheckThenRename };

// One rename of from to to, both bare names in the folder dirfd, that never
// replaces an existing name. Returns 0 or the errno value (EEXIST when to is
// taken). An unsupported method answers EINVAL, ENOSYS or EOPNOTSUPP
// (Rename2) or EPERM (LinkUnlink).
int RenameNoReplace(int dirfd, const char* from, const char* to, TNoReplaceMethod method);

// Makes the renames on device dev start from method, for the rest of the
// process: the crash tests run the fallbacks on file systems that have the
// better ones. A refusal still steps down from it.
void UseNoReplaceMethod(dev_t dev, TNoReplaceMethod method);

// The device and inode of every file that another process has open or
// mapped, read once from /proc/*/fd and /proc/*/maps. Processes whose /proc
// entries we may not read are left out.
class TOpenFileSet {
  public:
    static TOpenFileSet Scan();
    bool Contains(dev_t dev, ino_t ino) const;
    std::size_t Size() const { return files_.size(); }

  private:
    std::vector<std::pair<dev_t, ino_t>> files_; // sorted
};

// How "in use" is told: a write lease on the file where the file system
// grants one, else the /proc scan. ProcScan skips the lease (for tests).
enum class TInUseCheck { Auto, ProcScan };

// The renames of one folder step in the folder open as dirfd (which it does
// not own). Remembers per device which no-replace method works, and scans
// /proc at most once, and only when a lease can't be had.
class TFolderMover {
  public:
    explicit TFolderMover(int dirfd, TInUseCheck check = TInUseCheck::Auto);
    TFolderMover(const TFolderMover&) = delete;
    TFolderMover& operator=(const TFolderMover&) = delete;

    // "In use" is answered before "already exists".
    TMoveResult Move(const char* from, const char* to);

  private:
    bool HeldByScan(dev_t dev, ino_t ino);
    int Rename(const char* from, const char* to);
    bool LinkRefusedForOwner(const char* from) const;

    int dirfd_;
    dev_t dev_ = 0;
    TNoReplaceMethod method_ = TNoReplaceMethod::Rename2;
    TInUseCheck check_;
    std::optional<TOpenFileSet> scan_;
};
