#pragma once
// A file named relative to a directory that is held open, so that it stays
// the same file whatever happens to the process's current directory.
#include <QString>
#include <fcntl.h>
#include <string>

struct TFileLocation {
    int DirFd = AT_FDCWD; // the directory the name is resolved against
    std::string Name;     // the name inside that directory, as bytes
    std::string FullPath; // the path shown to the user in messages
};

// True when the name exists and is not a directory. A name whose attributes
// can't be read because it or a folder on its way is missing counts as
// missing; on any other failure the entry itself decides (a symbolic link
// that loops, say, is an existing file that will fail to open).
bool FileExists(const TFileLocation& file);

QString ShownPath(const TFileLocation& file);
