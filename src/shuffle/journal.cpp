#include "shuffle/journal.h"

#include "platform/errors.h"
#include "shuffle/sha256.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {
// The file: the magic, then frames. A frame: the frame mark (4 bytes),
// payload length (u32), CRC-32 of the payload (u32), payload. The mark lets a
// reader find the next frame after a damaged one, so one damaged frame costs
// only its own entries. Files that begin with the old magic have frames
// without the mark, and a reader stops at their first bad frame. A payload: a type byte, then
//   'H': folder device (u64), folder inode (u64), path length (u32), path;
//   'E': entry count (u32), then each entry: inode (u64), flags (u8, bit 0:
//        birth time given, bit 1: generation given), birth seconds (i64),
//        nanoseconds (u32), modification seconds (i64), nanoseconds (u32),
//        size (u64), generation (u32, only when given), name length (u16),
//        name.
// Numbers are little-endian. A header comes first; in a file with marks,
// entries after a damaged header are still read.
constexpr std::string_view kMagic = "VNTRLNM2";
constexpr std::string_view kOldMagic = "VNTRLNM1";
constexpr std::string_view kMark = "\xF5VNf";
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
    return name.size() <= kMaxName && IsPlainName(name);
}

// A checked body: its length (u32), its CRC-32 (u32), the bytes.
void PutChecked(std::string& out, std::string_view body) {
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(body.size()));
    Put<std::uint32_t>(out, Crc32(body));
    out.append(body);
}

// The body that in begins with, when whole and checked; in moves past it.
std::optional<std::string_view> GetChecked(std::string_view& in) {
    std::uint32_t length = 0, crc = 0;
    if (!Get(in, length) || !Get(in, crc) || length > kMaxFrame || in.size() < length)
        return std::nullopt;
    const std::string_view body = in.substr(0, length);
    if (Crc32(body) != crc)
        return std::nullopt;
    in.remove_prefix(length);
    return body;
}

void PutFrame(std::string& out, const std::string& payload) {
    out.append(kMark);
    PutChecked(out, payload);
}

void PutEntry(std::string& out, const TFileIdentity& id, std::string_view name) {
    Put<std::uint64_t>(out, id.Inode);
    Put<std::uint8_t>(out, (id.HasBirth ? 1 : 0) | (id.HasGeneration ? 2 : 0));
    Put<std::int64_t>(out, id.BirthSec);
    Put<std::uint32_t>(out, id.BirthNsec);
    Put<std::int64_t>(out, id.ModifiedSec);
    Put<std::uint32_t>(out, id.ModifiedNsec);
    Put<std::uint64_t>(out, id.Size);
    if (id.HasGeneration)
        Put<std::uint32_t>(out, id.Generation);
    Put<std::uint16_t>(out, static_cast<std::uint16_t>(name.size()));
    out.append(name);
}

bool GetEntry(std::string_view& in, TFileIdentity& id, std::string& name) {
    std::uint8_t flags = 0;
    std::uint16_t length = 0;
    if (!Get(in, id.Inode) || !Get(in, flags) || !Get(in, id.BirthSec) || !Get(in, id.BirthNsec) ||
        !Get(in, id.ModifiedSec) || !Get(in, id.ModifiedNsec) || !Get(in, id.Size))
        return false;
    id.HasBirth = (flags & 1) != 0;
    id.HasGeneration = (flags & 2) != 0;
    id.Generation = 0;
    if ((id.HasGeneration && !Get(in, id.Generation)) || !Get(in, length) || in.size() < length)
        return false;
    name.assign(in.substr(0, length));
    in.remove_prefix(length);
    return ValidName(name);
}

std::string HeaderFrame(const TEntryId& folder, const std::string& canonical) {
    std::string payload(1, kHeader);
    Put<std::uint64_t>(payload, folder.Volume);
    Put<std::uint64_t>(payload, folder.File);
    Put<std::uint32_t>(payload, static_cast<std::uint32_t>(canonical.size()));
    payload += canonical;
    std::string frame;
    PutFrame(frame, payload);
    return frame;
}

