#pragma once
// One folder step: the mp3 files of a folder get the names 0.mp3, 1.mp3, ...
// in a freshly drawn random order, by two renaming passes. Pass 1 moves
// every file to a temporary name to free the numbers; pass 2 hands them out.
// A file another process holds open keeps its name; no name is ever
// replaced.
#include "platform/file_list.h"

#include <functional>
#include <string>
#include <string_view>

// The name without its extension: everything from the last "." on, unless
// a "\" or ":" stands after that ".". "Song.MP3" -> "Song", "a.b.mp3" ->
// "a.b", "Track" -> "Track", ".mp3" -> "".
std::string_view StripExtension(std::string_view name);

// StripExtension(name) followed by "_.mp3". The Append forms add to out,
// so a step reuses one buffer for every file.
std::string TemporaryName(std::string_view name);
void AppendTemporaryName(std::string_view name, std::string& out);

// "j.mp3" in decimal.
std::string NumberedName(int j);
void AppendNumberedName(int j, std::string& out);

// The first len - 5 characters of name followed by ".mp3", or ".mp3" alone
// when the name is that short; lengths count UTF-16 units (an invalid byte
// counts one). For a temporary name this gives back the name the file had
// before the step. A character that the cut would split in half is left
// out whole.
std::string FallbackName(std::string_view name);

// Shuffles the folder through the given listing. Raises EInOutError when
// the folder can't be listed (before any rename), and EStringListError when
// the second listing has fewer names than the first. betweenPasses runs
// after pass 1, before the second listing (for tests). In pass 2 a file
// that already has the number it is given keeps it, and a fallback name
// that would be hidden (begins with ".") is not taken: the file keeps its
// name and stays in the rotation.
void ShuffleFolder(TFileListBox& listing, const std::string& folder,
                   const std::function<void()>& betweenPasses = {});
