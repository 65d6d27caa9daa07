#pragma once
// An exclusive lock on one folder for the length of a folder step, so that
// two processes (two Vintorels, say) never interleave their renames in it:
// interleaved, one step's second listing sees the other's names, and on a
// file system without a no-replace rename one step can rename over a name
// the other has just handed out. Every process of the user's session sees
// it; the system drops it when the process ends, however it ends, so a
// killed step leaves no stale lock.
#include "platform/fs.h"

#include <cstdint>

class TFolderLock {
  public:
    // Tries once, without waiting. The folder stays the caller's.
    explicit TFolderLock(const TFolder& folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Another process is stepping this folder right now.
    bool Busy() const { return busy_; }

  private:
    std::intptr_t held_ = -1; // what to let go of: a descriptor, or a mutex
    TEntryId folder_;         // the folder's id, where the side needs it
    bool busy_ = false;
};
