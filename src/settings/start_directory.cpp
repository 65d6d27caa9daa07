#include "settings/start_directory.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

struct TStartDirectory {
    int fd = -1;
    std::string path;
};

TStartDirectory& State() {
    static TStartDirectory state;
    return state;
}

std::string CurrentDirectoryPath() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return buffer.c_str();
        if (errno != ERANGE)
            return "."; // the folder is gone or unreachable; the descriptor still works
        buffer.resize(buffer.size() * 2);
    }
}

void Replace(int fd, std::string path) {
    auto& state = State();
    if (state.fd >= 0)
        close(state.fd);
    state.fd = fd;
    state.path = std::move(path);
}

} // namespace

void CaptureStartDirectory() {
    if (State().fd >= 0 || !State().path.empty())
        return;
    // O_PATH needs no read or search permission on the folder itself.
    const int fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    Replace(fd, CurrentDirectoryPath());
}

void SetStartDirectory(const std::string& path) {
    const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(Format("Cannot use folder \"%1\". %2", {path, SystemErrorText(errno)}));
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    Replace(fd, ec ? path : absolute.lexically_normal().string());
}

int StartDirectoryFd() {
    CaptureStartDirectory();
    return State().fd >= 0 ? State().fd : AT_FDCWD;
}

const std::string& StartDirectoryPath() {
    CaptureStartDirectory();
    return State().path;
}

TFileLocation SettingsFile() {
    static const std::string name = "Setting.dat";
    std::string full = StartDirectoryPath();
    if (full.empty() || full.back() != '/')
        full += '/';
    full += name;
    return {StartDirectoryFd(), name, full};
}
