#pragma once
// The directory the program was started from. "Setting.dat" always lives
// there: it is taken once at start-up and held open, so neither a later
// change of the current directory nor a rename of the folder moves the file.
#include "settings/file_location.h"

#include <string>

// Takes the current directory as the start directory, unless one was
// taken already. main() calls it first thing.
void CaptureStartDirectory();

// Makes path the start directory (tests, which share one process).
void SetStartDirectory(const std::string& path);

// The start directory's descriptor and full path; taken now if nothing
// took it yet.
int StartDirectoryFd();
const std::string& StartDirectoryPath();

// "Setting.dat" in the start directory.
TFileLocation SettingsFile();