// A file's names never part between two frames.
void PutEntryFrames(std::string& out, const std::vector<const TJournalEntry*>& entries) {
    for (std::size_t first = 0; first < entries.size();) {
        std::string payload(1, kEntries);
        Put<std::uint32_t>(payload, 0);
        std::uint32_t count = 0;
        std::size_t i = first;
        for (; i < entries.size() && (i == first || count < kEntriesPerFrame); ++i) {
            PutEntry(payload, entries[i]->id, entries[i]->name);
            for (const std::string& name : entries[i]->more)
                PutEntry(payload, entries[i]->id, name);
            count += static_cast<std::uint32_t>(1 + entries[i]->more.size());
        }
        std::string counted;
        Put<std::uint32_t>(counted, count);
        payload.replace(1, counted.size(), counted);
        PutFrame(out, payload);
        first = i;
    }
}

} // namespace

void RaiseJournalWrite(const std::string& path, TSysError error) {
    throw EWriteError(
        Format("Can't write the record of former names \"%1\": %2", {path, error.Text()}));
}

void RaiseJournalRead(const std::string& path, TSysError error) {
    throw EFOpenError(
        Format("Can't read the record of former names \"%1\": %2", {path, error.Text()}));
}

std::string JournalName(const std::string& canonical) {
    return Sha256Hex(canonical).substr(0, 32) + ".names";
}

bool IsJournalName(std::string_view name) {
    return name.size() > 6 && name.substr(name.size() - 6) == ".names";
}

namespace {
// The first frame of a journal, as read from its file: its magic, then
// the header frame (with a mark, but in the oldest format).
std::optional<std::string_view> FirstPayload(std::string_view in) {
    const bool marked = in.substr(0, kMagic.size()) == kMagic;
    if (!marked && in.substr(0, kOldMagic.size()) != kOldMagic)
        return std::nullopt;
    in.remove_prefix(kMagic.size());
    if (marked) {
        if (in.substr(0, kMark.size()) != kMark)
            return std::nullopt;
        in.remove_prefix(kMark.size());
    }
    return GetChecked(in);
}

bool GetHeader(std::string_view payload, TEntryId& folder, std::string& folderPath) {
    std::uint32_t pathLength = 0;
    if (payload.empty() || payload[0] != kHeader)
        return false;
    payload.remove_prefix(1);
    if (!Get(payload, folder.Volume) || !Get(payload, folder.File) || !Get(payload, pathLength) ||
        payload.size() < pathLength)
        return false;
    folderPath.assign(payload.substr(0, pathLength));
    return true;
}
} // namespace

bool ReadJournalHeader(const std::string& path, TEntryId& folder, std::string& folderPath) {
    TStateFile file;
    if (file.Open(path, TStateFile::TOpen::Read))
        return false;
    const TResult<std::string> bytes =
        file.ReadAt(0, kMagic.size() + kMark.size() + 8 + 1 + 8 + 8 + 4 + 4096);
    if (!bytes)
        return false;
    const auto payload = FirstPayload(*bytes);
    return payload && GetHeader(*payload, folder, folderPath);
}

