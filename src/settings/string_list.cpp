#include "settings/string_list.h"

#include "platform/errors.h"
#include "platform/fd.h"

#include <QStringDecoder>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string LockedText() {
    return SystemErrorText(EWOULDBLOCK) + " (locked by another process)";
}

std::string OpenMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot open file \"%1\". %2", {file.FullPath, reason});
}
std::string ReadMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot read file \"%1\". %2", {file.FullPath, reason});
}
std::string CreateMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot create file \"%1\". %2", {file.FullPath, reason});
}
std::string WriteMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot write file \"%1\". %2", {file.FullPath, reason});
}
std::string ReplaceMessage(const TFileLocation& file, const std::string& reason) {
    return Format("Cannot replace file \"%1\". %2", {file.FullPath, reason});
}

// A whole-file flock that does not wait. Returns 0, or EWOULDBLOCK when
// another open of the file holds a conflicting lock. A file system without
// locks is used without one.
int TryLock(int fd, int operation) {
    for (;;) {
        if (flock(fd, operation | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
    }
}

// Returns 0, or the errno value of the write that failed (ENOSPC for a
// write that wrote nothing).
int WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        p += n;
        left -= n;
    }
    return 0;
}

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
    target.dirfd = file.DirFd;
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
                          const QByteArray& bytes, bool named, int& error) {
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
    if ((error = WriteAll(content.Fd(), bytes)) != 0)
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

// Makes the rename itself reach the disk. Returns 0 or errno.
int SyncFolder(const TTarget& target, int contentFd) {
    const TFd folder(openat(target.dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        return fsync(folder.Get()) == 0 || errno == EINVAL ? 0 : errno;
    // A folder we may write but not read: the whole file system then.
    return syncfs(contentFd) == 0 ? 0 : errno;
}

// A device or a FIFO in the file's place is written as it is, as before.
void WriteInPlace(const TFileLocation& file, const TFd& fd) {
    if (TryLock(fd.Get(), LOCK_EX) != 0)
        throw EFCreateError(CreateMessage(file, LockedText()));
    if (const int flags = fcntl(fd.Get(), F_GETFL); flags >= 0)
        fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
}

bool StartsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark) {
    if (bytes.size() < static_cast<qsizetype>(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : mark)
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    return true;
}

QString DecodeUtf8(QByteArrayView bytes) {
    // A mark inside the text (after the one already taken off) is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString DecodeUtf16(QByteArrayView bytes, bool littleEndian) {
    // A lone last byte makes no code unit and is dropped.
    const qsizetype units = bytes.size() / 2;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned lo = p[2 * i + (littleEndian ? 0 : 1)];
        const unsigned hi = p[2 * i + (littleEndian ? 1 : 0)];
        out[i] = QChar(static_cast<char16_t>(hi << 8 | lo));
    }
    return text;
}

// UTF-8 cannot carry a surrogate that has no partner; such a unit is
// written as the replacement character.
QString WithoutLoneSurrogates(const QString& line) {
    QString result = line;
    const qsizetype n = result.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < n && result.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            result[i] = QChar(QChar::ReplacementCharacter);
    }
    return result;
}

} // namespace

