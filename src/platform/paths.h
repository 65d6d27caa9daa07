#pragma once
// Path rules that differ between the systems.
#include <string>
#include <string_view>

// The folder part of a path: up to and including its last separator ("/"
// on Linux; "\" or ":" on Windows), or empty text when it has none.
std::string_view FolderPart(std::string_view path);

// The path of a name in a folder: folder, this system's separator, name.
std::string JoinPath(const std::string& folder, std::string_view name);
// The same, but a folder that ends in a separator already ("/", "D:\")
// takes no second one.
std::string PathInFolder(const std::string& folder, const std::string& name);

// Whether the path names an existing directory (following links).
bool IsExistingDirectory(const std::string& path);
