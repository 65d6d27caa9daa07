#include "shuffle/former_names.h"

#include "platform/errors.h"
#include "platform/fd.h"
#include "platform/utf8.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/sha256.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {
// The file: the magic, then frames. A frame: payload length (u32), CRC-32 of
// the payload (u32), payload. A payload: a type byte, then
//   'H': folder device (u64), folder inode (u64), path length (u32), path;
//   'E': entry count (u32), then each entry: inode (u64), flags (u8, bit 0:
//        birth time given), birth seconds (i64), nanoseconds (u32),
//        modification seconds (i64), nanoseconds (u32), size (u64), name
//        length (u16), name.
// Numbers are little-endian. Only the first frame of a file is a header.
constexpr std::string_view kMagic = "VNTRLNM1";
constexpr char kHeader = 'H';
constexpr char kEntries = 'E';
constexpr std::uint32_t kMaxFrame = 64u << 20;
constexpr std::size_t kEntriesPerFrame = 65536;
constexpr std::size_t kMaxName = 4096;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = kCrcTable[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

template <typename T> void Put(std::string& out, T value) {
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(u & 0xFF));
        u = static_cast<decltype(u)>(u >> 8);
    }
}

// Reads a little-endian number; false when the bytes run out.
template <typename T> bool Get(std::string_view& in, T& value) {
    if (in.size() < sizeof(T))
        return false;
    std::make_unsigned_t<T> u = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        u = static_cast<decltype(u)>((u << 8) | static_cast<unsigned char>(in[i]));
    value = static_cast<T>(u);
    in.remove_prefix(sizeof(T));
    return true;
}

// A name that could only have come from a damaged or forged file must never
// reach a rename: it could name something outside the folder.
bool ValidName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxName && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void PutFrame(std::string& out, const std::string& payload) {
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(payload.size()));
    Put<std::uint32_t>(out, Crc32(payload));
    out += payload;
}

void PutEntry(std::string& out, const TFileIdentity& id, std::string_view name) {
    Put<std::uint64_t>(out, id.Inode);
    Put<std::uint8_t>(out, id.HasBirth ? 1 : 0);
    Put<std::int64_t>(out, id.BirthSec);
    Put<std::uint32_t>(out, id.BirthNsec);
    Put<std::int64_t>(out, id.ModifiedSec);
    Put<std::uint32_t>(out, id.ModifiedNsec);
    Put<std::uint64_t>(out, id.Size);
    Put<std::uint16_t>(out, static_cast<std::uint16_t>(name.size()));
    out.append(name);
}

bool GetEntry(std::string_view& in, TFileIdentity& id, std::string& name) {
    std::uint8_t flags = 0;
    std::uint16_t length = 0;
    if (!Get(in, id.Inode) || !Get(in, flags) || !Get(in, id.BirthSec) || !Get(in, id.BirthNsec) ||
        !Get(in, id.ModifiedSec) || !Get(in, id.ModifiedNsec) || !Get(in, id.Size) ||
        !Get(in, length) || in.size() < length)
        return false;
    id.HasBirth = (flags & 1) != 0;
    name.assign(in.substr(0, length));
    in.remove_prefix(length);
    return ValidName(name);
}

[[noreturn]] void RaiseWrite(const std::string& path, int error) {
    throw EWriteError(Format("Can't write the record of former names \"%1\": %2",
                             {path, SystemErrorText(error)}));
}

[[noreturn]] void RaiseRead(const std::string& path, int error) {
    throw EFOpenError(
        Format("Can't read the record of former names \"%1\": %2", {path, SystemErrorText(error)}));
}