namespace {

bool GetName(std::string_view& in, std::string& name) {
    std::uint16_t length = 0;
    if (!Get(in, length) || in.size() < length)
        return false;
    name.assign(in.substr(0, length));
    in.remove_prefix(length);
    return ValidName(name);
}

void PutName(std::string& out, std::string_view name) {
    Put<std::uint16_t>(out, static_cast<std::uint16_t>(name.size()));
    out.append(name);
}

// Written with a sample of a file's content where one was read; those
// without one (the older magic) are read all the same.
constexpr std::string_view kPassMagic = "VNTRLLK3";
constexpr std::string_view kOldPassMagic = "VNTRLLK2";
constexpr std::string_view kMovingMagic = "VNTRLMV1";

std::string LinksPath(const std::string& journal) {
    return journal + ".links";
}
std::string MovingPath(const std::string& journal) {
    return journal + ".moving";
}
std::string LockPath(const std::string& journal) {
    return journal + ".lock";
}

// Written whole: to a new file, flushed and renamed over path, so a kill
// leaves the old file or the new one.
void WriteWhole(const std::string& path, std::string_view bytes, const std::string& stateFolder) {
    if (const TSysError error = MakeFolderTree(stateFolder))
        RaiseJournalWrite(stateFolder, error);
    const std::string temporary = path + ".new";
    TStateFile file;
    TSysError error = file.Open(temporary, TStateFile::TOpen::Fresh);
    if (!error)
        error = file.WriteAt(0, bytes);
    if (!error)
        error = file.Flush();
    if (!error)
        error = RenameOver(temporary, path);
    if (error) {
        file.Close();
        // The write's error is the one to tell; a temporary left over is
        // made anew by the next write.
        (void)RemoveFile(temporary);
        RaiseJournalWrite(path, error);
    }
    // The renames these guard must not reach the disk before them.
    if (const TSysError synced = SyncFolder(stateFolder))
        RaiseJournalWrite(path, synced);
}

std::string MovesBytes(const std::vector<TPassMove>& moves) {
    std::string entries;
    std::uint32_t count = 0;
    for (const TPassMove& p : moves) {
        const TLinkMove& m = p.move;
        // A name this long can't be in a folder; it could not be read back.
        if (m.From.size() > kMaxName || m.To.size() > kMaxName)
            continue;
        Put<std::uint64_t>(entries, m.Inode);
        PutName(entries, m.From);
        PutName(entries, m.To);
        const bool named = p.named && !p.names.empty() && p.names.size() < 0x10000 &&
                           std::all_of(p.names.begin(), p.names.end(),
                                       [](const std::string& n) { return n.size() <= kMaxName; });
        Put<std::uint8_t>(entries, named ? (p.id.HasSample ? 3 : 1) : 0);
        if (named) {
            Put<std::uint64_t>(entries, p.id.Size);
            Put<std::int64_t>(entries, p.id.ModifiedSec);
            Put<std::uint32_t>(entries, p.id.ModifiedNsec);
            if (p.id.HasSample)
                Put<std::uint64_t>(entries, p.id.Sample);
            Put<std::uint16_t>(entries, static_cast<std::uint16_t>(p.names.size()));
            for (const std::string& n : p.names)
                PutName(entries, n);
        }
        ++count;
    }
    std::string body;
    Put<std::uint32_t>(body, count);
    body += entries;
    std::string bytes(kPassMagic);
    Put<std::uint32_t>(bytes, Crc32(body));
    bytes += body;
    return bytes;
}

std::vector<TPassMove> MovesOf(std::string_view in) {
    std::uint32_t crc = 0, count = 0;
    // The first format is read by nobody: it named no move under way.
    const bool sampled = in.substr(0, kPassMagic.size()) == kPassMagic;
    if (!sampled && in.substr(0, kOldPassMagic.size()) != kOldPassMagic)
        return {};
    in.remove_prefix(kPassMagic.size());
    if (!Get(in, crc) || Crc32(in) != crc || !Get(in, count))
        return {};
    std::vector<TPassMove> moves;
    for (std::uint32_t i = 0; i < count; ++i) {
        TPassMove p;
        std::uint8_t flags = 0;
        if (!Get(in, p.move.Inode) || !GetName(in, p.move.From) || !GetName(in, p.move.To) ||
            !Get(in, flags))
            return {};
        p.named = (flags & 1) != 0;
        p.id.HasSample = sampled && (flags & 2) != 0;
        if (p.named) {
            std::uint16_t names = 0;
            if (!Get(in, p.id.Size) || !Get(in, p.id.ModifiedSec) || !Get(in, p.id.ModifiedNsec) ||
                (p.id.HasSample && !Get(in, p.id.Sample)) || !Get(in, names))
                return {};
            p.names.resize(names);
            for (std::string& n : p.names)
                if (!GetName(in, n))
                    return {};
        }
        moves.push_back(std::move(p));
    }
    return moves;
}

// The whole file, when it can be read and is no larger than a frame.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    TStateFile file;
    if (file.Open(path, TStateFile::TOpen::Read))
        return std::nullopt;
    const TResult<std::uint64_t> size = file.Size();
    if (!size || *size > kMaxFrame)
        return std::nullopt;
    TResult<std::string> bytes = file.ReadAt(0, static_cast<std::size_t>(*size));
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}
} // namespace

