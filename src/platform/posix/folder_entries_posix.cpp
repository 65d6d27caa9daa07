#include "platform/folder_entries.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

TResult<std::vector<std::string>> FolderEntryNames(const std::string& folder) {
    if (folder.find('\0') != std::string::npos)
        return TSysError{EINVAL};
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return TSysError{errno};
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    closedir(dir);
    return names;
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    if (path.find('\0') != std::string::npos || stat(path.c_str(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
}
