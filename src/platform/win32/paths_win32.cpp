/*
 * Splits and joins UTF-8 paths as plain text; only IsExistingDirectory asks the system.
 */
#include "platform/paths.h"
#include "platform/win32/wide.h"

#include <windows.h>

// Keeps the delimiter: "C:\a\b.mp3" gives "C:\a\" and "C:b.mp3" gives "C:". The view points into
// the caller's text.
std::string_view FolderPart(std::string_view path) {
    const std::size_t at = path.find_last_of("\\:");
    return at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
}

bool IsExistingDirectory(const std::string& path) {
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    path += '\\';
    path += name;
    return path;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
    // Avoids a doubled delimiter: "D:\" and "a" give "D:\a".
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return JoinPath(folder, name);
}
