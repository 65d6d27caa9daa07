#pragma once
// The Windows side of a held folder: its full path, taken once. Windows
// offers no way to open a file relative to a folder handle that every
// version has, and a folder held open would keep the user from renaming or
// removing it.
#include "platform/file_location.h"
#include "platform/win32/wide.h"

#include <string>

class THeldFolder {
  public:
    explicit THeldFolder(std::wstring path) : path_(std::move(path)) {}
    const std::wstring& Path() const { return path_; }

  private:
    std::wstring path_;
};

// The full path the system is given for a location.
inline std::wstring WidePath(const TFileLocation& file) {
    if (!file.Folder)
        return ToWide(file.Name);
    std::wstring path = file.Folder->Path();
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    return path + ToWide(file.Name);
}
