#pragma once
// The command-line modes that run without a window (Qt Core only, no
// display). Each returns the process's exit code.
#include "settings/settings_place.h"

#include <QStringList>

// --wrap -- COMMAND [ARG...]: runs command as the game and shuffles the
// listed folders while it runs.
int RunWrapMode(const QStringList& command, const TSettingsPlace& place);

// --restore-names [FOLDER...]: gives files their former names back; without
// folders, in the folders of "Setting.dat".
int RunRestoreNamesMode(const QStringList& folders, const TSettingsPlace& place);
