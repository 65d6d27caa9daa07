#pragma once
// Files of the program's own state (the record of former names): opened in
// place, locked against the program's other processes, read and written at
// an offset, flushed, and replaced whole by a rename. Paths are this
// system's (bytes on Linux, WTF-8 on Windows).
#include "platform/config_folder.h" // MakeFolderTree
#include "platform/errors.h"
#include "platform/fs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TStateFile {
  public:
    enum class TOpen {
        Existing, // fails (NotFound) when there is none
        Create,   // made when missing (mode 0600 on Linux)
        Truncate, // made when missing, emptied when not
    };

    TStateFile() = default;
    ~TStateFile() { Close(); }
    TStateFile(const TStateFile&) = delete;
    TStateFile& operator=(const TStateFile&) = delete;
    TStateFile(TStateFile&& other) noexcept;
    TStateFile& operator=(TStateFile&& other) noexcept;

    // Read and write access; others may open, rename and remove it meanwhile.
    TSysError Open(const std::string& path, TOpen how);
    void Close();
    bool IsOpen() const { return handle_ != kClosed; }

    // An exclusive lock that every process of this program sees; waits for
    // it. Reading and writing are not blocked by it: only other locks are.
    void Lock();
    void Unlock();

    TSysError Size(std::uint64_t& size) const;
    // The file's own id, to tell whether its path names it still.
    TSysError Id(TEntryId& id) const;
    // Up to count bytes from offset on (fewer at the end of the file).
    TSysError ReadAt(std::uint64_t offset, std::size_t count, std::string& out) const;
    TSysError WriteAt(std::uint64_t offset, std::string_view bytes);
    TSysError Truncate(std::uint64_t size);
    // Its data safely on disk.
    TSysError Flush();

  private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;
};

// Whether an Open failed because there is no such file.
bool NotFound(TSysError error);

// The id of the file at path (a link followed); nothing when there is none.
std::optional<TEntryId> PathId(const std::string& path);
// Renames from over to, replacing it whole: a reader sees one or the other.
// openOnTo, when given, is this process's open file at to: Windows can't
// replace a file while it is open, so there it is closed first (and its
// lock let go); elsewhere it stays open.
TSysError RenameOver(const std::string& from, const std::string& to,
                     TStateFile* openOnTo = nullptr);
bool RemoveFile(const std::string& path);
// Puts the folder's entries (new names, removed names) on disk, where the
// system needs to be asked.
void SyncFolder(const std::string& path);
// The names of the files directly in the folder; empty when it can't be read.
std::vector<std::string> FileNames(const std::string& folder);
// The folder's path with links and "." and ".." resolved, or as given when
// it can't be.
std::string CanonicalPath(const std::string& path);
// The path of a name in a folder: folder, this system's separator, name.
std::string JoinPath(const std::string& folder, std::string_view name);
// Where the program keeps its state: $XDG_STATE_HOME/vintorel when that is
// an absolute path, else ~/.local/state/vintorel; %LOCALAPPDATA%\Vintorel
// on Windows.
std::string StateFolder();
