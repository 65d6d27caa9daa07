#include "platform/file_list.h"

#include "platform/errors.h"
#include "platform/fd.h"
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
    throw EInOutError(
        Format("Cannot list the folder \"%1\": %2", {folder, SystemErrorText(error)}));
}

// Where a name read from the folder and its folded key stand, for sorting.
struct TEntry {
    std::uint64_t prefix; // the key's first 8 bytes, big-endian: most comparisons end here
    std::uint64_t inode;
    std::uint32_t name;
    std::uint32_t nameLength;
    std::uint32_t key;
    std::uint32_t keyLength;
    bool link;
};

bool HasMp3Extension(const char* name, std::size_t length) {
    if (length < 4)
        return false;
    const char* ext = name + length - 4;
    return ext[0] == '.' && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'p' && ext[3] == '3';
}
} // namespace

std::string_view TFileItems::Strings(int k) const {
    if (k < 0 || k >= Count())
        throw EStringListError(Format("List index out of bounds (%1)", {std::to_string(k)}));
    const auto i = static_cast<std::size_t>(k);
    return std::string_view(names_.data() + offsets_[i], offsets_[i + 1] - offsets_[i] - 1);
}

void TFileListBox::ApplyFilePath(const std::string& folder) {
    items_.Clear();
    directory_ = folder;
    if (const TSysError error = folder_.Open(folder))
        RaiseListingError(folder, error.Code);
}

void TFileItems::Clear() {
    names_.clear();
    offsets_.assign(1, 0);
    entries_.clear();
}

void TFileListBox::Update() {
    Read({});
    listedLinks_.clear();
    for (int k = 0; k < items_.Count(); ++k)
        if (items_.IsLink(k))
            listedLinks_.push_back(items_.Inode(k));
    std::sort(listedLinks_.begin(), listedLinks_.end());
}

void TFileListBox::Refresh() {
    Read(listedLinks_);
}

void TFileListBox::Read(const std::vector<std::uint64_t>& keptLinks) {
    items_.Clear();
    if (!folder_.IsOpen())
        ApplyFilePath(directory_);
    const TDir dir(static_cast<int>(folder_.Handle()), ".");
    if (!dir)
        RaiseListingError(directory_, errno);
    const int readFd = dir.Fd();
    std::string read;
    std::string keys;
    std::vector<TEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(dir.Get());
        if (!e) {
            if (errno != 0)
                RaiseListingError(directory_, errno);
            break;
        }
        const char* name = e->d_name;
        const std::size_t length = std::strlen(name);
        if (name[0] == '.' || !HasMp3Extension(name, length))
            continue;
        unsigned char type = e->d_type;
        std::uint64_t inode = e->d_ino;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            // The entry itself: its own inode is what tells a link apart.
            struct stat st {};
            if (fstatat(readFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            inode = st.st_ino;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        if (type == DT_LNK) {
            if (!std::binary_search(keptLinks.begin(), keptLinks.end(), inode)) {
                struct stat st {};
                if (fstatat(readFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                    continue;
            }
        } else if (type != DT_REG) {
            continue;
        }
        TEntry entry{};
        entry.inode = inode;
        entry.link = type == DT_LNK;
        entry.name = static_cast<std::uint32_t>(read.size());
        entry.nameLength = static_cast<std::uint32_t>(length);
        read.append(name, length);
        entry.key = static_cast<std::uint32_t>(keys.size());
        AppendFoldedKey(std::string_view(name, length), keys);
        entry.keyLength = static_cast<std::uint32_t>(keys.size()) - entry.key;
        entry.prefix = 0;
        for (std::uint32_t i = 0; i < 8; ++i)
            entry.prefix =
                (entry.prefix << 8) |
                (i < entry.keyLength ? static_cast<unsigned char>(keys[entry.key + i]) : 0u);
        entries.push_back(entry);
    }
    // Case-insensitive, ties broken by the raw bytes: a total, fixed order.
    const char* names = read.data();
    const char* folded = keys.data();
    std::sort(entries.begin(), entries.end(), [names, folded](const TEntry& a, const TEntry& b) {
        // Keys hold no NUL, so the zero padding sorts a shorter key first.
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const std::string_view ka(folded + a.key, a.keyLength), kb(folded + b.key, b.keyLength);
        if (const int c = ka.compare(kb); c != 0)
            return c < 0;
        return std::string_view(names + a.name, a.nameLength) <
               std::string_view(names + b.name, b.nameLength);
    });
    TFileItems& items = items_;
    items.names_.reserve(read.size() + entries.size());
    items.offsets_.reserve(entries.size() + 1);
    items.entries_.reserve(entries.size());
    for (const auto& entry : entries) {
        items.names_.append(names + entry.name, entry.nameLength);
        items.names_.push_back('\0');
        items.offsets_.push_back(static_cast<std::uint32_t>(items.names_.size()));
        items.entries_.push_back({entry.inode, entry.link});
    }
}
