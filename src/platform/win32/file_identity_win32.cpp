#include "platform/file_identity.h"

#include "platform/win32/handle.h"
#include "platform/win32/paths.h"

#include <string>
#include <windows.h>

namespace {
// FILETIME counts 100 ns from 1601; the record keeps seconds from 1970.
void FromFileTime(const FILETIME& t, std::int64_t& sec, std::uint32_t& nsec) {
    const std::uint64_t ticks = (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    sec = static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
    nsec = static_cast<std::uint32_t>(ticks % 10000000) * 100;
}
} // namespace

TResult<TFileIdentity> ReadIdentity(const TFolder& folder, const char* name, bool useBirth,
                                    bool /*useGeneration: Windows has none*/) {
    TFileIdentity out;
    // The entry itself, not a link's target.
    const THandle h(OpenToLook(NativePath(folder.Path(), name), FILE_FLAG_OPEN_REPARSE_POINT));
    if (!h.Valid())
        return LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.Get(), &info))
        return LastError();
    // The volume is the folder's, which the journal's header keeps.
    out.Inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    out.Size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    out.Links = info.nNumberOfLinks;
    FromFileTime(info.ftLastWriteTime, out.ModifiedSec, out.ModifiedNsec);
    if (useBirth) {
        out.HasBirth = true;
        FromFileTime(info.ftCreationTime, out.BirthSec, out.BirthNsec);
    }
    return out;
}

std::unordered_set<std::uint64_t> AllFileNumbers(const TFolder& folder) {
    // One pass over the folder's entries with their file IDs: no file is
    // opened.
    std::unordered_set<std::uint64_t> numbers;
    ForEachFolderEntry(AsHandle(folder.Handle()), [&](const FILE_ID_BOTH_DIR_INFO& entry) {
        numbers.insert(static_cast<std::uint64_t>(entry.FileId.QuadPart));
    });
    return numbers;
}

TResult<std::uint64_t> ReadSample(const TFolder& folder, const char* name) {
    // Read access, every sharing allowed: the game may play the track.
    const THandle h(CreateFileW(NativePath(folder.Path(), name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    LARGE_INTEGER length{};
    if (!h.Valid() || !GetFileSizeEx(h.Get(), &length))
        return LastError();
    const auto size = static_cast<std::uint64_t>(length.QuadPart);
    std::string bytes;
    char block[kSampleBlock];
    for (const std::uint64_t offset : SampleOffsets(size)) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(h.Get(), block, sizeof block, &got, &at) &&
            GetLastError() != ERROR_HANDLE_EOF)
            return LastError();
        bytes.append(block, got);
    }
    return SampleOf(bytes, size);
}
