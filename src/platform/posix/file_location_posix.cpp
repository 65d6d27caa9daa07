/*
 * Opens folders as held descriptors paired with a full path as text, and tests whether a
 * location's name exists relative to its descriptor. The path is filled in even when the open
 * fails, so callers must look at Folder or Error.
 */
#include "platform/file_location.h"
#include "platform/posix/held_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string CurrentDirectoryPath() {
    std::string buffer(256, '\0');
    for (;;) {
        // ERANGE means the buffer is too small: a 300-character path fails at 256 bytes and fits
        // at 512.
        if (getcwd(buffer.data(), buffer.size()))
            return buffer.c_str();
        if (errno != ERANGE)
            return "."; // the folder is gone or unreachable; the descriptor still works
        buffer.resize(buffer.size() * 2);
    }
}

std::shared_ptr<const THeldFolder> Hold(const char* path, TSysError& error) {
    const int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = {errno};
        return nullptr;
    }
    return std::make_shared<const THeldFolder>(fd);
}

} // namespace

THeldFolderResult HoldFolder(const std::string& path) {
    THeldFolderResult result;
    result.Folder = Hold(path.c_str(), result.Error);
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    // Normalized as text, without resolving links: "/a/./b/../c" becomes "/a/c".
    result.FullPath = ec ? path : absolute.lexically_normal().string();
    return result;
}

THeldFolderResult HoldCurrentDirectory() {
    THeldFolderResult result;
    result.Folder = Hold(".", result.Error);
    result.FullPath = CurrentDirectoryPath();
    return result;
}

bool FileExists(const TFileLocation& file) {
    const int dirfd = FolderFd(file);
    struct stat st {};
    // This follows links, so a link to a folder gives false, and a dangling one ends in ENOENT
    // below.
    if (fstatat(dirfd, file.Name.c_str(), &st, 0) == 0)
        return !S_ISDIR(st.st_mode);
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        return false;
    // The target can't be reached (a link that loops, say): the entry
    // itself decides.
    if (fstatat(dirfd, file.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return !S_ISDIR(st.st_mode);
    return false;
}
