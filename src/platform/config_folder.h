#pragma once
// The folders where the program keeps this user's files.
#include "platform/errors.h"

#include <string>

// The user's home folder: $HOME, else the user database's; empty text when
// neither tells. %USERPROFILE%'s folder on Windows.
std::string HomeFolder();

// $XDG_CONFIG_HOME/vintorel when XDG_CONFIG_HOME is an absolute path, else
// ~/.config/vintorel; %APPDATA%\Vintorel on Windows. Without a trailing
// separator; it may not exist yet.
std::string UserConfigFolder();

// Where the program keeps its state: $XDG_STATE_HOME/vintorel when that is
// an absolute path, else ~/.local/state/vintorel; %LOCALAPPDATA%\Vintorel
// on Windows. It may not exist yet.
std::string StateFolder();

// Whether path is the folder that the Windows installer put the program in
// for this user, as its uninstall entry names it: the same folder, however
// it is spelt (case, short names, a trailing "\"). Always false on Linux,
// where no installer chooses the folder a program starts in.
bool IsInstallFolder(const std::string& path);

// Makes the folder and every missing one above it, for this user only (0700
// on Linux, as the XDG rules ask of the folders they name). An existing
// folder is no error; a file in its place is.
TSysError MakeFolderTree(const std::string& path);
