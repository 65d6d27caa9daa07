#pragma once
// The Linux side's ways to rename without replacing, and its /proc scan of
// the files other processes hold.
#include <sys/types.h>

#include <cstddef>
#include <utility>
#include <vector>

// How a rename is kept from replacing a file. Which one works depends on
// the file system: renameat2's flag is missing on NFS, 9p and most FUSE
// mounts; hard links are missing on FAT.
enum class TNoReplaceMethod { Rename2, LinkUnlink, CheckThenRename };

// One rename of from to to, both bare names in the folder dirfd, that never
// replaces an existing name. Returns 0 or the errno value (EEXIST when to is
// taken). An unsupported method answers EINVAL, ENOSYS or EOPNOTSUPP
// (Rename2) or EPERM (LinkUnlink).
int RenameNoReplace(int dirfd, const char* from, const char* to, TNoReplaceMethod method);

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
