#pragma once
// What start-up does before the window shows, in its order.
#include "win32/Main.h"

#include <memory>

// Builds the window, still hidden, loads "Setting.dat" into it (a missing
// file shows the "Can't load" box first, where the user chose the folder),
// sets the game flag and seeds the random generator. Errors of the settings
// file leave here as exceptions.
std::unique_ptr<TForm1> StartUpForm(TSettingsPlace place);
