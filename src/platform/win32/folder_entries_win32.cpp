/*
 * Lists a folder's entries by name, hidden ones and subfolders included, and separately tells
 * whether a path is marked read-only.
 */
#include "platform/folder_entries.h"
#include "platform/win32/handle.h"
#include "platform/win32/paths.h"
#include "platform/win32/wide.h"

#include <windows.h>

TResult<std::vector<std::string>> FolderEntryNames(const std::string& folder) {
    WIN32_FIND_DATAW data{};
    const TFindHandle find(FindFirstFileExW(NativePath(folder, "*").c_str(), FindExInfoBasic, &data,
                                            FindExSearchNameMatch, nullptr, 0));
    if (!find.Valid())
        return LastError();
    std::vector<std::string> names;
    // The find call has already filled data with the first entry, so take it before asking for the
    // next.
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(FromWide(name));
    } while (FindNextFileW(find.Get(), &data));
    return names;
}

bool IsReadOnlyFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(NativePath(path, {}).c_str());
    // The failure value has every bit set: without the first test a missing file would pass as
    // read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
