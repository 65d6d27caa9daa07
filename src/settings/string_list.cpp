#include "settings/string_list.h"

#include "platform/errors.h"
#include "platform/fd.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString LockedText() {
    return SystemErrorText(EWOULDBLOCK) + QStringLiteral(" (locked by another process)");
}

QString OpenMessage(const TFileLocation& file, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(ShownPath(file), reason);
}
QString ReadMessage(const TFileLocation& file, const QString& reason) {
    return QStringLiteral("Cannot read file \"%1\". %2").arg(ShownPath(file), reason);
}
QString CreateMessage(const TFileLocation& file, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(ShownPath(file), reason);
}
QString WriteMessage(const TFileLocation& file, const QString& reason) {
    return QStringLiteral("Cannot write file \"%1\". %2").arg(ShownPath(file), reason);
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
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(index));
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

QStringList TStringList::SplitLines(const QString& text) {
    // A line ends at CR, LF or NUL; after it one CR, then one LF, is
    // skipped. NUL ends the text.
    QStringList lines;
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    while (p < end && p->unicode() != 0) {
        const QChar* const start = p;
        while (p < end && p->unicode() != 0 && p->unicode() != u'\r' && p->unicode() != u'\n')
            ++p;
        lines.append(QString(start, p - start));
        if (p < end && p->unicode() == u'\r')
            ++p;
        if (p < end && p->unicode() == u'\n')
            ++p;
    }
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
        throw EFOpenError(OpenMessage(file, QStringLiteral("Not a regular file")));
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
    lines_ = SplitLines(DecodeText(bytes));
}

void TStringList::SaveToFile(const TFileLocation& file) const {
    const QByteArray bytes = EncodeLines(lines_);
    // Not O_TRUNC: the file is emptied only once the lock shows that no one
    // else has it, so a refused save leaves it as it was. Non-blocking, so a
    // FIFO without a reader fails instead of waiting.
    TFd fd(openat(file.DirFd, file.Name.c_str(),
                  O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (!fd.Valid())
        throw EFCreateError(CreateMessage(file, SystemErrorText(errno)));
    if (TryLock(fd.Get(), LOCK_EX) != 0)
        throw EFCreateError(CreateMessage(file, LockedText()));
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        throw EFCreateError(CreateMessage(file, SystemErrorText(errno)));
    const bool regular = S_ISREG(st.st_mode);
    if (regular && ftruncate(fd.Get(), 0) != 0)
        throw EFCreateError(CreateMessage(file, SystemErrorText(errno)));
    const int flags = fcntl(fd.Get(), F_GETFL);
    if (flags >= 0)
        fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);

    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd.Get(), p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EWriteError(WriteMessage(file, SystemErrorText(n < 0 ? errno : ENOSPC)));
        p += n;
        left -= n;
    }
    // "Saved" is reported only for bytes that reached the disk.
    if (regular && fsync(fd.Get()) != 0 && errno != EINVAL)
        throw EWriteError(WriteMessage(file, SystemErrorText(errno)));
    if (fd.Close() != 0 && errno != EINTR)
        throw EWriteError(WriteMessage(file, SystemErrorText(errno)));
}
