#pragma once
// What the Windows side shares about handles: an owned handle closed on
// every way out, the last error as a value, and a file's id from its handle.
#include "platform/errors.h"
#include "platform/fs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

// The file's volume serial and file index; nothing when they can't be read.
inline std::optional<TEntryId> IdOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return std::nullopt;
    return TEntryId{info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}
