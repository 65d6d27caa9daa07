#pragma once
// Where "Setting.dat" lives: the folder the program was started from (see
// settings/start_directory.h), or, with --user-settings, the user's
// configuration folder (see platform/config_folder.h). The file and its
// rules are the same in both places.
#include "platform/file_location.h"

#include <string>

enum class TSettingsPlace { TStartDirectory, UserConfigFolder };

// The user's configuration folder; it may not exist.
std::string UserConfigFolderPath();

// "Setting.dat" at the place, for reading. The user's folder is looked up
// anew at every call; while it does not exist the file counts as missing.
TFileLocation SettingsFileAt(TSettingsPlace place);

// The same, for a save: the user's folder, and any missing folder above it,
// is made first (for this user only). Throws EFCreateError naming the file
// when that fails.
TFileLocation SettingsFileForSave(TSettingsPlace place);
