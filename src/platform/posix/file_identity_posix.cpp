#include "platform/file_identity.h"

#include "platform/posix/fd.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The inode's generation, where the file system keeps one. A regular file
// only: opening a FIFO or a device could block or do something.
void ReadGeneration(int dirfd, const char* name, TFileIdentity& out) {
    const TFd fd(openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid())
        return;
    // The ioctl is declared to take a long: bindfs writes all 8 bytes of
    // one (ext4 only 4), so an int here overflows the stack.
    long generation = 0;
    if (ioctl(fd.Get(), FS_IOC_GETVERSION, &generation) == 0) {
        out.HasGeneration = true;
        out.Generation = static_cast<std::uint32_t>(generation);
    }
}
} // namespace

TResult<TFileIdentity> ReadIdentity(const TFolder& folder, const char* name, bool useBirth,
                                    bool useGeneration) {
    static std::atomic<bool> noStatx{false};
    const int dirfd = static_cast<int>(folder.Handle());
    TFileIdentity out;
    if (!noStatx) {
        struct statx sx {};
        const unsigned mask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_NLINK |
                              (useBirth ? STATX_BTIME : 0);
        if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW, mask, &sx) == 0) {
            out.Inode = sx.stx_ino;
            out.Size = sx.stx_size;
            out.Links = sx.stx_nlink;
            out.ModifiedSec = sx.stx_mtime.tv_sec;
            out.ModifiedNsec = sx.stx_mtime.tv_nsec;
            if (useBirth && (sx.stx_mask & STATX_BTIME)) {
                out.HasBirth = true;
                out.BirthSec = sx.stx_btime.tv_sec;
                out.BirthNsec = sx.stx_btime.tv_nsec;
            } else if (useGeneration && S_ISREG(sx.stx_mode)) {
                ReadGeneration(dirfd, name, out);
            }
            return out;
        }
        if (errno != ENOSYS)
            return TSysError{errno};
        noStatx.store(true);
    }
    struct stat st {};
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return TSysError{errno};
    out.Inode = st.st_ino;
    out.Size = static_cast<std::uint64_t>(st.st_size);
    out.Links = static_cast<std::uint32_t>(st.st_nlink);
    out.ModifiedSec = st.st_mtim.tv_sec;
    out.ModifiedNsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    if (useGeneration && S_ISREG(st.st_mode))
        ReadGeneration(dirfd, name, out);
    return out;
}

std::unordered_set<std::uint64_t> AllFileNumbers(const TFolder& folder) {
    std::unordered_set<std::uint64_t> inodes;
    // Opening "." gives a stream with its own position, so the folder's handle is not disturbed. A
    // folder that can't be opened gives an empty set.
    const TDir dir(static_cast<int>(folder.Handle()), ".");
    if (!dir)
        return inodes;
    while (const dirent* e = readdir(dir.Get()))
        inodes.insert(e->d_ino);
    return inodes;
}

TResult<std::uint64_t> ReadSample(const TFolder& folder, const char* name) {
    const TFd fd(openat(static_cast<int>(folder.Handle()), name,
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0)
        return TSysError{errno};
    if (!S_ISREG(st.st_mode))
        return TSysError{EINVAL, TSysError::NotRegular};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::string bytes;
    char block[kSampleBlock];
    for (const std::uint64_t offset : SampleOffsets(size)) {
        const ssize_t got = pread(fd.Get(), block, sizeof block, static_cast<off_t>(offset));
        if (got < 0)
            return TSysError{errno};
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return SampleOf(bytes, size);
}
