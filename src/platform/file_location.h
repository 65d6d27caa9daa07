#pragma once
// A file named inside a folder that was taken once and is held, so that the
// name keeps meaning the same file whatever the process's current directory
// does later. Each system holds the folder its own way (an open descriptor
// on Linux, the full path on Windows).
#include "platform/errors.h"

#include <memory>
#include <string>

class THeldFolder; // defined by each system's side

struct TFileLocation {
    // Null: Name stands as given (a full path, or one relative to the
    // current directory of the moment).
    std::shared_ptr<const THeldFolder> Folder;
    std::string Name;     // the name inside that folder
    std::string FullPath; // the path shown to the user in messages
};

// A folder taken now and held, with its full path. On failure Folder is
// null and Error says why.
struct THeldFolderResult {
    std::shared_ptr<const THeldFolder> Folder;
    std::string FullPath;
    TSysError Error;
};
THeldFolderResult HoldFolder(const std::string& path);
// The current directory. A folder that is gone still gives a held folder
// where the system allows; its path is then ".".
THeldFolderResult HoldCurrentDirectory();

// The file of that name inside the held folder.
TFileLocation FileIn(const THeldFolderResult& folder, const std::string& name);

// True when the name exists and is not a directory. A name whose attributes
// can't be read because it or a folder on its way is missing counts as
// missing; on any other failure the entry itself decides (a symbolic link
// that loops, say, is an existing file that will fail to open).
bool FileExists(const TFileLocation& file);
