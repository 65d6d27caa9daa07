#include "platform/paths.h"
#include "platform/win32/wide.h"

#include <windows.h>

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
