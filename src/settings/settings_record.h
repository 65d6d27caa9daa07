#pragma once
// "Setting.dat" as one value: line 1 the game, line 2 the interval box's
// text as it stood, every line after them a folder of the list, in list
// order; the lines keep the list's text-file form (string_list.h).
#include "platform/file_location.h"

#include <optional>
#include <string>
#include <vector>

struct TSettings {
    std::string GamePath;
    std::string IntervalText; // verbatim: the box reads its value from it
    std::vector<std::string> Folders;
};

// What a file without line 1 or line 2 gives.
enum class TShortSettings {
    // EStringListError naming the first missing line, as reading that line
    // of the list does.
    Fail,
    // Empty text in place of each, so the folders and the interval still
    // come.
    Empty,
};

// The settings in the file; nothing when there is no such file. Throws
// EFOpenError when it can't be opened or read.
std::optional<TSettings> ReadSettings(const TFileLocation& file, TShortSettings shortFile);

// Writes the settings as a whole new file that replaces the old one, with
// TStringList::SaveToFile's form and errors.
void WriteSettings(const TSettings& settings, const TFileLocation& file);
