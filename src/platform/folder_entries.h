#pragma once
// What a folder holds, by name, for looking a path up the way a game does
// that expects Windows' file names (case folded), and whether a file may be
// written. Paths are this system's (bytes on Linux, WTF-8 on Windows).
#include "platform/errors.h"

#include <string>
#include <vector>

// Every entry directly in the folder (files and folders, hidden ones too),
// but "." and "..".
TResult<std::vector<std::string>> FolderEntryNames(const std::string& folder);

// Whether the file is marked read-only: no write permission for anyone on
// Linux (root may write it all the same, but the mark is the owner's
// wish), the read-only attribute on Windows.
bool IsReadOnlyFile(const std::string& path);
