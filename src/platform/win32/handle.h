#pragma once
// What the Windows side shares about handles: an owned handle and an owned
// directory search closed on every way out, the last error as a value, a file's id from its handle,
// and a pass over a folder's entries.
#include "platform/errors.h"
#include "platform/fs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

class THandle {
  public:
    explicit THandle(HANDLE handle) : handle_(handle) {}
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Gives the handle up to the caller, who closes it.
    HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    bool Close() {
        const bool closed = !Valid() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

// A directory search (FindFirstFileExW), ended with FindClose.
class TFindHandle {
  public:
    explicit TFindHandle(HANDLE handle) : handle_(handle) {}
    ~TFindHandle() {
        if (Valid())
            FindClose(handle_);
    }
    TFindHandle(const TFindHandle&) = delete;
    TFindHandle& operator=(const TFindHandle&) = delete;
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

// A handle kept in the interfaces' system-neutral integer.
inline HANDLE AsHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

// Opens what path names only to look at it: no access asked and every
// sharing allowed, so even a file another program holds (the track the game
// plays) can be looked at; folders too. FILE_FLAG_OPEN_REPARSE_POINT in
// flags: a link's own entry, not its target.
inline HANDLE OpenToLook(const std::wstring& path, DWORD flags = 0) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

inline TSysError LastError() {
    return {static_cast<int>(GetLastError())};
}

// The file's volume serial and file index.
inline TResult<TEntryId> IdOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return LastError();
    return TEntryId{info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Calls each(const FILE_ID_BOTH_DIR_INFO&) for every entry of the open
// folder, with its file ID, in one pass over the folder itself. Read through
// a handle of its own: Wine answers a scan restarted on a handle from what
// that handle read the first time, so after renames the new names would be
// missing; Windows reads the folder as it is either way.
template <typename F> void ForEachFolderEntry(HANDLE folder, F&& each) {
    THandle own(ReOpenFile(folder, FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           FILE_FLAG_BACKUP_SEMANTICS));
    const HANDLE h = own.Valid() ? own.Get() : folder;
    std::vector<unsigned char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (
        GetFileInformationByHandleEx(h, kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        kind = FileIdBothDirectoryInfo;
        std::size_t at = 0;
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            each(*entry);
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}
