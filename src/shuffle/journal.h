#pragma once
// The store of the record of former names, for one folder: the journal (one
// file of frames with a CRC-32), and beside it the renames of the last pass
// that links and unlinks (".links") and the one such rename under way
// (".moving"). What to record when is the record's business
// (shuffle/former_names.h), not this file's.
//
// One lock covers all three: a file beside them (".lock") that is never
// replaced nor removed, so every process locks the same inode whatever a
// compaction or an adoption did to the others. It is held while any of them
// is read or written; the member functions that touch them take the hold as
// proof. The folder lock alone would not do: a journal adopted by a renamed
// folder is written under that folder's lock while a new folder at the old
// path may be stepped under its own, and a file system without folder locks
// lets steps go on without one.
#include "platform/errors.h"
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

// The journal's file name for a folder's canonical path: the first 32 hex
// digits of its SHA-256, then ".names". Earlier versions named them so.
std::string JournalName(const std::string& canonical);
bool IsJournalName(std::string_view name);

// The header of the journal at path: the id of the folder (its volume and
// number) and the path it was written for. False when the file holds none.
// Needs no lock: a header is written once, when its file is made, and a
// journal is only appended to or replaced whole by a rename.
bool ReadJournalHeader(const std::string& path, TEntryId& folder, std::string& folderPath);

// One rename of a pass that links and unlinks, as kept in ".links": where
// the folder's inode numbers don't survive a rename, with the names on
// record for the file that makes it and what confirms it is that file (its
// size and modification time, and a sample of its content where one was
// read), so that a file is found by the chain of its names.
struct TPassMove {
    TLinkMove move;
    bool named = false;             // id and names are given
    TFileIdentity id;               // Size, Modified*, HasSample and Sample
    std::vector<std::string> names; // its recorded name first
};

[[noreturn]] void RaiseJournalWrite(const std::string& path, TSysError error);
[[noreturn]] void RaiseJournalRead(const std::string& path, TSysError error);

// One folder's journal as this process last read it, and the files beside it.
class TJournal {
  public:
    explicit TJournal(std::string path);
    TJournal(const TJournal&) = delete;
    TJournal& operator=(const TJournal&) = delete;

    // The lock over the journal and the files beside it, held while this
    // lives. Holds nest.
    class THold {
      public:
        THold(THold&& other) noexcept : journal_(std::exchange(other.journal_, nullptr)) {}
        THold& operator=(THold&&) = delete;
        ~THold();
        explicit operator bool() const { return journal_ != nullptr; }

      private:
        friend class TJournal;
        explicit THold(TJournal* journal) : journal_(journal) {}
        TJournal* journal_ = nullptr;
    };

    // Takes the lock, opens the journal (for writing too with create, made
    // when missing) and reads what was added since the last look. An empty
    // hold when there is no journal and create is false. Raises one of the
    // program's errors when the journal can't be opened or read.
    [[nodiscard]] THold Hold(bool create);
    // The lock alone, for the files beside the journal. With create the lock
    // file is made where missing, and a failure raises; without, a lock file
    // that can't be had (a read-only state folder, which nobody writes
    // either) leaves the hold without a lock.
    [[nodiscard]] THold HoldFiles(bool create);

    const std::string& Path() const { return path_; }
    // As last read: nothing on record (no frame, not even a header).
    bool Empty() const { return validEnd_ == 0; }
    bool HasHeader() const { return hasHeader_; }
    const TEntryId& Folder() const { return folder_; }
    const std::string& FolderPath() const { return folderPath_; }
    const std::unordered_map<std::uint64_t, TJournalEntry>& Entries() const { return byInode_; }
    // A damaged frame with good ones after it: names of files renamed since
    // may be lost, so a number met now may be one of ours.
    bool LostFrames() const { return lostFrames_; }
    // A journal this process had read was found removed or emptied: the
    // folder is not met for the first time, whatever the file says now.
    bool Lost() const { return lost_; }
    // Changes whenever entries were dropped or read anew: what was learnt of
    // the folder's numbers against an earlier version may not hold.
    std::uint64_t Version() const { return version_; }

    // Superseded entries and entries of files that are gone pile up: whether
    // a compaction is due, for a folder of listed files.
    bool CompactionDue(std::size_t listed) const;
    // No compaction until the names in the file double, and are atLeast.
    void PutOffCompaction(std::size_t atLeast = 0);

    // Appends the entries in one write and flushes them, with a header for
    // the folder first where the file has none.
    void Append(const THold& hold, std::vector<TJournalEntry> entries, const TEntryId& folder,
                const std::string& canonical, const std::string& stateFolder);
    // Writes a new journal with the entries still wanted (those whose number
    // is in present, or all) under the header given, and renames it over
    // this one. On failure the old journal stays as it was.
    void Compact(const THold& hold, const TEntryId& folder, const std::string& canonical,
                 const std::unordered_set<std::uint64_t>* present, const std::string& stateFolder);
    // Makes this journal, which must not exist, a copy of old's entries under
    // the header given. With takeOver old's files are moved here and old
    // removed (the folder it was written for is gone); else old stays for
    // the folder that stands at its path now.
    void Adopt(const THold& hold, TJournal& old, const THold& oldHold, bool takeOver,
               const TEntryId& folder, const std::string& canonical,
               const std::string& stateFolder);

    // The renames of a pass, written whole (to a new file, flushed and
    // renamed over ".links"); read back only when whole.
    void WriteMoves(const THold& hold, const std::vector<TPassMove>& moves,
                    const std::string& stateFolder);
    std::vector<TPassMove> ReadMoves(const THold& hold) const;
    void ClearMoves(const THold& hold);
    // The one rename under way, in ".moving": written without a flush (a
    // kill keeps what was written; a power cut that loses it costs a second
    // name, not a file), kept open for the next. Empty names: none.
    void WriteMoveUnderWay(const THold& hold, std::string_view from, std::string_view to,
                           bool byName, const std::string& stateFolder);
    std::optional<TLinkMove> ReadMoveUnderWay(const THold& hold) const;
    void ClearMoveUnderWay(const THold& hold);

  private:
    void TakeLock(bool create);
    bool Refresh(bool create);
    void Release();
    void Forget();
    void Take(std::vector<TJournalEntry>& entries);
    void Parse(std::string_view bytes, std::uint64_t base);
    void Check(const THold& hold) const;
    // Writes a journal of kept anew in this one's place; the folder's flush
    // says whether its name reached the disk.
    TSysError Replace(std::vector<const TJournalEntry*> kept, const TEntryId& folder,
                      const std::string& canonical, const std::string& stateFolder);
    // The entries, or those whose inode numbers present holds.
    std::vector<const TJournalEntry*>
    KeptEntries(const std::unordered_set<std::uint64_t>* present) const;

    std::string path_;
    TStateFile lock_;
    int holds_ = 0;
    TStateFile file_;
    bool writable_ = false;      // file_ is open for writing too
    TEntryId fileId_;            // of the file read so far
    std::uint64_t validEnd_ = 0; // where the last good frame ends; what follows is cut off
    bool hasHeader_ = false;
    bool marked_ = true; // its frames begin with a mark (the old format's do not)
    TEntryId folder_;    // as the header says
    std::string folderPath_;
    std::unordered_map<std::uint64_t, TJournalEntry> byInode_;
    std::size_t records_ = 0;     // names in the file, superseded ones included
    std::size_t compactFrom_ = 0; // no compaction below this many records
    bool lostFrames_ = false;
    bool lost_ = false;
    std::uint64_t version_ = 0;
    TStateFile moving_; // ".moving", while a pass links
};
