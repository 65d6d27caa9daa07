#pragma once
// The Linux side of a held folder: an O_PATH descriptor, which needs no
// read or search permission on the folder itself.
#include "platform/file_location.h"
#include "platform/posix/fd.h"

class THeldFolder {
  public:
    explicit THeldFolder(int fd) : fd_(fd) {}
    int Fd() const { return fd_.Get(); }

  private:
    TFd fd_;
};

// The descriptor a location's name is resolved against.
inline int FolderFd(const TFileLocation& file) {
    return file.Folder ? file.Folder->Fd() : AT_FDCWD;
}
