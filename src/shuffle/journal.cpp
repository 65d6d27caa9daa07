#include "shuffle/journal.h"

#include "platform/errors.h"
#include "shuffle/sha256.h"

#include <algorithm>
#include <array>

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

void PutFrame(std::string& out, const std::string& payload) {
    out.append(kMark);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(payload.size()));
    Put<std::uint32_t>(out, Crc32(payload));
    out += payload;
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

std::string HeaderFrame(TFolderKey id, const std::string& canonical) {
    std::string payload(1, kHeader);
    Put<std::uint64_t>(payload, id.first);
    Put<std::uint64_t>(payload, id.second);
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

void RaiseJournalWrite(const std::string& path, int error) {
    throw EWriteError(Format("Can't write the record of former names \"%1\": %2",
                             {path, SystemErrorText(error)}));
}

void RaiseJournalRead(const std::string& path, int error) {
    throw EFOpenError(
        Format("Can't read the record of former names \"%1\": %2", {path, SystemErrorText(error)}));
}

std::string JournalName(const std::string& canonical) {
    return Sha256Hex(canonical).substr(0, 32) + ".names";
}

bool IsJournalName(std::string_view name) {
    return name.size() > 6 && name.substr(name.size() - 6) == ".names";
}

bool ReadJournalHeader(const std::string& path, TFolderKey& id, std::string& folder) {
    TStateFile file;
    if (file.Open(path, TStateFile::TOpen::Read))
        return false;
    const TResult<std::string> bytes =
        file.ReadAt(0, kMagic.size() + kMark.size() + 8 + 1 + 8 + 8 + 4 + 4096);
    if (!bytes)
        return false;
    std::string_view in = *bytes;
    std::uint32_t length = 0, crc = 0;
    const bool marked = in.substr(0, kMagic.size()) == kMagic;
    if (!marked && in.substr(0, kOldMagic.size()) != kOldMagic)
        return false;
    in.remove_prefix(kMagic.size());
    if (marked) {
        if (in.substr(0, kMark.size()) != kMark)
            return false;
        in.remove_prefix(kMark.size());
    }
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
} // namespace

namespace {
// Written with a sample of a file's content where one was read; those
// without one (the older magic) are read all the same.
constexpr std::string_view kPassMagic = "VNTRLLK3";
constexpr std::string_view kOldPassMagic = "VNTRLLK2";
constexpr std::string_view kMovingMagic = "VNTRLMV1";
} // namespace

void WritePassMoves(const std::string& path, const std::vector<TPassMove>& moves,
                    const std::string& stateFolder) {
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
        Put<std::uint8_t>(entries, named ? (p.sampled ? 3 : 1) : 0);
        if (named) {
            Put<std::uint64_t>(entries, p.size);
            Put<std::int64_t>(entries, p.modifiedSec);
            Put<std::uint32_t>(entries, p.modifiedNsec);
            if (p.sampled)
                Put<std::uint64_t>(entries, p.sample);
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
    if (const TSysError error = MakeFolderTree(stateFolder))
        RaiseJournalWrite(stateFolder, error.Code);
    // Replaced whole: a kill while writing leaves the last pass's moves.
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
        RaiseJournalWrite(path, error.Code);
    }
    // The renames these guard must not reach the disk before them.
    if (const TSysError synced = SyncFolder(stateFolder))
        RaiseJournalWrite(path, synced.Code);
}

std::vector<TPassMove> ReadPassMoves(const std::string& path) {
    std::vector<TPassMove> moves;
    TStateFile file;
    if (file.Open(path, TStateFile::TOpen::Read))
        return moves;
    const TResult<std::uint64_t> size = file.Size();
    if (!size || *size > kMaxFrame)
        return moves;
    const TResult<std::string> bytes = file.ReadAt(0, static_cast<std::size_t>(*size));
    if (!bytes)
        return moves;
    std::string_view in = *bytes;
    std::uint32_t crc = 0, count = 0;
    // The first format is read by nobody: it named no move under way.
    const bool sampled = in.substr(0, kPassMagic.size()) == kPassMagic;
    if (!sampled && in.substr(0, kOldPassMagic.size()) != kOldPassMagic)
        return moves;
    in.remove_prefix(kPassMagic.size());
    if (!Get(in, crc) || Crc32(in) != crc || !Get(in, count))
        return moves;
    for (std::uint32_t i = 0; i < count; ++i) {
        TPassMove p;
        std::uint8_t flags = 0;
        if (!Get(in, p.move.Inode) || !GetName(in, p.move.From) || !GetName(in, p.move.To) ||
            !Get(in, flags))
            return {};
        p.named = (flags & 1) != 0;
        p.sampled = sampled && (flags & 2) != 0;
        if (p.named) {
            std::uint16_t names = 0;
            if (!Get(in, p.size) || !Get(in, p.modifiedSec) || !Get(in, p.modifiedNsec) ||
                (p.sampled && !Get(in, p.sample)) || !Get(in, names))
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

void WriteMoveUnderWay(TStateFile& file, std::string_view from, std::string_view to, bool byName) {
    std::string body;
    Put<std::uint8_t>(body, from.empty() ? 0 : byName ? 2 : 1);
    if (!from.empty()) {
        PutName(body, from);
        PutName(body, to);
    }
    std::string bytes(kMovingMagic);
    Put<std::uint32_t>(bytes, static_cast<std::uint32_t>(body.size()));
    Put<std::uint32_t>(bytes, Crc32(body));
    bytes += body;
    if (const TSysError error = file.WriteAt(0, bytes))
        throw EWriteError(
            Format("Can't write the record of former names: %1", {SystemErrorText(error.Code)}));
}

std::optional<TLinkMove> ReadMoveUnderWay(const std::string& path) {
    TStateFile file;
    if (file.Open(path, TStateFile::TOpen::Read))
        return std::nullopt;
    const TResult<std::string> bytes =
        file.ReadAt(0, kMovingMagic.size() + 8 + 1 + 4 + 2 * kMaxName);
    if (!bytes)
        return std::nullopt;
    std::string_view in = *bytes;
    std::uint32_t length = 0, crc = 0;
    if (in.substr(0, kMovingMagic.size()) != kMovingMagic)
        return std::nullopt;
    in.remove_prefix(kMovingMagic.size());
    if (!Get(in, length) || !Get(in, crc) || in.size() < length)
        return std::nullopt;
    in = in.substr(0, length); // a longer record written before may follow
    std::uint8_t some = 0;
    TLinkMove m;
    if (Crc32(in) != crc || !Get(in, some) || some == 0 || !GetName(in, m.From) ||
        !GetName(in, m.To))
        return std::nullopt;
    m.ByName = some == 2;
    return m;
}

void TJournal::Forget() {
    validEnd = 0;
    hasHeader = false;
    marked = true;
    folderId = {0, 0};
    folderPath.clear();
    byInode.clear();
    records = 0;
    compactFrom = 0;
    lostFrames = false;
    known.clear();
}

void TJournal::Parse(std::string_view bytes, std::uint64_t base) {
    std::string_view in = bytes;
    std::uint64_t at = base; // where in lies in the file
    if (base == 0) {
        if (in.substr(0, kMagic.size()) == kMagic)
            marked = true;
        else if (in.substr(0, kOldMagic.size()) == kOldMagic)
            marked = false;
        else
            return;
        in.remove_prefix(kMagic.size());
        at = validEnd = static_cast<std::uint64_t>(kMagic.size());
    }
    auto skip = [&](std::size_t count) {
        in.remove_prefix(count);
        at += count;
    };
    // A damaged frame: on to the next mark after it, where there are marks.
    auto resync = [&] {
        if (!marked || in.empty())
            return false;
        const std::size_t next = in.find(kMark, 1);
        if (next == std::string_view::npos)
            return false; // a torn last frame: its writer died before renaming
        lostFrames = true;
        skip(next);
        return true;
    };
    TFileIdentity id;
    std::string name;
    while (!in.empty()) {
        std::string_view frame = in;
        if (marked) {
            if (frame.substr(0, kMark.size()) != kMark) {
                if (resync())
                    continue;
                return;
            }
            frame.remove_prefix(kMark.size());
        }
        std::uint32_t length = 0, crc = 0;
        const std::size_t head = (marked ? kMark.size() : 0) + 8;
        if (!Get(frame, length) || !Get(frame, crc) || length > kMaxFrame ||
            frame.size() < length || length == 0 || Crc32(frame.substr(0, length)) != crc) {
            if (resync())
                continue;
            return;
        }
        std::string_view payload = frame.substr(0, length);
        const char type = payload[0];
        payload.remove_prefix(1);
        bool good = false;
        if (type == kHeader && !hasHeader) {
            std::uint32_t pathLength = 0;
            TFolderKey key;
            if (Get(payload, key.first) && Get(payload, key.second) && Get(payload, pathLength) &&
                payload.size() >= pathLength) {
                folderId = key;
                folderPath.assign(payload.substr(0, pathLength));
                hasHeader = true;
                good = true;
            }
        } else if (type == kEntries && (hasHeader || marked)) {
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
                records += count;
            }
        }
        if (!good) {
            if (resync())
                continue;
            return;
        }
        skip(head + length);
        validEnd = at;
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
            byInode[inode] = std::move(e);
            continue;
        }
        TJournalEntry& first = byInode[inode];
        if (!first.Has(e.name))
            first.more.push_back(std::move(e.name));
        for (std::string& n : e.more)
            if (!first.Has(n))
                first.more.push_back(std::move(n));
    }
}

bool TJournal::Lock(bool create) {
    for (;;) {
        // Open for reading alone, a journal is reopened to be written.
        if (create && file.IsOpen() && !writable)
            file.Close();
        if (!file.IsOpen()) {
            // Reading needs no write access: a restore works from a
            // read-only state folder or journal.
            const auto how = create ? TStateFile::TOpen::Create : TStateFile::TOpen::Read;
            writable = create;
            if (const TSysError error = file.Open(path, how)) {
                if (!create && NotFound(error)) {
                    Forget();
                    return false;
                }
                if (create)
                    RaiseJournalWrite(path, error.Code);
                RaiseJournalRead(path, error.Code);
            }
        }
        file.Lock();
        const TResult<TEntryId> id = file.Id();
        const TResult<std::uint64_t> sized = file.Size();
        if (!id || !sized)
            RaiseJournalRead(path, (id ? sized.Error() : id.Error()).Code);
        const TEntryId mine = *id;
        const std::uint64_t size = *sized;
        // Replaced by a compaction, or removed, while we waited: the lock we
        // hold is on a file nobody reads any more.
        if (StateEntryId(path) != mine) {
            file.Close();
            continue;
        }
        if (mine != fileId || size < validEnd) {
            // Removed and made anew, or emptied, since we read it: what it
            // held is gone (a compaction leaves a whole journal).
            if (validEnd != 0 && size == 0)
                lost = true;
            Forget();
            fileId = mine;
        }
        if (size > validEnd) {
            const TResult<std::string> bytes =
                file.ReadAt(validEnd, static_cast<std::size_t>(size - validEnd));
            if (!bytes)
                RaiseJournalRead(path, bytes.Error().Code);
            Parse(*bytes, validEnd);
        }
        return true;
    }
}

void TJournal::Unlock() {
    if (file.IsOpen())
        file.Unlock();
}

void TJournal::Append(std::vector<TJournalEntry> entries, TFolderKey id,
                      const std::string& canonical, const std::string& stateFolder) {
    // A journal of the old format is written anew in this one first.
    if (validEnd != 0 && !marked)
        Compact(id, canonical, nullptr, stateFolder);
    std::string bytes;
    const bool fresh = validEnd == 0;
    if (fresh)
        bytes.append(kMagic);
    if (!hasHeader)
        bytes += HeaderFrame(id, canonical);
    std::vector<const TJournalEntry*> pointers;
    pointers.reserve(entries.size());
    for (const TJournalEntry& e : entries)
        pointers.push_back(&e);
    PutEntryFrames(bytes, pointers);
    // A frame cut short by a crash is dropped before anything follows it: a
    // reader stops at the first bad frame.
    const TResult<std::uint64_t> size = file.Size();
    if (!size)
        RaiseJournalWrite(path, size.Error().Code);
    if (*size != validEnd)
        if (const TSysError error = file.Truncate(validEnd))
            RaiseJournalWrite(path, error.Code);
    if (const TSysError error = file.WriteAt(validEnd, bytes)) {
        // Leave no half frame behind for the next writer to cut; one that
        // stays is cut by it all the same.
        (void)file.Truncate(validEnd);
        RaiseJournalWrite(path, error.Code);
    }
    if (const TSysError error = file.Flush())
        RaiseJournalWrite(path, error.Code);
    // The journal's own name must be on disk before the renames it guards
    // can be.
    if (fresh)
        if (const TSysError error = SyncFolder(stateFolder))
            RaiseJournalWrite(path, error.Code);
    if (!hasHeader) {
        hasHeader = true;
        folderId = id;
        folderPath = canonical;
    }
    marked = true;
    validEnd += bytes.size();
    for (const TJournalEntry& e : entries)
        records += e.Count();
    Take(entries);
}

void TJournal::Compact(TFolderKey id, const std::string& canonical,
                       const std::unordered_set<std::uint64_t>* present,
                       const std::string& stateFolder, const std::string& retire) {
    std::vector<const TJournalEntry*> kept;
    kept.reserve(byInode.size());
    for (const auto& [inode, entry] : byInode)
        if (!present || present->count(inode))
            kept.push_back(&entry);
    std::string bytes(kMagic);
    bytes += HeaderFrame(id, canonical);
    PutEntryFrames(bytes, kept);

    const std::string temporary = path + ".new";
    TStateFile out;
    if (const TSysError error = out.Open(temporary, TStateFile::TOpen::Fresh))
        RaiseJournalWrite(temporary, error.Code);
    // Locked before anyone can open it under the journal's name.
    out.Lock();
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
        error = RenameOver(temporary, path, &file);
    if (error) {
        out.Close();
        // As for the pass's moves: the write's error is the one to tell.
        (void)RemoveFile(temporary);
        RaiseJournalWrite(path, error.Code);
    }
    // The new journal holds all the old one kept: until the folder reaches
    // the disk, a crash leaves the old one, which says no less.
    (void)SyncFolder(stateFolder);

    std::unordered_map<std::uint64_t, TJournalEntry> entries;
    std::size_t names = 0;
    for (const TJournalEntry* e : kept) {
        entries.emplace(e->id.Inode, *e);
        names += e->Count();
    }
    // One that can't be removed is left as a kill right before this would
    // leave it.
    if (!retire.empty())
        (void)RemoveFile(retire);
    // Lets go of the old file and its lock: whoever waits on it finds it
    // replaced and opens the new one, whose lock we hold already.
    file = std::move(out);
    writable = true;
    fileId = outId;
    validEnd = bytes.size();
    marked = true;
    hasHeader = true;
    folderId = id;
    folderPath = canonical;
    byInode = std::move(entries);
    records = names;
    known.clear();
}
