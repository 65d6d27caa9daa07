#pragma once
// The platform layer's switches that only tests throw, all here: each makes
// a path run that this machine's file systems would not take by themselves.
#include "platform/fs.h"
#include "platform/whole_file.h"

#include <string_view>

// How ReplaceFileContent makes its new file: as it does (Auto), or under a
// hidden temporary name from the start (Named; Windows has only one way).
enum class TNewFile { Auto, Named };
TSysError ReplaceFileContentForTests(const TFileLocation& file, std::string_view bytes,
                                     TNewFile how);

// Makes the mover tell "in use" by its scan of /proc alone, as where the
// file system grants no lease (Linux; Windows refuses a held file's rename
// itself).
void ScanForHoldersForTests(TFolderMover& mover);