TJournal::TJournal(std::string path) : path_(std::move(path)) {}

TJournal::THold::~THold() {
    if (journal_)
        journal_->Release();
}

void TJournal::Check(const THold& hold) const {
    // A member that touches the files without this journal's lock is a
    // fault of the caller's, never of the disk's.
    if (hold.journal_ != this)
        throw Exception("the record of former names was used without its lock");
}

void TJournal::TakeLock(bool create) {
    if (holds_++ > 0)
        return;
    if (!lock_.IsOpen()) {
        TSysError error = lock_.Open(LockPath(path_), TStateFile::TOpen::Create);
        // Where it can't be made (a read-only state folder, that nobody
        // writes either), an existing one is locked all the same.
        if (error && !create)
            error = lock_.Open(LockPath(path_), TStateFile::TOpen::Read);
        if (error && create) {
            --holds_;
            RaiseJournalWrite(LockPath(path_), error);
        }
    }
    if (lock_.IsOpen())
        lock_.Lock();
}

void TJournal::Release() {
    if (--holds_ == 0 && lock_.IsOpen())
        lock_.Unlock();
}

TJournal::THold TJournal::HoldFiles(bool create) {
    TakeLock(create);
    return THold(this);
}

TJournal::THold TJournal::Hold(bool create) {
    // Nothing to read, and no lock file to leave behind for it.
    if (!create && !StateEntryId(path_)) {
        file_.Close();
        Forget();
        return THold(nullptr);
    }
    TakeLock(create);
    THold hold(this);
    if (!Refresh(create))
        return THold(nullptr);
    return hold;
}

bool TJournal::Refresh(bool create) {
    for (;;) {
        // Open for reading alone, a journal is reopened to be written.
        if (create && file_.IsOpen() && !writable_)
            file_.Close();
        if (!file_.IsOpen()) {
            // Reading needs no write access: a restore works from a
            // read-only state folder or journal.
            const auto how = create ? TStateFile::TOpen::Create : TStateFile::TOpen::Read;
            writable_ = create;
            if (const TSysError error = file_.Open(path_, how)) {
                if (!create && NotFound(error)) {
                    Forget();
                    return false;
                }
                if (create)
                    RaiseJournalWrite(path_, error);
                RaiseJournalRead(path_, error);
            }
        }
        const TResult<TEntryId> id = file_.Id();
        if (!id)
            RaiseJournalRead(path_, id.Error());
        const TResult<std::uint64_t> length = file_.Size();
        if (!length)
            RaiseJournalRead(path_, length.Error());
        const TEntryId mine = *id;
        const std::uint64_t size = *length;
        // Replaced by another process's compaction since we opened it: the
        // file we have open is one nobody reads any more.
        if (StateEntryId(path_) != mine) {
            file_.Close();
            continue;
        }
        if (mine != fileId_ || size < validEnd_) {
            // Removed and made anew, or emptied, since we read it: what it
            // held is gone (a compaction leaves a whole journal).
            if (validEnd_ != 0 && size == 0)
                lost_ = true;
            Forget();
            fileId_ = mine;
        }
        if (size > validEnd_) {
            const TResult<std::string> bytes =
                file_.ReadAt(validEnd_, static_cast<std::size_t>(size - validEnd_));
            if (!bytes)
                RaiseJournalRead(path_, bytes.Error());
            Parse(*bytes, validEnd_);
        }
        return true;
    }
}

void TJournal::Forget() {
    validEnd_ = 0;
    hasHeader_ = false;
    marked_ = true;
    folder_ = {};
    folderPath_.clear();
    byInode_.clear();
    records_ = 0;
    compactFrom_ = 0;
    lostFrames_ = false;
    ++version_;
}

