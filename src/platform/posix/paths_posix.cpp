/*
 * Splits, checks and joins paths as plain text; only the directory check asks the file system.
 */
#include "platform/paths.h"

#include <sys/stat.h>

std::string_view FolderPart(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    // "/a/b" gives "/a/", slash included; "b" gives an empty view. The result points into the
    // caller's text.
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

bool IsExistingDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    path += '/';
    path += name;
    return path;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
    // Keeps the root folder "/" from yielding "//name".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return JoinPath(folder, name);
}
