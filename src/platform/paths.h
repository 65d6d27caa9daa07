#pragma once
// Path rules that differ between the systems.
#include <string>
#include <string_view>

// The folder part of a path: up to and including its last separator ("/"
// on Linux; "\" or ":" on Windows), or empty text when it has none.
std::string_view FolderPart(std::string_view path);

// Whether the path names an existing directory (following links).
bool IsExistingDirectory(const std::string& path);
