#include "platform/fs.h"

#include "platform/posix/fd.h"
#include "platform/posix/no_replace.h"
#include "platform/posix/test_seams.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {
void OnLeaseBreak(int) {}

// Which no-replace method works on which device, for the life of the process.
std::mutex methodsMutex;
std::unordered_map<dev_t, TNoReplaceMethod> methods;

TNoReplaceMethod KnownMethod(dev_t dev) {
    std::lock_guard lock(methodsMutex);
    const auto it = methods.find(dev);
    return it == methods.end() ? TNoReplaceMethod::Rename2 : it->second;
}

void RememberMethod(dev_t dev, TNoReplaceMethod method) {
    std::lock_guard lock(methodsMutex);
    methods[dev] = method;
}

bool ParseUnsigned(const char*& p, const char* end, int base, unsigned long long& value) {
    const auto [next, ec] = std::from_chars(p, end, value, base);
    if (ec != std::errc())
        return false;
    p = next;
    return true;
}

// Lines of /proc/PID/maps: "start-end perms offset major:minor inode path".
void AddMappedFiles(const std::string& maps, std::vector<std::pair<dev_t, ino_t>>& files) {
    const char* p = maps.data();
    const char* const end = p + maps.size();
    while (p < end) {
        const char* eol =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!eol)
            eol = end;
        const char* q = p;
        for (int field = 0; field < 3 && q < eol; ++field) {
            q = static_cast<const char*>(std::memchr(q, ' ', static_cast<std::size_t>(eol - q)));
            q = q ? q + 1 : eol;
        }
        unsigned long long major = 0, minor = 0, inode = 0;
        if (ParseUnsigned(q, eol, 16, major) && q < eol && *q == ':' &&
            ParseUnsigned(++q, eol, 16, minor) && q < eol && *q == ' ' &&
            ParseUnsigned(++q, eol, 10, inode) && inode != 0)
            files.emplace_back(makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor)),
                               static_cast<ino_t>(inode));
        p = eol + 1;
    }
}

bool ReadAll(int dirfd, const char* name, std::string& out) {
    out.clear();
    TFd fd(openat(dirfd, name, O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}
} // namespace

void IgnoreLeaseBreakSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = OnLeaseBreak;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGIO, &action, nullptr);
    });
}

int RenameNoReplace(int dirfd, const char* from, const char* to, TNoReplaceMethod method) {
    switch (method) {
    case TNoReplaceMethod::Rename2:
        return renameat2(dirfd, from, dirfd, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
    case TNoReplaceMethod::LinkUnlink:
        // The link fails with EEXIST when to is taken, atomically.
        if (linkat(dirfd, from, dirfd, to, 0) != 0)
            return errno;
        if (unlinkat(dirfd, from, 0) != 0) {
            const int error = errno;
            // Both names are the same file: dropping the new one loses nothing.
            unlinkat(dirfd, to, 0);
            return error;
        }
        return 0;
    case TNoReplaceMethod::CheckThenRename: {
        // Racy: a file created under to between the check and the rename
        // would be replaced. Only file systems with neither the rename flag
        // nor hard links get here, and nothing better exists on them.
        struct stat st {};
        if (fstatat(dirfd, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        if (errno != ENOENT)
            return errno;
        return renameat(dirfd, from, dirfd, to) == 0 ? 0 : errno;
    }
    }
    return EINVAL;
}

void UseNoReplaceMethodForTests(dev_t dev, TNoReplaceMethod method) {
    RememberMethod(dev, method);
}

TOpenFileSet TOpenFileSet::Scan() {
    TOpenFileSet set;
    const TDir pids(AT_FDCWD, "/proc");
    if (!pids)
        return set;
    const int proc = pids.Fd();
    char self[16];
    std::snprintf(self, sizeof self, "%d", static_cast<int>(getpid()));
    std::string maps;
    std::string path;
    while (dirent* e = readdir(pids.Get())) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || std::strcmp(e->d_name, self) == 0)
            continue;
        path.assign(e->d_name).append("/fd");
        if (const TDir fds(proc, path.c_str()); fds) {
            while (dirent* f = readdir(fds.Get())) {
                struct stat st {};
                if (f->d_name[0] != '.' && fstatat(fds.Fd(), f->d_name, &st, 0) == 0 &&
                    S_ISREG(st.st_mode))
                    set.files_.emplace_back(st.st_dev, st.st_ino);
            }
        }
        path.assign(e->d_name).append("/maps");
        if (ReadAll(proc, path.c_str(), maps))
            AddMappedFiles(maps, set.files_);
    }
    std::sort(set.files_.begin(), set.files_.end());
    set.files_.erase(std::unique(set.files_.begin(), set.files_.end()), set.files_.end());
    return set;
}

bool TOpenFileSet::Contains(dev_t dev, ino_t ino) const {
    return std::binary_search(files_.begin(), files_.end(), std::make_pair(dev, ino));
}

TSysError TFolder::Open(const std::string& path) {
    Close();
    path_ = path;
    // A NUL would cut the path short and name another folder.
    if (path.find('\0') != std::string::npos)
        return {EINVAL};
    TFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid())
        return {errno};
    // Listing and renaming both need to enter the folder; looking up "."
    // in it asks exactly that.
    if (faccessat(fd.Get(), ".", X_OK, AT_EACCESS) != 0)
        return {errno};
    handle_ = fd.Release();
    return {};
}

void TFolder::Close() {
    if (handle_ != kClosed)
        close(static_cast<int>(handle_));
    handle_ = kClosed;
}

namespace {
int Fd(const TFolder& folder) {
    return static_cast<int>(folder.Handle());
}
} // namespace

