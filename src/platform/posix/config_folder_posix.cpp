#include "platform/config_folder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return {};
}

namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string UserConfigFolder() {
    // Relative values are invalid by the XDG rules and are ignored.
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string base = config && config[0] == '/'
                           ? std::string(config)
                           : WithoutTrailingSlashes(HomeFolder()) + "/.config";
    return WithoutTrailingSlashes(std::move(base)) + "/vintorel";
}

std::string StateFolder() {
    if (const char* state = getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/vintorel";
    // A home of "/" stays "/".
    std::string home = HomeFolder();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home + "/.local/state/vintorel";
}

TSysError MakeFolderTree(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return {S_ISDIR(st.st_mode) ? 0 : ENOTDIR};
    if (errno != ENOENT)
        return {errno};
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (const TSysError error = MakeFolderTree(path.substr(0, slash)))
            return error;
    // Mode 0700, as the XDG rules ask.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return {errno};
    return {};
}

bool IsInstallFolder(const std::string&) {
    return false;
}
