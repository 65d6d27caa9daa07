#pragma once
// The command-line modes that run without a window (no display). Each returns the process's exit
// code.
#include "settings/settings_place.h"

#include <string>
#include <vector>

// --wrap -- COMMAND [ARG...]: runs command as the game and shuffles the
// listed folders while it runs.
int RunWrapMode(const std::vector<std::string>& command, const TSettingsPlace& place);

// --restore-names [FOLDER...]: gives files their former names back; without
// folders, in the folders of "Setting.dat".
int RunRestoreNamesMode(const std::vector<std::string>& folders, const TSettingsPlace& place);
