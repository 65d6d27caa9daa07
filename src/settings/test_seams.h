#pragma once
// The settings layer's switches that only tests throw, all here: each puts
// in place what a start of the program, or the file system, would decide.
#include "platform/file_location.h"
#include "platform/test_seams.h"
#include "settings/string_list.h"

#include <string>

// Makes path the start directory (settings/start_directory.h), in place of
// the one taken at start-up: the tests share one process. Throws
// EInOutError when the folder can't be taken.
void SetStartDirectoryForTests(const std::string& path);

// TStringList::SaveToFile with its new file made as how says
// (ReplaceFileContentForTests).
void SaveToFileForTests(const TStringList& list, const TFileLocation& file, TNewFile how);