void TJournal::Parse(std::string_view bytes, std::uint64_t base) {
    std::string_view in = bytes;
    std::uint64_t at = base; // where in lies in the file
    if (base == 0) {
        if (in.substr(0, kMagic.size()) == kMagic)
            marked_ = true;
        else if (in.substr(0, kOldMagic.size()) == kOldMagic)
            marked_ = false;
        else
            return;
        in.remove_prefix(kMagic.size());
        at = validEnd_ = static_cast<std::uint64_t>(kMagic.size());
    }
    auto skip = [&](std::size_t count) {
        in.remove_prefix(count);
        at += count;
    };
    // A damaged frame: on to the next mark after it, where there are marks.
    auto resync = [&] {
        if (!marked_ || in.empty())
            return false;
        const std::size_t next = in.find(kMark, 1);
        if (next == std::string_view::npos)
            return false; // a torn last frame: its writer died before renaming
        lostFrames_ = true;
        skip(next);
        return true;
    };
    TFileIdentity id;
    std::string name;
    while (!in.empty()) {
        std::string_view frame = in;
        if (marked_) {
            if (frame.substr(0, kMark.size()) != kMark) {
                if (resync())
                    continue;
                return;
            }
            frame.remove_prefix(kMark.size());
        }
        const std::size_t before = frame.size();
        const auto checked = GetChecked(frame);
        if (!checked || checked->empty()) {
            if (resync())
                continue;
            return;
        }
        const std::size_t length = (marked_ ? kMark.size() : 0) + before - frame.size();
        std::string_view payload = *checked;
        const char type = payload[0];
        bool good = false;
        if (type == kHeader && !hasHeader_) {
            good = hasHeader_ = GetHeader(payload, folder_, folderPath_);
        } else if (type == kEntries && (hasHeader_ || marked_)) {
            payload.remove_prefix(1);
            std::uint32_t count = 0;
            // The whole frame checks out, so its entries are whole too;
            // a bad one means a writer we don't know.
            std::vector<TJournalEntry> entries;
            good = Get(payload, count);
            for (std::uint32_t i = 0; good && i < count; ++i) {
                good = GetEntry(payload, id, name);
                if (good)
                    entries.push_back({id, name, {}});
            }
            if (good) {
                Take(entries);
                records_ += count;
            }
        }
        if (!good) {
            if (resync())
                continue;
            return;
        }
        skip(length);
        validEnd_ = at;
    }
}

void TJournal::Take(std::vector<TJournalEntry>& entries) {
    // Most frames name each file once: no set to keep then.
    std::unordered_set<std::uint64_t> taken;
    if (entries.size() > 1)
        taken.reserve(entries.size());
    for (TJournalEntry& e : entries) {
        const std::uint64_t inode = e.id.Inode;
        if (entries.size() == 1 || taken.insert(inode).second) {
            byInode_[inode] = std::move(e);
            continue;
        }
        TJournalEntry& first = byInode_[inode];
        if (!first.Has(e.name))
            first.more.push_back(std::move(e.name));
        for (std::string& n : e.more)
            if (!first.Has(n))
                first.more.push_back(std::move(n));
    }
}

bool TJournal::CompactionDue(std::size_t listed) const {
    const std::size_t live = byInode_.size();
    return records_ >= compactFrom_ && (records_ > 2 * live + 1024 || live > 2 * listed + 1024);
}

void TJournal::PutOffCompaction(std::size_t atLeast) {
    compactFrom_ = std::max(2 * records_, atLeast);
}

