#pragma once
// Where "Setting.dat" lives: the folder the program was started from (see
// settings/start_directory.h), or, with --user-settings, the user's
// configuration folder $XDG_CONFIG_HOME/vintorel (~/.config/vintorel). The
// file and its rules are the same in both places.
#include "settings/file_location.h"

#include <string>

enum class TSettingsPlace { TStartDirectory, UserConfigFolder };

// $XDG_CONFIG_HOME/vintorel when XDG_CONFIG_HOME is an absolute path, else
// ~/.config/vintorel; without a trailing "/". The folder may not exist.
std::string UserConfigFolderPath();

// "Setting.dat" at the place, for reading. The user's folder is looked up
// anew at every call; while it does not exist the file counts as missing.
// The location stays valid until the next call for that place.
TFileLocation SettingsFileAt(TSettingsPlace place);

// The same, for a save: the user's folder, and any missing folder above it,
// is made first (mode 0700, as the XDG rules ask). Throws EFCreateError
// naming the file when that fails.
TFileLocation SettingsFileForSave(TSettingsPlace place);
