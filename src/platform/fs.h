#pragma once
// The file calls of a folder step, the same on every system: an open
// folder, names inside it, and a rename that never replaces a file and
// never moves a file that another process (the game) has open, so the
// track being played keeps its name.
#include "platform/errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A lease break sends SIGIO on Linux, whose default action ends the
// process; this installs a handler that does nothing (not SIG_IGN, which
// every child would inherit through exec). Nothing to do on Windows. Safe to
// call any number of times.
void IgnoreLeaseBreakSignal();

// One folder, open for the calls below, which take bare names in it: its
// descriptor on Linux; on Windows a handle of the folder (so it can't be
// renamed under a step) and its path, which names are joined to.
class TFolder {
  public:
    TFolder() = default;
    ~TFolder() { Close(); }
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    // Opens the folder at path (closing any other first); a folder that
    // can't be entered is refused.
    TSysError Open(const std::string& path);
    void Close();
    bool IsOpen() const { return handle_ != kClosed; }
    const std::string& Path() const { return path_; }
    // The descriptor on Linux, the HANDLE on Windows: for platform code.
    std::intptr_t Handle() const { return handle_; }

  private:
    static constexpr std::intptr_t kClosed = -1;
    std::string path_;
    std::intptr_t handle_ = kClosed;
};

// Where a file lives: its volume (device) and its number there (inode,
// file index). Names with the same id are one file.
struct TEntryId {
    std::uint64_t Volume = 0;
    std::uint64_t File = 0;
    friend bool operator==(const TEntryId&, const TEntryId&) = default;
    friend auto operator<=>(const TEntryId&, const TEntryId&) = default;
};

// The id of the entry name itself (a link's own, not its target's).
TResult<TEntryId> EntryId(const TFolder& folder, const char* name);
// The id of the open folder itself.
TResult<TEntryId> FolderId(const TFolder& folder);
// Whether name names an entry directly in a folder: not empty, not "." or
// "..", and without a separator or NUL (nor ":" on Windows).
bool IsPlainName(std::string_view name);
// Removes the name (one of a file's names, or a link).
TSysError RemoveName(const TFolder& folder, const char* name);
// What the symbolic link name holds, as it holds it; empty for anything else.
std::string LinkText(const TFolder& folder, const char* name);
// A plain rename that may replace to: only for one file under two spellings
// of its name, on a file system that ignores case.
TSysError RenameOverSelf(const TFolder& folder, const char* from, const char* to);

// What Move answers when the target name is taken.
TSysError NameTaken();

struct TFolderMoverState;

// The renames of one folder step in an open folder (which it does not own).
// Linux tells "in use" by a write lease on the file where the file system
// grants one, else by a scan of /proc; Windows refuses the rename of a held
// file itself.
class TFolderMover {
  public:
    explicit TFolderMover(const TFolder& folder);
    ~TFolderMover();
    TFolderMover(const TFolderMover&) = delete;
    TFolderMover& operator=(const TFolderMover&) = delete;

    // No error when it moved. What is InUse when another process has the
    // file open (or mapped), which is answered before Exists (the target
    // name is taken); Call for anything else (gone, no permission, name too
    // long, ...).
    TSysError Move(const char* from, const char* to);
    // Runs hook once, right before the first rename this mover makes of a
    // link and an unlink (a file system without a rename that never
    // replaces), or of a check and a rename (one without links either):
    // cut short between the link and the unlink, that rename leaves one
    // file under two names, and only what hook writes down can tell later
    // which name was ours. Whatever hook throws ends the Move before the
    // link. A new hook replaces one not yet run. Windows' MoveFileW never
    // links.
    void BeforeFirstLink(std::function<void()> hook) { beforeLink_ = std::move(hook); }
    // Runs hook(from, to) right before each such link, once to was found
    // free, and hook(nullptr, nullptr) after one that failed: what a kill
    // between a link and its unlink leaves can then be told from a file
    // that had both names before (a hard link of the user's). What hook
    // throws ends the Move before the link.
    void BeforeEachLink(std::function<void(const char* from, const char* to)> hook) {
        eachLink_ = std::move(hook);
    }
    // Where free(to) says so, to counts as free without a look at the
    // folder before its link is written down: for a caller whose listing,
    // taken under the folder's lock, shows every name a link may meet (on a
    // FUSE mount each look is a round trip to the file system's process). A
    // name this mover has made itself is looked at all the same.
    void FreeAsListed(std::function<bool(const char* to)> free) { free_ = std::move(free); }

  private:
    friend void ScanForHoldersForTests(TFolderMover& mover); // platform/test_seams.h
    const TFolder& folder_;
    std::function<void()> beforeLink_;
    std::function<void(const char*, const char*)> eachLink_;
    std::function<bool(const char*)> free_;
    std::unique_ptr<TFolderMoverState> state_; // this system's own; none on Windows
};
