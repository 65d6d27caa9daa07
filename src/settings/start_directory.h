#pragma once
// The directory the program was started from. "Setting.dat" always lives
// there: it is taken once at start-up and held, so neither a later change
// of the current directory nor (on Linux) a rename of the folder moves the
// file.
#include "platform/file_location.h"

#include <string>

// Takes the current directory as the start directory, unless one was
// taken already. main() calls it first thing.
void CaptureStartDirectory();

// "Setting.dat" in the start directory.
TFileLocation SettingsFile();

// Whether the start directory is the folder the Windows installer put the
// program in (see IsInstallFolder).
bool StartedInInstallFolder();
