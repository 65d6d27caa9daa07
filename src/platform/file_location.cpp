/*
 * Pairs a name with its held folder, or with its full path when none is held.
 */
#include "platform/file_location.h"

#include "platform/paths.h"

TFileLocation FileIn(const THeldFolderResult& folder, const std::string& name) {
    const std::string full = PathInFolder(folder.FullPath, name);
    if (!folder.Folder)
        return {nullptr, full, full};
    return {folder.Folder, name, full};
}
