#include "shuffle/folder_shuffle.h"

void ShuffleFolder(TFileListBox& listing, const std::string& folder) {
    listing.ApplyFilePath(folder);
    listing.Update();
}
