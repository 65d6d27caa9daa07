#pragma once
// One folder step: the mp3 files of a folder get the names 0.mp3, 1.mp3, ...
// in a freshly drawn random order, by two renaming passes.
#include "platform/file_list.h"

#include <string>

// Raises EInOutError when the folder can't be listed (before any rename),
// and EStringListError when the refreshed listing is shorter than the first.
void ShuffleFolder(TFileListBox& listing, const std::string& folder);
