#include "settings/settings_place.h"

#include "platform/errors.h"
#include "platform/fd.h"
#include "settings/start_directory.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char SettingsName[] = "Setting.dat";

std::string HomeFolder() {
    if (const char* home = getenv("HOME"); home && *home)
        return home;
    // A session started without HOME (some service managers) still has a
    // home folder in the user database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string WithoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// The user's folder held open while its location is in use, so that an
// atomic save can work relative to it. Replaced at every lookup.
std::optional<TFd>& UserFolderFd() {
    static std::optional<TFd> fd;
    return fd;
}

TFileLocation UserSettingsFile() {
    const std::string folder = UserConfigFolderPath();
    const std::string full = folder + '/' + SettingsName;
    TFd& held = UserFolderFd().emplace(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.Valid())
        // Missing or unreachable: the full path gives the reader's answer
        // (missing, or the reason it can't be opened).
        return {AT_FDCWD, full, full};
    return {held.Get(), SettingsName, full};
}

// Makes path and every missing folder above it.
int MakeFolders(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (const int error = MakeFolders(path.substr(0, slash)); error != 0)
            return error;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace

std::string UserConfigFolderPath() {
    // Relative values are invalid by the XDG rules and are ignored.
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string base = config && config[0] == '/'
                           ? std::string(config)
                           : WithoutTrailingSlashes(HomeFolder()) + "/.config";
    return WithoutTrailingSlashes(std::move(base)) + "/vintorel";
}

TFileLocation SettingsFileAt(TSettingsPlace place) {
    if (place == TSettingsPlace::TStartDirectory)
        return SettingsFile();
    return UserSettingsFile();
}

TFileLocation SettingsFileForSave(TSettingsPlace place) {
    if (place == TSettingsPlace::TStartDirectory)
        return SettingsFile();
    const std::string folder = UserConfigFolderPath();
    if (const int error = MakeFolders(folder); error != 0) {
        throw EFCreateError(Format("Cannot create file \"%1\". %2",
                                   {folder + '/' + SettingsName, SystemErrorText(error)}));
    }
    const TFileLocation file = UserSettingsFile();
    if (file.DirFd == AT_FDCWD) {
        const int error = errno;
        throw EFCreateError(
            Format("Cannot create file \"%1\". %2", {file.FullPath, SystemErrorText(error)}));
    }
    return file;
}
