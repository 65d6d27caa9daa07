#include "platform/release_watch.h"

#include "platform/win32/handle.h"
#include "platform/win32/paths.h"

#include <algorithm>

#include <windows.h>

namespace {
struct TWatched {
    std::string entry;
    std::string folder;
    std::vector<std::string> names; // looked at
    std::vector<bool> seenHeld;     // by the step or a look
};

// Whether another process still holds the file as the game does, without
// delete sharing: the open for delete that a rename makes first is refused
// then, and changes nothing. Shared every way, it keeps no one else out
// either. A file that is gone holds nothing.
bool StillHeld(const std::string& folder, const std::string& name) {
    const THandle file(CreateFileW(NativePath(folder, name).c_str(), DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.Valid())
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}
} // namespace

struct TReleaseWatchState {
    std::vector<TWatched> watched;
};

TReleaseWatch::TReleaseWatch() : state_(std::make_unique<TReleaseWatchState>()) {}
TReleaseWatch::~TReleaseWatch() = default;

void TReleaseWatch::Watch(const std::string& entry, const std::string& folderPath,
                          const std::vector<std::string>& held, const std::string& extension,
                          int count) {
    std::erase_if(state_->watched, [&](const TWatched& w) { return w.entry == entry; });
    if (held.empty() && count <= 0)
        return;
    TWatched w{entry, folderPath, held, std::vector<bool>(held.size(), true)};
    // The number stages name: held from a match's start to its end.
    const std::string first = "0" + extension;
    if (count > 0 && std::find(held.begin(), held.end(), first) == held.end()) {
        w.names.push_back(first);
        w.seenHeld.push_back(false);
    }
    state_->watched.push_back(std::move(w));
}

void TReleaseWatch::Clear() {
    state_->watched.clear();
}

bool TReleaseWatch::Empty() const {
    return state_->watched.empty();
}

std::intptr_t TReleaseWatch::Handle() const {
    return -1;
}

std::uint32_t TReleaseWatch::PollMilliseconds() const {
    return state_->watched.empty() ? 0 : 1000;
}

std::vector<std::string> TReleaseWatch::TakeReleased() {
    std::vector<std::string> released;
    std::erase_if(state_->watched, [&](TWatched& w) {
        bool letGo = false;
        for (std::size_t i = 0; i < w.names.size() && !letGo; ++i) {
            if (StillHeld(w.folder, w.names[i]))
                w.seenHeld[i] = true;
            else
                letGo = w.seenHeld[i];
        }
        if (letGo)
            released.push_back(w.entry);
        return letGo;
    });
    return released;
}
