/*
 * Turns a folder path, or the process's current directory, into a held folder, and tells whether a
 * held location names a file. Both ways of holding end in Hold, which makes the path absolute,
 * checks that it is an existing directory and only then creates the THeldFolder. No handle stays
 * open, so FileExists asks the system afresh by full path.
 */
#include "platform/file_location.h"
#include "platform/win32/handle.h"
#include "platform/win32/held_folder.h"

#include <windows.h>

namespace {

std::wstring FullPathOf(const std::wstring& path, DWORD& error) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()),
                                         buffer.data(), nullptr);
        if (n == 0) {
            error = GetLastError();
            return path;
        }
        // On success the count leaves out the terminator; when the buffer is too small it includes
        // it. A path of 300 characters first gives 301, then 300 in a buffer of 301.
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n);
    }
}

THeldFolderResult Hold(const std::wstring& path) {
    THeldFolderResult result;
    DWORD error = 0;
    const std::wstring full = FullPathOf(path, error);
    // Set before the checks, so a failed result still carries the path it was about.
    result.FullPath = FromWide(full);
    if (error != 0) {
        result.Error = {static_cast<int>(error)};
        return result;
    }
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        result.Error = {static_cast<int>(GetLastError())};
        return result;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        result.Error = {ERROR_DIRECTORY};
        return result;
    }
    result.Folder = std::make_shared<const THeldFolder>(full);
    return result;
}

} // namespace

THeldFolderResult HoldFolder(const std::string& path) {
    return Hold(ToWide(path));
}

THeldFolderResult HoldCurrentDirectory() {
    // Explorer starts a program in its own folder; a shortcut in the one it
    // names.
    std::wstring buffer(MAX_PATH, L'\0');
    // Same growing loop as in FullPathOf; the directory may change between calls, so it repeats
    // until the result fits.
    for (;;) {
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) {
            THeldFolderResult result;
            result.Error = {static_cast<int>(GetLastError())};
            result.FullPath = ".";
            return result;
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return Hold(buffer);
        }
        buffer.resize(n);
    }
}

bool FileExists(const TFileLocation& file) {
    const std::wstring path = WidePath(file);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    const DWORD error = GetLastError();
    // These errors settle that no such file is there; any other leaves the question open.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME)
        return false;
    // Attributes refused (a file held without sharing, say): a directory
    // search for the name decides.
    WIN32_FIND_DATAW found{};
    const TFindHandle search(FindFirstFileW(path.c_str(), &found));
    return search.Valid() && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}
