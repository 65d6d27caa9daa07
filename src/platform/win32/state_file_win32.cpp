#include "platform/state_file.h"

#include "platform/win32/handle.h"
#include "platform/win32/paths.h"

#include <windows.h>

namespace {
std::wstring Wide(const std::string& path) {
    return NativePath(path, {});
}

// The lock is one byte far past any data: Windows locks are mandatory, and
// a lock on the data would keep readers of the header out.
constexpr DWORD kLockHigh = 0x7FFFFFFF;
constexpr DWORD kLockLow = 0xFFFFFFFE;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

TResult<TEntryId> IdAt(const std::string& path, DWORD flags) {
    const THandle h(OpenToLook(Wide(path), flags));
    if (!h.Valid())
        return LastError();
    return IdOf(h.Get());
}
// The path the system gives for an open handle, in its long form.
std::wstring FinalPath(HANDLE h) {
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length == 0 || length >= buffer.size())
        return {};
    buffer.resize(length);
    return buffer;
}

// Whether the file open at h is what path names, and by that name alone. A
// hard link at the name (FILE_FLAG_OPEN_REPARSE_POINT does not stop one)
// has a second name elsewhere, and Wine follows a symbolic link put at the
// name as if it were the file, which then shows under its target's path: a
// write would land in another file either way.
bool OnlyNameOf(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info, const std::string& path) {
    if (info.nNumberOfLinks > 1)
        return false;
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return true; // a relative name: nothing to compare the folder with
    const THandle folder(OpenToLook(Wide(path.substr(0, cut))));
    if (!folder.Valid())
        return false;
    const std::wstring expected = FinalPath(folder.Get()) + L'\\' + ToWide(path.substr(cut + 1));
    const std::wstring found = FinalPath(h);
    return !found.empty() &&
           CompareStringOrdinal(found.c_str(), static_cast<int>(found.size()), expected.c_str(),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}
} // namespace

TSysError TStateFile::Open(const std::string& path, TOpen how) {
    Close();
    if (how == TOpen::Fresh && !DeleteFileW(Wide(path).c_str()) &&
        GetLastError() != ERROR_FILE_NOT_FOUND)
        return LastError();
    const DWORD disposition = how == TOpen::Read || how == TOpen::Existing ? OPEN_EXISTING
                              : how == TOpen::Create                       ? OPEN_ALWAYS
                                                                           : CREATE_NEW;
    const DWORD access = how == TOpen::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Delete sharing: a compaction in another process replaces it by name
    // while this one still has it open. A reparse point is opened itself,
    // never followed, and refused.
    const HANDLE h = CreateFileW(
        Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        (how != TOpen::Read && !OnlyNameOf(h, info, path))) {
        CloseHandle(h);
        return {ERROR_CANT_ACCESS_FILE};
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return {};
}

void TStateFile::Close() {
    if (handle_ != kClosed)
        CloseHandle(AsHandle(handle_));
    handle_ = kClosed;
}

void TStateFile::Lock() {
    OVERLAPPED o = At((std::uint64_t{kLockHigh} << 32) | kLockLow);
    LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o);
}

void TStateFile::Unlock() {
    UnlockFile(AsHandle(handle_), kLockLow, kLockHigh, 1, 0);
}

TResult<std::uint64_t> TStateFile::Size() const {
    LARGE_INTEGER s{};
    if (!GetFileSizeEx(AsHandle(handle_), &s))
        return LastError();
    return static_cast<std::uint64_t>(s.QuadPart);
}

TResult<TEntryId> TStateFile::Id() const {
    return IdOf(AsHandle(handle_));
}

TResult<std::string> TStateFile::ReadAt(std::uint64_t offset, std::size_t count) const {
    std::string out(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED o = At(offset + done);
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        if (!ReadFile(AsHandle(handle_), out.data() + done, ask, &got, &o)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return LastError();
        }
        if (got == 0)
            break;
        done += got;
    }
    out.resize(done);
    return out;
}

TSysError TStateFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        OVERLAPPED o = At(offset);
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(AsHandle(handle_), bytes.data(), ask, &put, &o))
            return LastError();
        if (put == 0)
            return {ERROR_WRITE_FAULT};
        bytes.remove_prefix(put);
        offset += put;
    }
    return {};
}

TSysError TStateFile::Truncate(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(AsHandle(handle_), FileEndOfFileInfo, &end, sizeof end))
        return LastError();
    return {};
}

TSysError TStateFile::Flush() {
    return FlushFileBuffers(AsHandle(handle_)) ? TSysError{} : LastError();
}

bool NotFound(TSysError error) {
    return error.Code == ERROR_FILE_NOT_FOUND || error.Code == ERROR_PATH_NOT_FOUND;
}

TResult<TEntryId> PathId(const std::string& path) {
    return IdAt(path, 0);
}

TResult<TEntryId> StateEntryId(const std::string& path) {
    return IdAt(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::optional<std::string> StateFolderProblem(const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Format("the state folder \"%1\" is a link to another place", {folder});
    return std::nullopt;
}

TSysError RenameOver(const std::string& from, const std::string& to, TStateFile* openOnTo) {
    if (openOnTo)
        openOnTo->Close();
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return LastError();
}

TSysError RemoveFile(const std::string& path) {
    if (DeleteFileW(Wide(path).c_str()))
        return {};
    return LastError();
}

TSysError SyncFolder(const std::string&) {
    // NTFS journals its folder entries itself; there is nothing to ask.
    return {};
}

std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    const TFindHandle find(FindFirstFileExW(NativePath(folder, "*").c_str(), FindExInfoBasic, &data,
                                            FindExSearchNameMatch, nullptr, 0));
    if (!find.Valid())
        return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(FromWide(data.cFileName));
    } while (FindNextFileW(find.Get(), &data));
    return names;
}

std::string CanonicalPath(const std::string& path) {
    const THandle h(OpenToLook(Wide(path)));
    if (!h.Valid())
        return path;
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(h.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length == 0 || length >= buffer.size())
        return path;
    buffer.resize(length);
    // The plain form where there is one: "\\?\C:\x" is "C:\x".
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0)
        buffer = L"\\\\" + buffer.substr(8);
    else if (buffer.rfind(L"\\\\?\\", 0) == 0)
        buffer = buffer.substr(4);
    return FromWide(buffer);
}
