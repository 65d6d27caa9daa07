#include "platform/test_seams.h"
#include "platform/whole_file.h"

#include "platform/posix/fd.h"
#include "platform/posix/held_folder.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The folder, and the name in it, of the entry that a save replaces.
struct TTarget {
    std::unique_ptr<TFd> owned; // a folder opened on the way there
    int dirfd = AT_FDCWD;
    std::string name;
};

// Moves to the folder part of path, resolved from where the target stands
// now, and takes its last part as the name.
int Descend(TTarget& target, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        target.name = path;
        return 0;
    }
    std::string base = path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return EISDIR;
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    auto next = std::make_unique<TFd>(
        openat(target.dirfd, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next->Valid())
        return errno;
    target.owned = std::move(next);
    target.dirfd = target.owned->Get();
    target.name = std::move(base);
    return 0;
}

// Follows symbolic links from the file's name to the entry that holds the
// bytes, or to the name a dangling link would create. Returns 0 or errno.
int ResolveTarget(const TFileLocation& file, TTarget& target) {
    target.dirfd = FolderFd(file);
    if (const int error = Descend(target, file.Name))
        return error;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (fstatat(target.dirfd, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (hops == 40)
            return ELOOP;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlinkat(target.dirfd, target.name.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        link.resize(static_cast<std::size_t>(n));
        if (link.empty())
            return ENOENT;
        if (const int error = Descend(target, link))
            return error;
    }
}

// The new content of a save, beside the file it will replace. Unnamed
// (O_TMPFILE) until it is complete where the file system allows, so that a
// save killed while writing leaves nothing behind; otherwise, and once it
// is complete, under a hidden name of its own, which it removes again
// unless it was put in place.
class TNewContent {
  public:
    explicit TNewContent(int dirfd) : dirfd_(dirfd) {}
    ~TNewContent() { Discard(); }
    TNewContent(const TNewContent&) = delete;
    TNewContent& operator=(const TNewContent&) = delete;

    int Fd() const { return fd_ ? fd_->Get() : -1; }
    const std::string& Name() const { return name_; }
    bool Unnamed() const { return fd_ && fd_->Valid() && name_.empty(); }

    // Returns 0 or errno.
    int Create(const std::string& beside, mode_t mode, bool named) {
        Discard();
        if (!named) {
            fd_ =
                std::make_unique<TFd>(openat(dirfd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd_->Valid())
                return 0;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = FreshName(beside);
            fd_ = std::make_unique<TFd>(openat(
                dirfd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            if (fd_->Valid()) {
                name_ = std::move(name);
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    // Gives a complete unnamed file its name. Returns 0 or errno.
    int Link(const std::string& beside) {
        const std::string self = "/proc/self/fd/" + std::to_string(Fd());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = FreshName(beside);
            if (linkat(AT_FDCWD, self.c_str(), dirfd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name_ = std::move(name);
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    // It now bears the file's own name: nothing to remove.
    void Placed() { name_.clear(); }

    void Discard() {
        if (!name_.empty())
            unlinkat(dirfd_, name_.c_str(), 0);
        name_.clear();
        fd_.reset();
    }

  private:
    // Hidden, beside the file, and a name no one else picks.
    static std::string FreshName(const std::string& beside) {
        static constexpr char letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        thread_local std::mt19937_64 engine{std::random_device{}()};
        std::string name = "." + beside.substr(0, 200) + ".";
        for (int i = 0; i < 8; ++i)
            name += letters[engine() % (sizeof letters - 1)];
        return name;
    }

    int dirfd_;
    std::unique_ptr<TFd> fd_;
    std::string name_;
};

enum class TFailedAt { Nothing, Create, Write };

// Writes the whole new content, flushed to the disk, under a name of its
// own beside the target. Returns where it failed, and why in error.
TFailedAt WriteNewContent(TNewContent& content, const TTarget& target, const struct stat* old,
                          std::string_view bytes, bool named, int& error) {
    // Created with the permissions a new file gets; an existing file's own
    // are carried over below.
    if ((error = content.Create(target.name, 0666, named)) != 0)
        return TFailedAt::Create;
    if (old) {
        // The owner first: a change of owner clears set-id bits. Either may
        // be refused (not ours to give, or a file system without owners);
        // the file is written all the same.
        if (old->st_uid != geteuid() || old->st_gid != getegid())
            (void)!fchown(content.Fd(), old->st_uid, old->st_gid);
        (void)!fchmod(content.Fd(), old->st_mode & 07777);
    }
    if ((error = WriteAll(content.Fd(), bytes).Code) != 0)
        return TFailedAt::Write;
    // "Saved" is reported only for bytes that reached the disk.
    if (fsync(content.Fd()) != 0 && errno != EINVAL) {
        error = errno;
        return TFailedAt::Write;
    }
    if (content.Unnamed() && (error = content.Link(target.name)) != 0)
        return TFailedAt::Create;
    return TFailedAt::Nothing;
}

TSysError Failure(TSysError::TWhat what, int error) {
    return {error, what};
}

} // namespace

TSysError FileTooLarge() {
    return {EFBIG};
}

TResult<std::string> ReadWholeFile(const TFileLocation& file, std::int64_t maxSize) {
    // Non-blocking, so that a FIFO in the file's place can't hold the start.
    TFd fd(openat(FolderFd(file), file.Name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid())
        return Failure(TSysError::Open, errno);
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        return Failure(TSysError::Open, errno);
    // A device or FIFO could block or never end.
    if (!S_ISREG(st.st_mode))
        return Failure(TSysError::NotRegular, EINVAL);
    // A regular file: from here a read waits rather than answering EAGAIN,
    // which would otherwise be retried without end.
    if (const int flags = fcntl(fd.Get(), F_GETFL); flags >= 0)
        fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    // Others may read it meanwhile, but not write it.
    if (TryLock(fd.Get(), LOCK_SH))
        return Failure(TSysError::Lock, EWOULDBLOCK);
    if (st.st_size > maxSize)
        return Failure(TSysError::TooLarge, EFBIG);

    std::string read_bytes;
    read_bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd.Get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure(TSysError::Read, errno);
        }
        if (n == 0)
            break;
        if (static_cast<std::int64_t>(read_bytes.size()) + n > maxSize) // grew while being read
            return Failure(TSysError::TooLarge, EFBIG);
        read_bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return read_bytes;
}

namespace {
TSysError Replace(const TFileLocation& file, std::string_view bytes, bool named) {
    TTarget target;
    if (const int error = ResolveTarget(file, target))
        return Failure(TSysError::Create, error);

    // The file as it is now: may it be written at all, and is another
    // process writing it? Non-blocking, so that a FIFO without a reader
    // fails instead of waiting.
    TFd old(openat(target.dirfd, target.name.c_str(),
                   O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!old.Valid() && errno != ENOENT)
        return Failure(TSysError::Create, errno);
    struct stat st {};
    if (old.Valid() && fstat(old.Get(), &st) != 0)
        return Failure(TSysError::Create, errno);
    if (old.Valid() && !S_ISREG(st.st_mode)) {
        // A device or a FIFO in the file's place is written as it is, as
        // before.
        if (TryLock(old.Get(), LOCK_EX))
            return Failure(TSysError::Lock, EWOULDBLOCK);
        if (const int flags = fcntl(old.Get(), F_GETFL); flags >= 0)
            fcntl(old.Get(), F_SETFL, flags & ~O_NONBLOCK);
        if (const TSysError error = WriteAll(old.Get(), bytes))
            return Failure(TSysError::Write, error.Code);
        if (old.Close() != 0 && errno != EINTR)
            return Failure(TSysError::Write, errno);
        return {};
    }
    // Shared: readers (which lock it shared too) may go on reading the old
    // file, which stays whole until the rename; a writer's lock refuses us.
    // Held until the new file is in place.
    if (old.Valid() && TryLock(old.Get(), LOCK_SH))
        return Failure(TSysError::Lock, EWOULDBLOCK);

    TNewContent content(target.dirfd);
    const struct stat* existing = old.Valid() ? &st : nullptr;
    int error = 0;
    TFailedAt failed = WriteNewContent(content, target, existing, bytes, named, error);
    // An unnamed file that can't be given a name (no /proc): once more
    // under a name from the start.
    if (failed == TFailedAt::Create && content.Unnamed())
        failed = WriteNewContent(content, target, existing, bytes, true, error);
    if (failed == TFailedAt::Create)
        return Failure(TSysError::Create, error);
    if (failed == TFailedAt::Write)
        return Failure(TSysError::Write, error);

    if (renameat(target.dirfd, content.Name().c_str(), target.dirfd, target.name.c_str()) != 0)
        return Failure(TSysError::Replace, errno);
    content.Placed();
    if ((error = SyncFolderAt(target.dirfd, ".", content.Fd())) != 0)
        return Failure(TSysError::Write, error);
    return {};
}
} // namespace

TSysError ReplaceFileContent(const TFileLocation& file, std::string_view bytes) {
    return Replace(file, bytes, false);
}

TSysError ReplaceFileContentForTests(const TFileLocation& file, std::string_view bytes,
                                     TNewFile how) {
    return Replace(file, bytes, how == TNewFile::Named);
}
