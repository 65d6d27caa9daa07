#pragma once
// Where "Setting.dat" lives: the folder the program was started from (see
// settings/start_directory.h), or, with --user-settings, the user's
// configuration folder (see platform/config_folder.h). The file and its
// rules are the same in both places.
#include "platform/file_location.h"

#include <string>

// InstallFolder is the start directory where that is the folder the Windows
// installer put the program in: the same file as TStartDirectory's. The user
// config folder and the installer's folder are places this program chose,
// so a missing file there is a first start, which opens with the designed
// values and no "Can't load" box; a folder the user started it from without
// the file still gets the box.
enum class TSettingsPlace { TStartDirectory, UserConfigFolder, InstallFolder };

// The place of a start without --user-settings: InstallFolder where the start
// directory is the installer's folder, else TStartDirectory.
TSettingsPlace StartDirectoryPlace();

// Whether a missing "Setting.dat" at the place is a first start (see above).
bool MissingIsFirstStart(TSettingsPlace place);

// The user's configuration folder; it may not exist.
std::string UserConfigFolderPath();

// "Setting.dat" at the place, for reading. The user's folder is looked up
// anew at every call; while it does not exist the file counts as missing.
TFileLocation SettingsFileAt(TSettingsPlace place);

// The same, for a save: the user's folder, and any missing folder above it,
// is made first (for this user only). Throws EFCreateError naming the file
// when that fails.
TFileLocation SettingsFileForSave(TSettingsPlace place);
