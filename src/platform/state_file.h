#pragma once
// Files of the program's own state, in its state folder: opened in
// place, locked against the program's other processes, read and written at
// an offset, flushed, and replaced whole by a rename. Paths are this
// system's (bytes on Linux, WTF-8 on Windows).
#include "platform/config_folder.h" // MakeFolderTree, StateFolder
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/paths.h" // JoinPath

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TStateFile {
  public:
    // A link at the name is never followed: the file is refused. New files
    // are made exclusively, so nothing that appeared at the name meanwhile is
    // written through.
    enum class TOpen {
        Read,     // read access only; fails (NotFound) when there is none
        Existing, // fails (NotFound) when there is none
        Create,   // made when missing (mode 0600 on Linux)
        Fresh,    // made anew: whatever had the name is removed first
    };

    TStateFile() = default;
    ~TStateFile() { Close(); }
    TStateFile(const TStateFile&) = delete;
    TStateFile& operator=(const TStateFile&) = delete;
    TStateFile(TStateFile&& other) noexcept;
    TStateFile& operator=(TStateFile&& other) noexcept;

    // Read and write access (but for Read); others may open, rename and
    // remove it meanwhile. Fails when its folder is not safe to keep state in
    // (StateFolderProblem).
    TSysError Open(const std::string& path, TOpen how);
    void Close();
    bool IsOpen() const { return handle_ != kClosed; }

    // An exclusive lock that every process of this program sees; waits for
    // it. Reading and writing are not blocked by it: only other locks are.
    void Lock();
    void Unlock();

    TResult<std::uint64_t> Size() const;
    // The file's own id, to tell whether its path names it still.
    TResult<TEntryId> Id() const;
    // Up to count bytes from offset on (fewer at the end of the file).
    TResult<std::string> ReadAt(std::uint64_t offset, std::size_t count) const;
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

// The id of the file at path (a link followed).
TResult<TEntryId> PathId(const std::string& path);
// The id of the entry at path itself, a link's own.
TResult<TEntryId> StateEntryId(const std::string& path);
// What makes the folder unsafe for the program's state, for a person to
// read; nothing when nothing does, or when it can't be opened (nor then a
// file in it): on Linux, a folder that is not the
// user's own or that others may write to (they could put a link where a
// journal goes); on Windows, a reparse point.
std::optional<std::string> StateFolderProblem(const std::string& folder);
// Renames from over to, replacing it whole: a reader sees one or the other.
// openOnTo, when given, is this process's open file at to: Windows can't
// replace a file while it is open, so there it is closed first (and its
// lock let go); elsewhere it stays open.
TSysError RenameOver(const std::string& from, const std::string& to,
                     TStateFile* openOnTo = nullptr);
TSysError RemoveFile(const std::string& path);
// Puts the folder's entries (new names, removed names) on disk, where the
// system needs to be asked.
TSysError SyncFolder(const std::string& path);
// The names of the files directly in the folder; empty when it can't be read.
std::vector<std::string> FileNames(const std::string& folder);
// The folder's path with links and "." and ".." resolved, or as given when
// it can't be.
std::string CanonicalPath(const std::string& path);