void TJournal::Append(const THold& hold, std::vector<TJournalEntry> entries, const TEntryId& folder,
                      const std::string& canonical, const std::string& stateFolder) {
    Check(hold);
    // A journal of the old format is written anew in this one first.
    if (validEnd_ != 0 && !marked_)
        Compact(hold, folder, canonical, nullptr, stateFolder);
    std::string bytes;
    const bool fresh = validEnd_ == 0;
    if (fresh)
        bytes.append(kMagic);
    if (!hasHeader_)
        bytes += HeaderFrame(folder, canonical);
    std::vector<const TJournalEntry*> pointers;
    pointers.reserve(entries.size());
    for (const TJournalEntry& e : entries)
        pointers.push_back(&e);
    PutEntryFrames(bytes, pointers);
    // A frame cut short by a crash is dropped before anything follows it: a
    // reader stops at the first bad frame.
    const TResult<std::uint64_t> size = file_.Size();
    if (!size)
        RaiseJournalWrite(path_, size.Error());
    if (*size != validEnd_)
        if (const TSysError error = file_.Truncate(validEnd_))
            RaiseJournalWrite(path_, error);
    if (const TSysError error = file_.WriteAt(validEnd_, bytes)) {
        // Leave no half frame behind for the next writer to cut; one that
        // stays is cut by it all the same.
        (void)file_.Truncate(validEnd_);
        RaiseJournalWrite(path_, error);
    }
    if (const TSysError error = file_.Flush())
        RaiseJournalWrite(path_, error);
    // The journal's own name must be on disk before the renames it guards
    // can be.
    if (fresh)
        if (const TSysError error = SyncFolder(stateFolder))
            RaiseJournalWrite(path_, error);
    if (!hasHeader_) {
        hasHeader_ = true;
        folder_ = folder;
        folderPath_ = canonical;
    }
    marked_ = true;
    validEnd_ += bytes.size();
    for (const TJournalEntry& e : entries)
        records_ += e.Count();
    Take(entries);
}

void TJournal::Compact(const THold& hold, const TEntryId& folder, const std::string& canonical,
                       const std::unordered_set<std::uint64_t>* present,
                       const std::string& stateFolder) {
    Check(hold);
    // Until the folder reaches the disk, a crash leaves the old journal,
    // which says no less.
    (void)Replace(KeptEntries(present), folder, canonical, stateFolder);
}

std::vector<const TJournalEntry*>
TJournal::KeptEntries(const std::unordered_set<std::uint64_t>* present) const {
    std::vector<const TJournalEntry*> kept;
    kept.reserve(byInode_.size());
    for (const auto& [inode, entry] : byInode_)
        if (!present || present->count(inode))
            kept.push_back(&entry);
    return kept;
}

TSysError TJournal::Replace(std::vector<const TJournalEntry*> kept, const TEntryId& folder,
                            const std::string& canonical, const std::string& stateFolder) {
    std::string bytes(kMagic);
    bytes += HeaderFrame(folder, canonical);
    PutEntryFrames(bytes, kept);

    const std::string temporary = path_ + ".new";
    TStateFile out;
    if (const TSysError error = out.Open(temporary, TStateFile::TOpen::Fresh))
        RaiseJournalWrite(temporary, error);
    TEntryId outId;
    TSysError error = out.WriteAt(0, bytes);
    if (!error)
        error = out.Flush();
    if (!error) {
        const TResult<TEntryId> id = out.Id();
        error = id.Error();
        if (id)
            outId = *id;
    }
    if (!error)
        error = RenameOver(temporary, path_, &file_);
    if (error) {
        out.Close();
        // As for the pass's moves: the write's error is the one to tell.
        (void)RemoveFile(temporary);
        RaiseJournalWrite(path_, error);
    }
    const TSysError synced = SyncFolder(stateFolder);

    std::unordered_map<std::uint64_t, TJournalEntry> entries;
    std::size_t names = 0;
    for (const TJournalEntry* e : kept) {
        entries.emplace(e->id.Inode, *e);
        names += e->Count();
    }
    file_ = std::move(out);
    writable_ = true;
    fileId_ = outId;
    validEnd_ = bytes.size();
    marked_ = true;
    hasHeader_ = true;
    folder_ = folder;
    folderPath_ = canonical;
    byInode_ = std::move(entries);
    records_ = names;
    ++version_;
    return synced;
}

