#pragma once
// A real FUSE mount of a folder of its own, for a test's length: bindfs
// (stable inode numbers, renames made of a link and an unlink), or the
// passthrough of tests/support/fuse_passthrough.py, which has no use_ino: its inode
// numbers don't survive a rename, as sshfs's don't. Mounting needs
// /dev/fuse, root, and bindfs or python3-fusepy; Mounted() says whether it
// worked.
#include "core_support.h"

#include <string>

namespace test {

class FuseMount {
  public:
    enum class Kind { Bindfs, Passthrough };
    // options: the passthrough's (--ino=real, --no-links, --time-step=2 ...).
    explicit FuseMount(Kind kind, std::string options = {});
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return point_.Path(); }
    // Unmounted and mounted again, as a drive is: the passthrough's inode
    // numbers start anew. Whether it is mounted again.
    bool Remount();

  private:
    void Mount();
    void Unmount();

    Kind kind_;
    std::string options_;
    TempDir source_;
    TempDir point_;
    bool mounted_ = false;
};

} // namespace test