TResult<TEntryId> EntryId(const TFolder& folder, const char* name) {
    struct stat st {};
    if (fstatat(Fd(folder), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return TSysError{errno};
    return TEntryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

TResult<TEntryId> FolderId(const TFolder& folder) {
    struct stat st {};
    if (fstat(Fd(folder), &st) != 0)
        return TSysError{errno};
    return TEntryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

TSysError RemoveName(const TFolder& folder, const char* name) {
    return {unlinkat(Fd(folder), name, 0) == 0 ? 0 : errno};
}

std::string LinkText(const TFolder& folder, const char* name) {
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(Fd(folder), name, buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

TSysError RenameOverSelf(const TFolder& folder, const char* from, const char* to) {
    return {renameat(Fd(folder), from, Fd(folder), to) == 0 ? 0 : errno};
}

struct TFolderMoverState {
    int dirfd;
    dev_t dev = 0;
    TNoReplaceMethod method = TNoReplaceMethod::Rename2;
    std::optional<TOpenFileSet> scan;
    bool leases = true;                        // false: "in use" by the scan alone
    std::unordered_set<std::string> made = {}; // names linked, where free is asked

    bool HeldByScan(dev_t device, ino_t ino) {
        if (!scan)
            scan = TOpenFileSet::Scan();
        return scan->Contains(device, ino);
    }

    // With fs.protected_hardlinks, linking someone else's file answers EPERM
    // on any file system. That says nothing about the device, and must not
    // switch the whole device to the racy rename: that file's rename just
    // fails.
    bool LinkRefusedForOwner(const char* from) const {
        struct stat st {};
        return geteuid() != 0 && fstatat(dirfd, from, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               st.st_uid != geteuid();
    }

    int Rename(const char* from, const char* to, std::function<void()>& beforeLink,
               const std::function<void(const char*, const char*)>& eachLink,
               const std::function<bool(const char*)>& free) {
        for (;;) {
            const bool linking = method == TNoReplaceMethod::LinkUnlink;
            // A check and a rename is no safer to cut short: its hook runs
            // too, so the record follows the files there as well.
            if ((linking || method == TNoReplaceMethod::CheckThenRename) && beforeLink) {
                const std::function<void()> hook = std::move(beforeLink);
                beforeLink = nullptr;
                hook();
            }
            if (linking && eachLink) {
                // A taken name is refused before anything is written down:
                // a second name the file has already must never pass for
                // the link under way.
                struct stat st {};
                const bool listedFree = free && !made.count(to) && free(to);
                if (!listedFree && fstatat(dirfd, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    return EEXIST;
                eachLink(from, to);
            }
            const int error = RenameNoReplace(dirfd, from, to, method);
            if (linking && free && error == 0)
                made.insert(to);
            if (linking && eachLink && error != 0)
                eachLink(nullptr, nullptr);
            if (method == TNoReplaceMethod::Rename2 &&
                (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)) {
                method = TNoReplaceMethod::LinkUnlink;
            } else if (method == TNoReplaceMethod::LinkUnlink &&
                       (error == ENOSYS || error == EOPNOTSUPP ||
                        (error == EPERM && !LinkRefusedForOwner(from)))) {
                method = TNoReplaceMethod::CheckThenRename;
            } else {
                return error;
            }
            RememberMethod(dev, method);
        }
    }
};

TFolderMover::TFolderMover(const TFolder& folder)
    : folder_(folder), state_(std::make_unique<TFolderMoverState>(TFolderMoverState{
                           Fd(folder), 0, TNoReplaceMethod::Rename2, std::nullopt})) {
    IgnoreLeaseBreakSignal();
    struct stat st {};
    if (fstat(state_->dirfd, &st) == 0)
        state_->dev = st.st_dev;
    state_->method = KnownMethod(state_->dev);
}

// Here, where the state's type is whole.
TFolderMover::~TFolderMover() = default;

TSysError NameTaken() {
    return {EEXIST, TSysError::Exists};
}

void ScanForHoldersForTests(TFolderMover& mover) {
    mover.state_->leases = false;
}

TSysError TFolderMover::Move(const char* from, const char* to) {
    const int dirfd = state_->dirfd;
    // The open follows a symbolic link: what the game would hold is its target.
    const TFd fd(openat(dirfd, from, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // Someone else's lease on it (a file server serving it, say): in use.
    if (fd.Get() < 0 && errno == EWOULDBLOCK)
        return {EWOULDBLOCK, TSysError::InUse};
    bool leased = false;
    if (fd.Get() >= 0 && state_->leases) {
        if (fcntl(fd.Get(), F_SETLEASE, F_WRLCK) == 0) {
            leased = true;
        } else if (errno == EAGAIN) {
            return {EBUSY, TSysError::InUse};
        }
    }
    if (!leased) {
        // No lease here (NFS, CIFS, leases switched off, another user's
        // file, a file we can't open): ask /proc who has it.
        struct stat st {};
        const int statted = fd.Get() >= 0 ? fstat(fd.Get(), &st) : fstatat(dirfd, from, &st, 0);
        if (statted == 0) {
            if (!S_ISREG(st.st_mode))
                return {EINVAL};
            if (state_->HeldByScan(st.st_dev, st.st_ino))
                return {EBUSY, TSysError::InUse};
        } else if (fstatat(dirfd, from, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return {errno};
        } else if (!S_ISLNK(st.st_mode)) {
            return {EINVAL};
        }
        // Else a link that leads nowhere now (a link to a sibling whose
        // name this step has changed): no one can hold what isn't there.
    }
    // Renamed while the lease is held: nobody can open the file between the
    // check and the rename without breaking the lease first.
    const int error = state_->Rename(from, to, beforeLink_, eachLink_, free_);
    if (leased)
        fcntl(fd.Get(), F_SETLEASE, F_UNLCK);
    return error == EEXIST ? NameTaken() : TSysError{error};
}
