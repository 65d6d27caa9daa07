// A named mutex, "Local\Vintorel-<volume serial>-<file ID>" of the folder:
// every process of the user's session sees it under that name, whatever
// path it reached the folder by, and the system lets go of it when its
// owner ends (the next one to take it sees WAIT_ABANDONED, which is fine:
// a step killed halfway leaves nothing a new step can't finish).
//
// A mutex is the thread's, and taking it again from the same thread
// succeeds; a lock of this process on the same folder (a restore inside a
// step, say) must see it busy as it does on Linux, so this process keeps
// the folders it holds itself as well.
#include "platform/folder_lock.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include <windows.h>

namespace {
std::mutex heldMutex;
std::set<std::pair<std::uint64_t, std::uint64_t>> held;
} // namespace

TFolderLock::TFolderLock(const TFolder& folder) {
    const TResult<TEntryId> found = FolderId(folder);
    if (!found)
        return; // can't be named: the step goes on without a lock
    folder_ = *found;
    const TEntryId* id = &folder_;
    {
        std::lock_guard guard(heldMutex);
        if (!held.insert({id->Volume, id->File}).second) {
            busy_ = true;
            return;
        }
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\Vintorel-%08llx-%016llx",
                  static_cast<unsigned long long>(id->Volume),
                  static_cast<unsigned long long>(id->File));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex) {
        const DWORD wait = WaitForSingleObject(mutex, 0);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
            held_ = reinterpret_cast<std::intptr_t>(mutex);
            return;
        }
        CloseHandle(mutex);
        busy_ = wait == WAIT_TIMEOUT;
    }
    std::lock_guard guard(heldMutex);
    held.erase({id->Volume, id->File});
}

TFolderLock::~TFolderLock() {
    if (held_ == -1)
        return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(held_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    std::lock_guard guard(heldMutex);
    held.erase({folder_.Volume, folder_.File});
}
