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

// --check-stages: says of each stage of the game in "Setting.dat" whether it
// plays the shuffle; 0 all do or play their own, 1 some are silent or
// misbehave, 2 the game's files can't be read.
int RunCheckStagesMode(const TSettingsPlace& place);