bool WriteAll(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

bool ReadRange(int fd, off_t from, off_t to, std::string& out) {
    out.resize(static_cast<std::size_t>(to - from));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            pread(fd, out.data() + done, out.size() - done, from + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return true;
}

void LockFile(int fd) {
    // A file system without locks (rare for a home folder) leaves the
    // journal to the folder lock the steps hold anyway.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Makes the folder and any missing one above it, mode 0700 as the XDG rules
// ask of the folders they name.
bool MakeFolders(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

void SyncFolder(const std::string& path) {
    const TFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid())
        fsync(fd.Get());
}

std::pair<std::uint64_t, std::uint64_t> Identity(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string CanonicalPath(const std::string& folder) {
    char buffer[PATH_MAX];
    if (realpath(folder.c_str(), buffer))
        return buffer;
    return folder;
}

struct TEntry {
    TFileIdentity id;
    std::string name;
};

} // namespace

bool GivenByUs(std::string_view name, std::string_view former) {
    if (IsProgramName(name))
        return true;
    // A fallback cuts the name the file bore in pass 2 by five characters
    // and adds ".mp3": from a temporary name that gives the former stem back,
    // from a name pass 1 could not move it cuts one character more
    // ("Track10.mp3" -> "Track1.mp3"), and a later step can cut that again.
    // So every prefix of the former stem that ends between two characters.
    constexpr std::string_view extension = ".mp3";
    if (name.size() <= extension.size() || name.substr(name.size() - extension.size()) != extension)
        return false;
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    const std::string_view formerStem = StripExtension(former);
    if (stem.size() > formerStem.size() || formerStem.substr(0, stem.size()) != stem)
        return false;
    return stem.size() == formerStem.size() ||
           Utf16Prefix(formerStem, Utf16Length(stem)).size() == stem.size();
}

namespace {
bool SameFingerprint(const TFileIdentity& a, const TFileIdentity& b) {
    return a.Size == b.Size && a.ModifiedSec == b.ModifiedSec && a.ModifiedNsec == b.ModifiedNsec &&
           (!a.HasBirth || !b.HasBirth || (a.BirthSec == b.BirthSec && a.BirthNsec == b.BirthNsec));
}
} // namespace

// One folder's journal as this process last read it.
struct TFormerNames::TJournal {
    std::string path;
    int fd = -1;
    // The folder as this process last found it, for a new journal's header.
    std::pair<std::uint64_t, std::uint64_t> currentId{0, 0};
    std::string currentPath;
    std::uint64_t fileInode = 0;
    off_t validEnd = 0; // where the last good frame ends; what follows is cut off
    bool hasHeader = false;
    std::pair<std::uint64_t, std::uint64_t> folderId{0, 0}; // as the header says
    std::string folderPath;
    std::unordered_map<std::uint64_t, TEntry> byInode;
    std::size_t records = 0;     // entries in the file, superseded ones included
    std::size_t compactFrom = 0; // no compaction below this many records

    // The listing's inode numbers whose files this process has looked at and
    // found on record, and whether the listing's numbers are the files' own.
    std::unordered_set<std::uint64_t> known;
    bool listingInodesHold = true;

    ~TJournal() {
        if (fd >= 0)
            close(fd);
    }

    void Forget() {
        validEnd = 0;
        hasHeader = false;
        folderId = {0, 0};
        folderPath.clear();
        byInode.clear();
        records = 0;
        compactFrom = 0;
        known.clear();
    }

    // Reads frames from validEnd on; stops at the first that is cut short or
    // fails its check.
    void Parse(std::string_view bytes, off_t base) {
        std::string_view in = bytes;
        if (base == 0) {
            if (in.substr(0, kMagic.size()) != kMagic)
                return;
            in.remove_prefix(kMagic.size());
            validEnd = static_cast<off_t>(kMagic.size());
        }
        TFileIdentity id;
        std::string name;
        for (;;) {
            std::uint32_t length = 0, crc = 0;
            std::string_view frame = in;
            if (!Get(frame, length) || !Get(frame, crc) || length > kMaxFrame ||
                frame.size() < length)
                return;
            std::string_view payload = frame.substr(0, length);
            if (payload.empty() || Crc32(payload) != crc)
                return;
            const char type = payload[0];
            payload.remove_prefix(1);
            if (type == kHeader && !hasHeader) {
                std::uint32_t pathLength = 0;
                if (!Get(payload, folderId.first) || !Get(payload, folderId.second) ||
                    !Get(payload, pathLength) || payload.size() < pathLength)
                    return;
                folderPath.assign(payload.substr(0, pathLength));
                hasHeader = true;
            } else if (type == kEntries && hasHeader) {
                std::uint32_t count = 0;
                if (!Get(payload, count))
                    return;
                // The whole frame checks out, so its entries are whole too;
                // a bad one means a writer we don't know: stop here.
                std::vector<TEntry> entries;
                for (std::uint32_t i = 0; i < count; ++i) {
                    if (!GetEntry(payload, id, name))
                        return;
                    entries.push_back({id, name});
                }
                for (TEntry& e : entries)
                    byInode[e.id.Inode] = std::move(e);
                records += count;
            } else {
                return;
            }
            const std::size_t used = 8 + length;
            in.remove_prefix(used);
            validEnd += static_cast<off_t>(used);
        }
    }

    // Opens and locks the journal file, and brings what we know of it up to
    // date. False when the file does not exist and create is false.
    bool Lock(bool create) {
        for (;;) {
            if (fd < 0) {
                fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
                if (fd < 0) {
                    if (errno == ENOENT && !create) {
                        Forget();
                        return false;
                    }
                    if (create)
                        RaiseWrite(path, errno);
                    RaiseRead(path, errno);
                }
            }
            LockFile(fd);
            struct stat mine {};
            struct stat named {};
            if (fstat(fd, &mine) != 0)
                RaiseRead(path, errno);
            // Replaced by a compaction, or removed, while we waited: the
            // lock we hold is on a file nobody reads any more.
            if (stat(path.c_str(), &named) != 0 || !(Identity(mine) == Identity(named))) {
                close(fd);
                fd = -1;
                continue;
            }
            const auto inode = static_cast<std::uint64_t>(mine.st_ino);
            if (inode != fileInode || mine.st_size < validEnd) {
                Forget();
                fileInode = inode;
            }
            if (mine.st_size > validEnd) {
                std::string bytes;
                if (!ReadRange(fd, validEnd, mine.st_size, bytes))
                    RaiseRead(path, errno);
                Parse(bytes, validEnd);
            }
            return true;
        }
    }

    void Unlock() {
        if (fd >= 0)
            flock(fd, LOCK_UN);
    }

    std::string HeaderFrame(std::pair<std::uint64_t, std::uint64_t> id,
                            const std::string& canonical) const {
        std::string payload(1, kHeader);
        Put<std::uint64_t>(payload, id.first);
        Put<std::uint64_t>(payload, id.second);
        Put<std::uint32_t>(payload, static_cast<std::uint32_t>(canonical.size()));
        payload += canonical;
        std::string frame;
        PutFrame(frame, payload);
        return frame;
    }

    static void PutEntryFrames(std::string& out, const std::vector<const TEntry*>& entries) {
        for (std::size_t first = 0; first < entries.size(); first += kEntriesPerFrame) {
            const std::size_t last = std::min(entries.size(), first + kEntriesPerFrame);
            std::string payload(1, kEntries);
            Put<std::uint32_t>(payload, static_cast<std::uint32_t>(last - first));
            for (std::size_t i = first; i < last; ++i)
                PutEntry(payload, entries[i]->id, entries[i]->name);
            PutFrame(out, payload);
        }
    }

    // Appends the entries in one write and flushes them. Held locked.
    void Append(const std::vector<TEntry>& entries, std::pair<std::uint64_t, std::uint64_t> id,
                const std::string& canonical, const std::string& stateFolder) {
        std::string bytes;
        const bool fresh = validEnd == 0;
        if (fresh) {
            bytes.append(kMagic);
            bytes += HeaderFrame(id, canonical);
        }
        std::vector<const TEntry*> pointers;
        pointers.reserve(entries.size());
        for (const TEntry& e : entries)
            pointers.push_back(&e);
        PutEntryFrames(bytes, pointers);
        // A frame cut short by a crash is dropped before anything follows
        // it: a reader stops at the first bad frame.
        struct stat st {};
        if (fstat(fd, &st) != 0)
            RaiseWrite(path, errno);
        if (st.st_size != validEnd && ftruncate(fd, validEnd) != 0)
            RaiseWrite(path, errno);
        if (!WriteAll(fd, bytes, validEnd)) {
            const int error = errno;
            // Leave no half frame behind for the next writer to cut.
            if (ftruncate(fd, validEnd) != 0) {
            }
            RaiseWrite(path, error);
        }
        if (fdatasync(fd) != 0)
            RaiseWrite(path, errno);
        // The journal's own name must be on disk before the renames it
        // guards can be.
        if (fresh)
            SyncFolder(stateFolder);
        if (fresh) {
            hasHeader = true;
            folderId = id;
            folderPath = canonical;
        }
        validEnd += static_cast<off_t>(bytes.size());
        for (const TEntry& e : entries)
            byInode[e.id.Inode] = e;
        records += entries.size();
    }

    // Writes a new journal with the entries still wanted and renames it over
    // this one. Held locked; on failure the old journal stays as it was.
    void Compact(std::pair<std::uint64_t, std::uint64_t> id, const std::string& canonical,
                 const std::unordered_set<std::uint64_t>* present, const std::string& stateFolder,
                 const std::string& retire = {}) {
        std::vector<const TEntry*> kept;
        kept.reserve(byInode.size());
        for (const auto& [inode, entry] : byInode)
            if (!present || present->count(inode))
                kept.push_back(&entry);
        std::string bytes(kMagic);
        bytes += HeaderFrame(id, canonical);
        PutEntryFrames(bytes, kept);

        const std::string temporary = path + ".new";
        const int out = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0)
            RaiseWrite(temporary, errno);
        // Locked before anyone can open it under the journal's name.
        LockFile(out);
        struct stat st {};
        if (!WriteAll(out, bytes, 0) || fdatasync(out) != 0 || fstat(out, &st) != 0 ||
            rename(temporary.c_str(), path.c_str()) != 0) {
            const int error = errno;
            close(out);
            unlink(temporary.c_str());
            RaiseWrite(path, error);
        }
        SyncFolder(stateFolder);

        std::unordered_map<std::uint64_t, TEntry> entries;
        for (const TEntry* e : kept)
            entries.emplace(e->id.Inode, *e);
        if (!retire.empty())
            unlink(retire.c_str());
        // Lets go of the old file and its lock: whoever waits on it finds it
        // replaced and opens the new one, whose lock we hold already.
        close(fd);
        fd = out;
        fileInode = static_cast<std::uint64_t>(st.st_ino);
        validEnd = static_cast<off_t>(bytes.size());
        hasHeader = true;
        folderId = id;
        folderPath = canonical;
        byInode = std::move(entries);
        records = byInode.size();
        known.clear();
    }
};

namespace {
std::string KeyOf(const std::string& canonical) {
    return Sha256Hex(canonical).substr(0, 32);
}

// The header of the journal at path: the folder's device and inode, and the
// path it was written for. False when the file holds none.
bool ReadHeader(const std::string& path, std::pair<std::uint64_t, std::uint64_t>& id,
                std::string& folder) {
    const TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return false;
    std::string bytes;
    if (!ReadRange(fd.Get(), 0, static_cast<off_t>(kMagic.size() + 8 + 1 + 8 + 8 + 4 + PATH_MAX),
                   bytes))
        return false;
    std::string_view in = bytes;
    std::uint32_t length = 0, crc = 0;
    if (in.substr(0, kMagic.size()) != kMagic)
        return false;
    in.remove_prefix(kMagic.size());
    if (!Get(in, length) || !Get(in, crc) || in.size() < length)
        return false;
    std::string_view payload = in.substr(0, length);
    std::uint32_t pathLength = 0;
    if (payload.empty() || Crc32(payload) != crc || payload[0] != kHeader)
        return false;
    payload.remove_prefix(1);
    if (!Get(payload, id.first) || !Get(payload, id.second) || !Get(payload, pathLength) ||
        payload.size() < pathLength)
        return false;
    folder.assign(payload.substr(0, pathLength));
    return true;
}

} // namespace

TFormerNames::TFormerNames(std::string stateFolder) : stateFolder_(std::move(stateFolder)) {}

TFormerNames::~TFormerNames() = default;

std::string TFormerNames::DefaultStateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/vintorel";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found)
            home = found->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home + "/.local/state/vintorel";
}

TFormerNames::TJournal& TFormerNames::JournalFor(const TFolder& dir) {
    const std::string& folder = dir.Path();
    const auto folderId = FolderId(dir);
    if (!folderId)
        RaiseRead(folder, errno);
    const std::pair<std::uint64_t, std::uint64_t> id{folderId->Volume, folderId->File};
    if (const auto it = folders_.find(folder); it != folders_.end() && it->second.first == id)
        return *it->second.second;

    const std::string canonical = CanonicalPath(folder);
    std::string path = stateFolder_ + "/" + KeyOf(canonical) + ".names";
    struct stat js {};
    std::string adopt;
    if (stat(path.c_str(), &js) != 0) {
        // No journal under this path: the folder may have been renamed, or
        // be reached by another path (a bind mount). Its device and inode
        // find it.
        const TDir journals(AT_FDCWD, stateFolder_.c_str());
        while (journals) {
            const dirent* e = readdir(journals.Get());
            if (!e)
                break;
            const std::string_view name = e->d_name;
            if (name.size() < 6 || name.substr(name.size() - 6) != ".names")
                continue;
            const std::string other = stateFolder_ + "/" + e->d_name;
            std::pair<std::uint64_t, std::uint64_t> otherId;
            std::string otherFolder;
            if (!ReadHeader(other, otherId, otherFolder) || otherId != id)
                continue;
            struct stat os {};
            if (stat(otherFolder.c_str(), &os) == 0 && Identity(os) == id)
                path = other; // the same folder by another path: one journal
            else
                adopt = other;
            break;
        }
    }
    auto& slot = journals_[path];
    if (!slot) {
        slot = std::make_unique<TJournal>();
        slot->path = path;
    }
    TJournal& journal = *slot;
    if (!adopt.empty()) {
        // Moved under the folder's new path, with a header that says so.
        TJournal old;
        old.path = adopt;
        if (old.Lock(false)) {
            struct TUnlock {
                TJournal& j;
                ~TUnlock() { j.Unlock(); }
            } unlock{old};
            if (stat(path.c_str(), &js) != 0) {
                old.path = path;
                old.Compact(id, canonical, nullptr, stateFolder_, adopt);
            }
        }
    }
    // Another folder, or the same one mounted anew: inode numbers from
    // before mean nothing now.
    journal.known.clear();
    journal.listingInodesHold = true;
    journal.currentId = id;
    journal.currentPath = canonical;
    folders_[folder] = {id, &journal};
    return journal;
}

std::string TFormerNames::JournalPath(const TFolder& folder) {
    return JournalFor(folder).path;
}

namespace {
bool SameIdentity(const TFileIdentity& a, const TFileIdentity& b) {
    return a.Inode == b.Inode && a.HasBirth == b.HasBirth && a.BirthSec == b.BirthSec &&
           a.BirthNsec == b.BirthNsec && a.ModifiedSec == b.ModifiedSec &&
           a.ModifiedNsec == b.ModifiedNsec && a.Size == b.Size;
}

// Finds what the record holds for files met in the folder now.
class TMatcher {
  public:
    TMatcher(const std::unordered_map<std::uint64_t, TEntry>& byInode, const TFolder& folder)
        : byInode_(byInode), folder_(folder) {}

    const TEntry* Find(const TFileIdentity& id, std::string_view name) {
        if (const auto it = byInode_.find(id.Inode); it != byInode_.end()) {
            const TEntry& e = it->second;
            if (SameFile(e.id, id))
                return &e;
            // Without birth times a file whose tags were edited looks like
            // another file. Under a name this program gave, it is ours.
            if ((!e.id.HasBirth || !id.HasBirth) && GivenByUs(name, e.name))
                return &e;
        }
        return Moved(id);
    }

  private:
    // A file under an inode number the record does not know, that is the
    // one recorded file no longer in the folder with the same birth time,
    // modification time and size: the mount made up new numbers.
    const TEntry* Moved(const TFileIdentity& id) {
        if (!absent_) {
            absent_.emplace();
            const auto present = AllFileNumbers(folder_);
            for (const auto& [inode, entry] : byInode_)
                if (!present.count(inode))
                    absent_->emplace(entry.id.Size, &entry);
        }
        const auto [first, last] = absent_->equal_range(id.Size);
        auto found = last;
        for (auto it = first; it != last; ++it) {
            if (!SameFingerprint(it->second->id, id))
                continue;
            if (found != last)
                return nullptr; // two candidates: neither is certain
            found = it;
        }
        if (found == last)
            return nullptr;
        const TEntry* e = found->second;
        absent_->erase(found);
        return e;
    }

    const std::unordered_map<std::uint64_t, TEntry>& byInode_;
    const TFolder& folder_;
    std::optional<std::unordered_multimap<std::uint64_t, const TEntry*>> absent_;
};
} // namespace

namespace {
bool CompactionDue(const TFormerNames::TJournal& journal, int count);
}

void TFormerNames::Record(TJournal& journal, const TFolder& folder, const TFileItems& items,
                          int count, bool firstPass) {
    if (count <= 0)
        return;
    // The files looked at before in this process, under the inode number the
    // listing gives and under a name this program gave or the recorded one,
    // are known without a look: asking the file system about each of 20,000
    // files at every tick would cost as much again as a tenth of the step.
    // A deleted file's inode that a new file got since shows up by its new
    // name; only a new file that the user gave a name like the ones this
    // program gives, and that got a freed inode, would pass for the old one.
    std::vector<int> look;
    auto toLook = [&] {
        look.clear();
        for (int k = 0; k < count; ++k) {
            const std::uint64_t listed = items.Inode(k);
            if (journal.listingInodesHold && journal.known.count(listed)) {
                const auto it = journal.byInode.find(listed);
                const std::string_view name = items.Strings(k);
                if (it != journal.byInode.end() &&
                    (it->second.name == name || GivenByUs(name, it->second.name)))
                    continue;
            }
            look.push_back(k);
        }
    };
    toLook();
    const bool compact = firstPass && CompactionDue(journal, count);
    if (look.empty() && !compact)
        return;

    if (!MakeFolders(stateFolder_))
        RaiseWrite(stateFolder_, errno);
    journal.Lock(true);
    struct TUnlock {
        TJournal& j;
        ~TUnlock() { j.Unlock(); }
    } unlock{journal};
    toLook(); // another process may have changed the journal meanwhile

    TMatcher matcher(journal.byInode, folder);
    std::vector<TEntry> batch;
    std::vector<std::uint64_t> met;
    met.reserve(look.size());
    TFileIdentity id;
    for (const int k : look) {
        const std::uint64_t listed = items.Inode(k);
        const std::string_view name = items.Strings(k);
        if (!ReadIdentity(folder, name.data(), useBirth_, id))
            continue; // gone: its rename will fail
        if (listed != id.Inode) {
            // The listing's numbers are not the files' own (some FUSE
            // mounts): every file gets a look at every step.
            journal.listingInodesHold = false;
            journal.known.clear();
        }
        met.push_back(listed);
        const TEntry* e = matcher.Find(id, name);
        if (!e)
            batch.push_back({id, std::string(name)});
        else if (name != e->name && !GivenByUs(name, e->name))
            batch.push_back({id, std::string(name)}); // renamed by hand since
        else if (!SameIdentity(e->id, id))
            batch.push_back({id, e->name}); // changed, or under a new inode number
    }
    if (!batch.empty())
        journal.Append(batch, journal.currentId, journal.currentPath, stateFolder_);
    if (journal.listingInodesHold)
        journal.known.insert(met.begin(), met.end());

    if (!compact)
        return;
    // Entries of files that are gone are dropped only while the folder is
    // the one the journal was last written for: another drive mounted at the
    // same place must not wipe the names of the one that belongs there.
    journal.compactFrom = 2 * journal.records;
    try {
        const bool sameFolder = journal.folderId == journal.currentId;
        const auto present =
            sameFolder ? AllFileNumbers(folder) : std::unordered_set<std::uint64_t>{};
        journal.Compact(journal.currentId, journal.currentPath, sameFolder ? &present : nullptr,
                        stateFolder_);
        journal.compactFrom = std::max<std::size_t>(2 * journal.records, 1024);
    } catch (const Exception&) {
        // The entries are safe in the old journal; a later step tries again.
    }
}

namespace {
// Superseded entries and entries of files that are gone pile up; a new
// journal without them replaces the old one once they outnumber the rest.
bool CompactionDue(const TFormerNames::TJournal& journal, int count) {
    const std::size_t live = journal.byInode.size();
    const auto listed = static_cast<std::size_t>(count);
    return journal.records >= journal.compactFrom &&
           (journal.records > 2 * live + 1024 || live > 2 * listed + 1024);
}
} // namespace

void TFormerNames::BeforeFirstPass(const TFolder& folder, const TFileItems& items, int count) {
    Record(JournalFor(folder), folder, items, count, true);
}

void TFormerNames::BeforeSecondPass(const TFolder& folder, const TFileItems& items, int count) {
    Record(JournalFor(folder), folder, items, count, false);
}

std::vector<std::optional<std::string>> TFormerNames::FormerNames(const TFolder& folder,
                                                                  const TFileItems& items) {
    const int count = items.Count();
    std::vector<std::optional<std::string>> names(static_cast<std::size_t>(count));
    TJournal& journal = JournalFor(folder);
    if (!journal.Lock(false))
        return names;
    struct TUnlock {
        TJournal& j;
        ~TUnlock() { j.Unlock(); }
    } unlock{journal};
    TMatcher matcher(journal.byInode, folder);
    TFileIdentity id;
    for (int k = 0; k < count; ++k) {
        const std::string_view name = items.Strings(k);
        if (!ReadIdentity(folder, name.data(), useBirth_, id))
            continue;
        if (const TEntry* e = matcher.Find(id, name))
            names[static_cast<std::size_t>(k)] = e->name;
    }
    return names;
}
