#include "platform/fs.h"

#include "platform/test_seams.h"
#include "platform/win32/handle.h"
#include "platform/win32/paths.h"

#include <windows.h>

namespace {
std::wstring PathIn(const TFolder& folder, const char* name) {
    return NativePath(folder.Path(), name);
}

bool SameButCase(const std::wstring& a, const std::wstring& b) {
    return a != b && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                          static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// A move that changes only the case of a name: Windows makes it in one
// step, but Wine answers success and leaves the name as it was. Through a
// name of its own (not an mp3 name, so no listing takes it) both get it
// done; a failed second step puts the name back.
BOOL MoveName(const std::wstring& from, const std::wstring& to) {
    if (!SameButCase(from, to))
        return MoveFileW(from.c_str(), to.c_str());
    const std::wstring aside = from + L".vintorel-case";
    if (!MoveFileW(from.c_str(), aside.c_str()))
        return FALSE;
    if (MoveFileW(aside.c_str(), to.c_str()))
        return TRUE;
    const DWORD error = GetLastError();
    MoveFileW(aside.c_str(), from.c_str());
    SetLastError(error);
    return FALSE;
}

} // namespace

void IgnoreLeaseBreakSignal() {}

TSysError TFolder::Open(const std::string& path) {
    Close();
    path_ = path;
    if (path.empty() || path.find('\0') != std::string::npos)
        return {ERROR_INVALID_NAME};
    // No delete sharing: the folder can't be renamed or removed under a step.
    THandle h(CreateFileW(NativePath(path, {}).c_str(), FILE_LIST_DIRECTORY,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid())
        return LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.Get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {ERROR_DIRECTORY};
    handle_ = reinterpret_cast<std::intptr_t>(h.Release());
    return {};
}

void TFolder::Close() {
    if (handle_ != kClosed)
        CloseHandle(AsHandle(handle_));
    handle_ = kClosed;
}

TResult<TEntryId> EntryId(const TFolder& folder, const char* name) {
    // The entry itself, not a link's target.
    const THandle h(OpenToLook(PathIn(folder, name), FILE_FLAG_OPEN_REPARSE_POINT));
    if (!h.Valid())
        return LastError();
    return IdOf(h.Get());
}

TResult<TEntryId> FolderId(const TFolder& folder) {
    return IdOf(AsHandle(folder.Handle()));
}

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

TSysError RemoveName(const TFolder& folder, const char* name) {
    if (DeleteFileW(PathIn(folder, name).c_str()))
        return {};
    return LastError();
}

std::string LinkText(const TFolder&, const char*) {
    // The Windows listing reports no links: a link is moved as a file.
    return {};
}

TSysError RenameOverSelf(const TFolder& folder, const char* from, const char* to) {
    if (MoveName(PathIn(folder, from), PathIn(folder, to)))
        return {};
    return LastError();
}

// Windows needs nothing beyond MoveFileW: it never replaces, and it refuses
// a file that another process holds without delete sharing.
struct TFolderMoverState {};

TFolderMover::TFolderMover(const TFolder& folder) : folder_(folder) {}

void ScanForHoldersForTests(TFolderMover&) {}

TFolderMover::~TFolderMover() = default;

TSysError NameTaken() {
    return {ERROR_ALREADY_EXISTS, TSysError::Exists};
}

TSysError TFolderMover::Move(const char* from, const char* to) {
    if (MoveName(PathIn(folder_, from), PathIn(folder_, to)))
        return {};
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return {static_cast<int>(error), TSysError::Exists};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return {static_cast<int>(error), TSysError::InUse};
    default:
        return {static_cast<int>(error)};
    }
}