void TJournal::Adopt(const THold& hold, TJournal& old, const THold& oldHold, bool takeOver,
                     const TEntryId& folder, const std::string& canonical,
                     const std::string& stateFolder) {
    Check(hold);
    old.Check(oldHold);
    // The renames on record beside it go first: a journal found under the
    // new path is looked for nowhere else. Where the adoption fails, those
    // moved go back, so that the old journal is read whole where it is.
    std::vector<std::string (*)(const std::string&)> moved;
    TSysError synced;
    try {
        if (takeOver)
            for (auto beside : {LinksPath, MovingPath})
                if (StateEntryId(beside(old.path_))) {
                    if (const TSysError error = RenameOver(beside(old.path_), beside(path_)))
                        RaiseJournalWrite(beside(path_), error);
                    moved.push_back(beside);
                }
        synced = Replace(old.KeptEntries(nullptr), folder, canonical, stateFolder);
    } catch (...) {
        for (auto beside : moved)
            // As far as it goes: one that can't go back is where a kill
            // after its move would have left it.
            (void)RenameOver(beside(path_), beside(old.path_));
        throw;
    }
    if (takeOver) {
        old.file_.Close();
        // The new journal's name must be on disk before the old one's goes.
        // Where that can't be told, or the removal fails, the old one stays,
        // as a kill right before its removal would leave it.
        if (!synced)
            (void)RemoveFile(old.path_);
    }
}

void TJournal::WriteMoves(const THold& hold, const std::vector<TPassMove>& moves,
                          const std::string& stateFolder) {
    Check(hold);
    WriteWhole(LinksPath(path_), MovesBytes(moves), stateFolder);
}

std::vector<TPassMove> TJournal::ReadMoves(const THold& hold) const {
    Check(hold);
    const auto bytes = ReadSmallFile(LinksPath(path_));
    return bytes ? MovesOf(*bytes) : std::vector<TPassMove>{};
}

void TJournal::ClearMoves(const THold& hold) {
    Check(hold);
    // A removal that fails leaves what a kill right before it would, which
    // the next step is ready for.
    (void)RemoveFile(LinksPath(path_));
}

void TJournal::WriteMoveUnderWay(const THold& hold, std::string_view from, std::string_view to,
                                 bool byName, const std::string& stateFolder) {
    Check(hold);
    if (!moving_.IsOpen()) {
        if (const TSysError error = MakeFolderTree(stateFolder))
            RaiseJournalWrite(stateFolder, error);
        if (const TSysError error = moving_.Open(MovingPath(path_), TStateFile::TOpen::Create))
            RaiseJournalWrite(MovingPath(path_), error);
    }
    std::string body;
    Put<std::uint8_t>(body, from.empty() ? 0 : byName ? 2 : 1);
    if (!from.empty()) {
        PutName(body, from);
        PutName(body, to);
    }
    std::string bytes(kMovingMagic);
    PutChecked(bytes, body);
    if (const TSysError error = moving_.WriteAt(0, bytes))
        RaiseJournalWrite(MovingPath(path_), error);
}

std::optional<TLinkMove> TJournal::ReadMoveUnderWay(const THold& hold) const {
    Check(hold);
    TStateFile file;
    if (file.Open(MovingPath(path_), TStateFile::TOpen::Read))
        return std::nullopt;
    const TResult<std::string> bytes =
        file.ReadAt(0, kMovingMagic.size() + 8 + 1 + 4 + 2 * kMaxName);
    if (!bytes)
        return std::nullopt;
    std::string_view in = *bytes;
    if (in.substr(0, kMovingMagic.size()) != kMovingMagic)
        return std::nullopt;
    in.remove_prefix(kMovingMagic.size());
    // A longer record written before may follow the body.
    auto body = GetChecked(in);
    std::uint8_t some = 0;
    TLinkMove m;
    if (!body || !Get(*body, some) || some == 0 || !GetName(*body, m.From) || !GetName(*body, m.To))
        return std::nullopt;
    m.ByName = some == 2;
    return m;
}

void TJournal::ClearMoveUnderWay(const THold& hold) {
    Check(hold);
    moving_.Close();
    (void)RemoveFile(MovingPath(path_)); // as for the pass's moves
}
