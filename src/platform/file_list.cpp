#include "platform/file_list.h"

#include "platform/errors.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void RaiseListingError(const std::string& folder, int error) {
    char buffer[256];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    throw EInOutError(QStringLiteral("Cannot list the folder \"%1\": %2")
                          .arg(QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size())),
                               QString::fromLocal8Bit(text)));
}

bool HasMp3Extension(const char* name, std::size_t length) {
    if (length < 4)
        return false;
    const char* ext = name + length - 4;
    return ext[0] == '.' && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'p' && ext[3] == '3';
}
} // namespace

std::string_view TFileItems::Strings(int k) const {
    if (k < 0 || k >= Count())
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(k));
    const Entry& e = order_[static_cast<std::size_t>(k)];
    return std::string_view(names_.data() + e.name, e.nameLength);
}

TFileListBox::~TFileListBox() { Close(); }

void TFileListBox::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void TFileListBox::ApplyFilePath(const std::string& folder) {
    Close();
    directory_ = folder;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        RaiseListingError(folder, errno);
    // Listing and renaming both need to enter the folder; looking up "."
    // in it asks exactly that.
    if (faccessat(fd, ".", X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        close(fd);
        RaiseListingError(folder, error);
    }
    fd_ = fd;
}

void TFileListBox::Update() {
    if (fd_ < 0)
        ApplyFilePath(directory_);
    // A description of its own, so every listing starts at the beginning.
    const int readFd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = readFd >= 0 ? fdopendir(readFd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (readFd >= 0)
            close(readFd);
        RaiseListingError(directory_, error);
    }
    items_.names_.clear();
    items_.keys_.clear();
    items_.order_.clear();
    for (;;) {
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) {
            const int error = errno;
            closedir(dir);
            if (error != 0) {
                items_.order_.clear();
                RaiseListingError(directory_, error);
            }
            break;
        }
        const char* name = e->d_name;
        const std::size_t length = std::strlen(name);
        if (name[0] == '.' || !HasMp3Extension(name, length))
            continue;
        if (e->d_type != DT_REG) {
            if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
                continue;
            struct stat st {};
            if (fstatat(readFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        TFileItems::Entry entry{};
        entry.name = static_cast<std::uint32_t>(items_.names_.size());
        entry.nameLength = static_cast<std::uint32_t>(length);
        items_.names_.append(name, length + 1);
        entry.key = static_cast<std::uint32_t>(items_.keys_.size());
        AppendFoldedKey(std::string_view(name, length), items_.keys_);
        entry.keyLength = static_cast<std::uint32_t>(items_.keys_.size()) - entry.key;
        items_.order_.push_back(entry);
    }
    // Case-insensitive, ties broken by the raw bytes: a total, fixed order.
    const char* names = items_.names_.data();
    const char* keys = items_.keys_.data();
    std::sort(items_.order_.begin(), items_.order_.end(),
              [names, keys](const TFileItems::Entry& a, const TFileItems::Entry& b) {
                  const std::string_view ka(keys + a.key, a.keyLength), kb(keys + b.key, b.keyLength);
                  if (const int c = ka.compare(kb); c != 0)
                      return c < 0;
                  return std::string_view(names + a.name, a.nameLength) <
                         std::string_view(names + b.name, b.nameLength);
              });
}
