#include "platform/file_list.h"

#include "platform/listing_builder.h"
#include "platform/win32/handle.h"
#include "platform/win32/paths.h"

#include <string>
#include <unordered_map>

#include <windows.h>

namespace {
// The file ID of every entry of the open folder, by name: the record knows
// a file by it, and would otherwise open every file to ask. Empty where the
// file system gives none.
std::unordered_map<std::wstring, std::uint64_t> FileIds(HANDLE folder) {
    std::unordered_map<std::wstring, std::uint64_t> ids;
    ForEachFolderEntry(folder, [&](const FILE_ID_BOTH_DIR_INFO& entry) {
        ids.emplace(std::wstring(entry.FileName, entry.FileNameLength / sizeof(WCHAR)),
                    static_cast<std::uint64_t>(entry.FileId.QuadPart));
    });
    return ids;
}
} // namespace

// FindFirstFileExW on "folder\*" with our own mask test: the system's own
// "*.mp3" would also match a file whose 8.3 short name ends so. Hidden and
// system files and folders are left out; links are listed as the files
// they are (MoveFileW moves the link itself). Each name comes with its file
// ID where the file system gives one (0 where not).
void TFileListBox::Read(const std::vector<std::uint64_t>&, bool) {
    items_.Clear();
    if (!folder_.IsOpen())
        OpenFolder();
    WIN32_FIND_DATAW data{};
    const TFindHandle find(FindFirstFileExW(NativePath(directory_, "*").c_str(), FindExInfoBasic,
                                            &data, FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH));
    if (!find.Valid()) {
        const DWORD error = GetLastError();
        // An empty folder has "." and ".." at least; no match at all is
        // only what a root of an empty drive answers.
        if (error == ERROR_FILE_NOT_FOUND)
            return;
        RaiseListingError(directory_, static_cast<int>(error));
    }
    const auto ids = FileIds(reinterpret_cast<HANDLE>(folder_.Handle()));
    TListingBuilder builder;
    constexpr DWORD kLeftOut =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    std::string name;
    for (;;) {
        if (!(data.dwFileAttributes & kLeftOut)) {
            name = FromWide(data.cFileName);
            if (Lists(name)) {
                const auto id = ids.find(data.cFileName);
                builder.Add(name, id == ids.end() ? 0 : id->second, false);
            }
        }
        if (!FindNextFileW(find.Get(), &data)) {
            const DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_FILES)
                RaiseListingError(directory_, static_cast<int>(error));
            break;
        }
    }
    builder.Finish(items_);
}
