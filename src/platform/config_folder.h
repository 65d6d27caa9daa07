#pragma once
// The folder where the program keeps this user's configuration.
#include "platform/errors.h"

#include <string>

// $XDG_CONFIG_HOME/vintorel when XDG_CONFIG_HOME is an absolute path, else
// ~/.config/vintorel; %APPDATA%\Vintorel on Windows. Without a trailing
// separator; it may not exist yet.
std::string UserConfigFolder();

// Makes the folder and every missing one above it, for this user only.
TSysError MakeFolders(const std::string& path);
