#pragma once
// The store of the record of former names: one journal file per folder, its
// format (frames with a CRC-32), reading it, appending to it with a flush,
// and compacting it into a new file renamed over the old one. What to record
// when is the record's business (shuffle/former_names.h), not this file's.
//
// Every reader and writer holds the journal file's own lock. The folder
// lock alone would not do: a journal adopted by a renamed folder is
// written under that folder's lock while a new folder at the old path may be
// stepped under its own, and a file system without folder locks lets
// steps go on without one.
#include "platform/file_identity.h"
#include "platform/state_file.h"
#include "shuffle/name_record.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// A file's former name, and its further names where it had more than one
// (hard links). In the file each name is an entry of its own, all of one
// file's in one frame; a later frame's names for a file replace them all.
struct TJournalEntry {
    TFileIdentity id;
    std::string name;
    std::vector<std::string> more;

    std::size_t Count() const { return 1 + more.size(); }
    bool Has(std::string_view n) const {
        return n == name || std::find(more.begin(), more.end(), n) != more.end();
    }
};

// A folder's volume (device) and its number there.
using TFolderKey = std::pair<std::uint64_t, std::uint64_t>;

// The journal's file name for a folder's canonical path: the first 32 hex
// digits of its SHA-256, then ".names". Earlier versions named them so.
std::string JournalName(const std::string& canonical);
bool IsJournalName(std::string_view name);

// The header of the journal at path: the folder's key and the path it was
// written for. False when the file holds none.
bool ReadJournalHeader(const std::string& path, TFolderKey& id, std::string& folder);

// The renames of a pass that links and unlinks, kept beside the journal
// at journal path + ".links" (shuffle/name_record.h): where the folder's
// inode numbers don't survive a rename, each with the names of the file
// that makes it and what confirms it is that file (size, modification
// time), so that a file is found by the chain of its names. Written whole
// beside it, flushed and renamed over it; read back only when whole.
struct TPassMove {
    TLinkMove move;
    bool named = false; // the file's names and fingerprint follow
    std::uint64_t size = 0;
    std::int64_t modifiedSec = 0;
    std::uint32_t modifiedNsec = 0;
    bool sampled = false; // a sample of its content follows (ReadSample)
    std::uint64_t sample = 0;
    std::vector<std::string> names; // its recorded name first
};
void WritePassMoves(const std::string& path, const std::vector<TPassMove>& moves,
                    const std::string& stateFolder);
std::vector<TPassMove> ReadPassMoves(const std::string& path);

// The one rename of a link and an unlink under way, at journal path +
// ".moving": written (not flushed: a kill keeps what was written, and a
// power cut that loses it costs a second name, not a file) right before
// the link, once the new name was found free; cleared after a link that
// failed. Nothing when there is none.
void WriteMoveUnderWay(TStateFile& file, std::string_view from, std::string_view to, bool byName);
std::optional<TLinkMove> ReadMoveUnderWay(const std::string& path);

[[noreturn]] void RaiseJournalWrite(const std::string& path, int error);
[[noreturn]] void RaiseJournalRead(const std::string& path, int error);

// One folder's journal as this process last read it.
struct TJournal {
    std::string path;
    TStateFile file;
    bool writable = false;      // file is open for writing too
    TEntryId fileId;            // of the file read so far
    std::uint64_t validEnd = 0; // where the last good frame ends; what follows is cut off
    bool hasHeader = false;
    bool marked = true;        // its frames begin with a mark (the old format's do not)
    TFolderKey folderId{0, 0}; // as the header says
    std::string folderPath;
    std::unordered_map<std::uint64_t, TJournalEntry> byInode;
    std::size_t records = 0;     // names in the file, superseded ones included
    std::size_t compactFrom = 0; // no compaction below this many records
    // A damaged frame with good ones after it: names of files renamed since
    // may be lost, so a number met now may be one of ours.
    bool lostFrames = false;

    // What the record keeps beside it: the folder as this process last
    // found it, for a new journal's header; the listing's numbers whose
    // files it has looked at and found on record, and whether the listing's
    // numbers are the files' own.
    TFolderKey currentId{0, 0};
    std::string currentPath;
    std::unordered_set<std::uint64_t> known;
    bool listingInodesHold = true;
    // A journal this process had read was found removed or emptied: the
    // folder is not met for the first time, whatever the file says now.
    bool lost = false;
    // The folder's inode numbers don't survive the renames of a step (FUSE
    // mounts without stable ones): its files are followed by their names.
    bool byName = false;
    bool numbersChecked = false;

    void Forget();
    // Takes the entries of one frame (or one append) into byInode.
    void Take(std::vector<TJournalEntry>& entries);
    // Reads frames from base on. A frame that is cut short or fails its
    // check is skipped to the next mark; in the old format, reading stops.
    void Parse(std::string_view bytes, std::uint64_t base);
    // Opens and locks the journal file, and brings what we know of it up to
    // date. False when the file does not exist and create is false.
    bool Lock(bool create);
    void Unlock();
    // Appends the entries in one write and flushes them. Held locked.
    void Append(std::vector<TJournalEntry> entries, TFolderKey id, const std::string& canonical,
                const std::string& stateFolder);
    // Writes a new journal with the entries still wanted (those whose number
    // is in present, or all) and renames it over this one, then removes
    // retire. Held locked; on failure the old journal stays as it was.
    void Compact(TFolderKey id, const std::string& canonical,
                 const std::unordered_set<std::uint64_t>* present, const std::string& stateFolder,
                 const std::string& retire = {});
};
