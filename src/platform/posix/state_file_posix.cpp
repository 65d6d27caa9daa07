#include "platform/state_file.h"

#include "platform/posix/fd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// An inode number is unique only within its device, so both are needed to compare two files.
TEntryId IdOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
} // namespace

namespace {
// "a/b" gives "a" and "b", "b" gives "." and "b", and "/b" gives "/" and "b"; without the slash ==
// 0 case the last would yield an empty folder.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Octal(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

std::optional<std::string> FolderProblem(int fd, const std::string& folder) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    if (st.st_uid != geteuid())
        return Format("the state folder \"%1\" belongs to another user", {folder});
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return Format("the state folder \"%1\" may be written by other users (mode %2); "
                      "make it yours alone with chmod 700",
                      {folder, Octal(st.st_mode & 07777)});
    return std::nullopt;
}
} // namespace

TSysError TStateFile::Open(const std::string& path, TOpen how) {
    Close();
    const auto [folder, name] = SplitPath(path);
    const TFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid())
        return {errno};
    if (FolderProblem(dir.Get(), folder))
        return {EPERM};
    // O_NONBLOCK: a FIFO put at the name must not hang the open; the kind is
    // checked below.
    const int base = (how == TOpen::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (how == TOpen::Fresh && unlinkat(dir.Get(), name.c_str(), 0) != 0 && errno != ENOENT)
        return {errno};
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        if (how != TOpen::Fresh) {
            fd = openat(dir.Get(), name.c_str(), base);
            if (fd >= 0 || errno != ENOENT || how != TOpen::Create)
                break;
        }
        fd = openat(dir.Get(), name.c_str(), base | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST || how == TOpen::Fresh)
            break;
    }
    if (fd < 0)
        return {errno};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        close(fd);
        return {S_ISREG(st.st_mode) ? error : EINVAL};
    }
    // A second name would let a write land in a file that is not ours alone
    // (a hard link put at the name): refused, as a link at the name is.
    if (how != TOpen::Read && st.st_nlink > 1) {
        close(fd);
        return {EMLINK};
    }
    handle_ = fd;
    return {};
}

void TStateFile::Close() {
    if (handle_ != kClosed)
        close(Fd(handle_));
    handle_ = kClosed;
}

// Waits until the lock is free. flock ties it to the open file description, so a second Open of
// the same file, even in this process, competes for it.
void TStateFile::Lock() {
    // A file system without locks (rare for a home folder) leaves the file
    // to the folder lock the steps hold anyway.
    while (flock(Fd(handle_), LOCK_EX) != 0 && errno == EINTR) {
    }
}

void TStateFile::Unlock() {
    flock(Fd(handle_), LOCK_UN);
}

TResult<std::uint64_t> TStateFile::Size() const {
    struct stat st {};
    if (fstat(Fd(handle_), &st) != 0)
        return TSysError{errno};
    return static_cast<std::uint64_t>(st.st_size);
}

TResult<TEntryId> TStateFile::Id() const {
    struct stat st {};
    if (fstat(Fd(handle_), &st) != 0)
        return TSysError{errno};
    return IdOf(st);
}

TResult<std::string> TStateFile::ReadAt(std::uint64_t offset, std::size_t count) const {
    std::string out(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            pread(Fd(handle_), out.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return TSysError{errno};
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return out;
}

// pwrite may take only part: if 60 of 100 bytes at offset 0 are written, the loop goes on with 40
// at offset 60. After an error the earlier part stays in the file.
TSysError TStateFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n =
            pwrite(Fd(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno, so EIO stands in; repeating it could loop forever.
        if (n <= 0)
            return {n == 0 ? EIO : errno};
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

TSysError TStateFile::Truncate(std::uint64_t size) {
    return {ftruncate(Fd(handle_), static_cast<off_t>(size)) == 0 ? 0 : errno};
}

// fdatasync covers the data and the size needed to read it back, but not the file's name in its
// folder.
TSysError TStateFile::Flush() {
    return {fdatasync(Fd(handle_)) == 0 ? 0 : errno};
}

bool NotFound(TSysError error) {
    return error.Code == ENOENT;
}

TResult<TEntryId> PathId(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return TSysError{errno};
    return IdOf(st);
}

TResult<TEntryId> StateEntryId(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return TSysError{errno};
    return IdOf(st);
}

std::optional<std::string> StateFolderProblem(const std::string& folder) {
    const TFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid())
        return std::nullopt;
    return FolderProblem(dir.Get(), folder);
}

TSysError RenameOver(const std::string& from, const std::string& to, TStateFile*) {
    return {rename(from.c_str(), to.c_str()) == 0 ? 0 : errno};
}

TSysError RemoveFile(const std::string& path) {
    return {unlink(path.c_str()) == 0 ? 0 : errno};
}

TSysError SyncFolder(const std::string& path) {
    return {SyncFolderAt(AT_FDCWD, path.c_str())};
}

// Names come in directory order, unsorted, and include subfolders; the dot test drops ".", ".."
// and hidden entries.
std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    const TDir dir(AT_FDCWD, folder.c_str());
    while (dir) {
        const dirent* e = readdir(dir.Get());
        if (!e)
            break;
        if (e->d_name[0] != '.')
            names.emplace_back(e->d_name);
    }
    return names;
}

// realpath needs an existing path; when it fails, the path comes back unchanged, possibly still
// relative.
std::string CanonicalPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer))
        return buffer;
    return path;
}
