#pragma once
// The record of former names: for each shuffled folder, the name every file
// had before this program first renamed it, kept outside the music folders
// in $XDG_STATE_HOME/vintorel/ (~/.local/state/vintorel/; on Windows in
// %LOCALAPPDATA%\Vintorel\), so that --restore-names can give the names
// back.
//
// One journal per folder, named after a hash of the folder's canonical path:
// a path survives the unmount and mount of a removable drive (whose device
// number, and on FAT and exFAT whose inode numbers, change with each mount),
// which the device and inode of the folder do not. The journal's header also
// keeps the folder's device and inode, so that a folder renamed on the same
// mount finds its journal again under its new path.
//
// A file is known by its inode, checked against what tells a reused inode
// apart: its birth time where the file system gives one (statx), else the
// inode's generation (ext4, btrfs, xfs), else its modification time and size. A file is thus
// recognised after any number of renames; a different file that got a freed inode is not taken for
// it. Where a mount makes up new inode numbers (FAT, exFAT, some FUSE), a file whose inode is new
// but whose birth time, modification time and size are those of exactly one recorded file no longer
// in the folder is taken for that file.
//
// The journal is append-only: each folder step that meets files it did not
// know adds one frame (length, CRC-32, entries) and flushes it before its
// first rename; a frame cut short by a crash fails its check and is dropped
// at the next write. Entries of files that are gone from the folder are
// dropped by compaction, which writes a new journal and renames it over the
// old one. Every reader and writer holds the journal's lock (shuffle/journal.h).
#include "platform/file_identity.h"
#include "shuffle/journal.h"
#include "shuffle/name_record.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Whether name is one this program gives a file whose former name is
// former: a number ("12.mp3"), its exact temporary name ("x_.mp3" for
// "x.MP3"), what a step falls back to from that ("x.mp3"), and, for a file
// pass 1 could not move, its name cut by the fallback ("Track10.MP3" ->
// "Track1.mp3") and that cut's temporary name. Nothing else: a name like
// ours given by hand is the user's.
bool GivenByUs(std::string_view name, std::string_view former);

// A folder's journal, and what this process has learnt of the folder.
struct TRecordedFolder;

class TFormerNames final : public TNameRecord {
  public:
    // Journals live in stateFolder, which is made (mode 0700) when the first
    // journal is written.
    explicit TFormerNames(std::string stateFolder = DefaultStateFolder());
    ~TFormerNames() override;
    TFormerNames(const TFormerNames&) = delete;
    TFormerNames& operator=(const TFormerNames&) = delete;

    // $XDG_STATE_HOME/vintorel when XDG_STATE_HOME is an absolute path, else
    // ~/.local/state/vintorel; %LOCALAPPDATA%\Vintorel on Windows.
    static std::string DefaultStateFolder();
    const std::string& StateFolder() const { return stateFolder_; }

    void BeforeFirstPass(const TFolder& folder, const TFileItems& items, int count) override;
    void BeforeSecondPass(const TFolder& folder, const TFileItems& items, int count) override;
    void BeforeLinking(const TFolder& folder, const std::vector<TLinkMove>& moves) override;
    void AfterLinking(const TFolder& folder, const std::vector<TLinkMove>& shown) override;
    void LinkUnderWay(const TFolder& folder, std::string_view from, std::string_view to) override;
    std::vector<TLinkMove> UnfinishedLinks(const TFolder& folder) override;
    void LinksDone(const TFolder& folder) override;

    // For each entry of items (the listing of the open folder), the name the
    // record holds for it, or nothing; replaced, when given, tells which of
    // those without one bear a recorded inode number but are not the file
    // recorded (a new file that got a deleted one's inode). Writes nothing.
    // The caller holds the folder's lock.
    std::vector<std::optional<std::string>> FormerNames(const TFolder& folder,
                                                        const TFileItems& items,
                                                        std::vector<bool>* replaced = nullptr);

    // The journal file of the open folder, whether or not it exists.
    std::string JournalPath(const TFolder& folder);

    // What steps found since the last call that the player should be told
    // (a folder whose record is gone), each said once per folder in this
    // process. Empty as a rule.
    std::vector<std::string> TakeNotices();

  private:
    friend void IgnoreBirthTimeForTests(TFormerNames& names); // shuffle/test_seams.h
    TRecordedFolder& JournalFor(const TFolder& folder);
    void Record(TRecordedFolder& recorded, const TFolder& folder, const TFileItems& items,
                int count, bool firstPass);
    void NoticeDoubts(const TJournal& journal, const std::string& folder, const TFileItems& items,
                      int count);

    std::string stateFolder_;
    bool useBirth_ = true;
    std::vector<std::string> notices_;
    std::set<std::string> noticed_; // what was said, for which folder
    // Where files are followed by their names: for each name the last
    // record met, its size and time and the names on record for it.
    std::unordered_map<std::string, TJournalEntry> passNames_;
    // The renames the last pass put on record before it linked, and the
    // files it looked at: where the record of the next pass starts.
    std::vector<TLinkMove> linkedMoves_;
    std::unordered_map<std::string, TJournalEntry> linkedNames_;
    // The folder whose pass links now (from BeforeLinking to LinksDone), and
    // its record: each link's note needs no new look at the folder, which
    // on a FUSE mount is a round trip to the file system's process.
    const TFolder* linking_ = nullptr;
    TRecordedFolder* linkingRecord_ = nullptr;
    std::map<std::string, std::unique_ptr<TRecordedFolder>> journals_; // by journal path
    // By folder as listed: its id, and its journal.
    std::map<std::string, std::pair<TEntryId, TRecordedFolder*>> folders_;
};