bool FileExists(const TFileLocation& file) {
    struct stat st {};
    if (fstatat(file.DirFd, file.Name.c_str(), &st, 0) == 0)
        return !S_ISDIR(st.st_mode);
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        return false;
    // The target can't be reached (a link that loops, say): the entry
    // itself decides.
    if (fstatat(file.DirFd, file.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return !S_ISDIR(st.st_mode);
    return false;
}

QString ShownPath(const TFileLocation& file) {
    return QString::fromLocal8Bit(file.FullPath);
}

const QString& TStringList::Strings(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(Format("List index out of bounds (%1)", {std::to_string(index)}));
    return lines_.at(index);
}

QString TStringList::DecodeText(const QByteArray& bytes) {
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return DecodeUtf8(QByteArrayView(bytes).sliced(3));
    if (StartsWith(bytes, {0xFF, 0xFE}))
        return DecodeUtf16(QByteArrayView(bytes).sliced(2), true);
    if (StartsWith(bytes, {0xFE, 0xFF}))
        return DecodeUtf16(QByteArrayView(bytes).sliced(2), false);
    // The system code page, which is UTF-8 here.
    return DecodeUtf8(bytes);
}

namespace {
// Calls line(start, length) for each line of the text. A line ends at CR,
// LF or NUL; after it one CR, then one LF, is skipped. NUL ends the text.
template <typename F> void ForEachLine(const QString& text, F&& line) {
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    while (p < end && p->unicode() != 0) {
        const QChar* const start = p;
        while (p < end && p->unicode() != 0 && p->unicode() != u'\r' && p->unicode() != u'\n')
            ++p;
        line(start, p - start);
        if (p < end && p->unicode() == u'\r')
            ++p;
        if (p < end && p->unicode() == u'\n')
            ++p;
    }
}
} // namespace

qsizetype TStringList::CountLines(const QString& text) {
    qsizetype count = 0;
    ForEachLine(text, [&count](const QChar*, qsizetype) { ++count; });
    return count;
}

QStringList TStringList::SplitLines(const QString& text) {
    QStringList lines;
    lines.reserve(CountLines(text));
    ForEachLine(text, [&lines](const QChar* start, qsizetype length) {
        lines.append(QString(start, length));
    });
    return lines;
}

QByteArray TStringList::EncodeLines(const QStringList& lines) {
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        bytes += WithoutLoneSurrogates(line).toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

void TStringList::LoadFromFile(const TFileLocation& file) {
    // Non-blocking, so that a FIFO in the file's place can't hold the start.
    TFd fd(openat(file.DirFd, file.Name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid())
        throw EFOpenError(OpenMessage(file, SystemErrorText(errno)));
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        throw EFOpenError(OpenMessage(file, SystemErrorText(errno)));
    // A device or FIFO could block or never end.
    if (!S_ISREG(st.st_mode))
        throw EFOpenError(OpenMessage(file, "Not a regular file"));
    // A regular file: from here a read waits rather than answering EAGAIN,
    // which would otherwise be retried without end.
    if (const int flags = fcntl(fd.Get(), F_GETFL); flags >= 0)
        fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    // Others may read it meanwhile, but not write it.
    if (TryLock(fd.Get(), LOCK_SH) != 0)
        throw EFOpenError(OpenMessage(file, LockedText()));
    if (st.st_size > MaxFileSize)
        throw EFOpenError(OpenMessage(file, SystemErrorText(EFBIG)));

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd.Get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFOpenError(ReadMessage(file, SystemErrorText(errno)));
        }
        if (n == 0)
            break;
        if (bytes.size() + n > MaxFileSize) // grew while being read
            throw EFOpenError(OpenMessage(file, SystemErrorText(EFBIG)));
        bytes.append(chunk, n);
    }
    fd.Close();
    QString text = DecodeText(bytes);
    bytes = QByteArray();
    // Counted before anything is made of the lines: each costs far more
    // than its bytes.
    if (CountLines(text) > MaxLines)
        throw EFOpenError(OpenMessage(file, SystemErrorText(EFBIG)));
    lines_ = SplitLines(text);
}

void TStringList::SaveToFile(const TFileLocation& file, TNewFile how) const {
    const QByteArray bytes = EncodeLines(lines_);
    TTarget target;
    if (const int error = ResolveTarget(file, target))
        throw EFCreateError(CreateMessage(file, SystemErrorText(error)));

    // The file as it is now: may it be written at all, and is another
    // process writing it? Non-blocking, so that a FIFO without a reader
    // fails instead of waiting.
    TFd old(openat(target.dirfd, target.name.c_str(),
                   O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!old.Valid() && errno != ENOENT)
        throw EFCreateError(CreateMessage(file, SystemErrorText(errno)));
    struct stat st {};
    if (old.Valid() && fstat(old.Get(), &st) != 0)
        throw EFCreateError(CreateMessage(file, SystemErrorText(errno)));
    if (old.Valid() && !S_ISREG(st.st_mode)) {
        WriteInPlace(file, old);
        if (const int error = WriteAll(old.Get(), bytes))
            throw EWriteError(WriteMessage(file, SystemErrorText(error)));
        if (old.Close() != 0 && errno != EINTR)
            throw EWriteError(WriteMessage(file, SystemErrorText(errno)));
        return;
    }
    // Shared: readers (which lock it shared too) may go on reading the old
    // file, which stays whole until the rename; a writer's lock refuses us.
    // Held until the new file is in place.
    if (old.Valid() && TryLock(old.Get(), LOCK_SH) != 0)
        throw EFCreateError(CreateMessage(file, LockedText()));

    TNewContent content(target.dirfd);
    const struct stat* existing = old.Valid() ? &st : nullptr;
    int error = 0;
    TFailedAt failed =
        WriteNewContent(content, target, existing, bytes, how == TNewFile::Named, error);
    // An unnamed file that can't be given a name (no /proc): once more
    // under a name from the start.
    if (failed == TFailedAt::Create && content.Unnamed())
        failed = WriteNewContent(content, target, existing, bytes, true, error);
    if (failed == TFailedAt::Create)
        throw EFCreateError(CreateMessage(file, SystemErrorText(error)));
    if (failed == TFailedAt::Write)
        throw EWriteError(WriteMessage(file, SystemErrorText(error)));

    if (renameat(target.dirfd, content.Name().c_str(), target.dirfd, target.name.c_str()) != 0)
        throw EFCreateError(ReplaceMessage(file, SystemErrorText(errno)));
    content.Placed();
    if ((error = SyncFolder(target, content.Fd())) != 0)
        throw EWriteError(WriteMessage(file, SystemErrorText(error)));
}
