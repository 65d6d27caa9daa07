#pragma once
// A desktop entry (a ".desktop" file) as the game: the command its menu
// item starts, read by the Desktop Entry format's rules and never handed to
// a shell.
#include <optional>
#include <string>
#include <vector>

struct TDesktopCommand {
    // The Exec line split into its arguments, field codes (%f, %U, ...)
    // dropped: no file is handed to the game.
    std::vector<std::string> Argv;
    std::string Path; // the folder it asks to run in; empty: none given
};

// The command of an application's entry; nothing for an entry that starts
// no program (a link, a folder's entry, no Exec line, quoting left open).
// text is the file's bytes.
std::optional<TDesktopCommand> ParseDesktopEntry(const std::string& text);

// The same for the file at path; nothing where it can't be read or is
// larger than any entry (64 KiB).
std::optional<TDesktopCommand> ReadDesktopEntry(const std::string& path);

// Whether a file name ends in ".desktop" (any case).
bool IsDesktopEntryName(const std::string& path);
