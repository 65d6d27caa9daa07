#pragma once
// The path of a name in a folder as Windows takes it: the folder, "\", the
// name. A folder given as "D:\" keeps both delimiters, which Windows
// accepts; a path longer than MAX_PATH from an absolute folder goes in the
// "\\?\" form, which takes no doubled or forward delimiter, so those are
// tidied there.
#include "platform/win32/wide.h"

#include <string>
#include <string_view>

#include <windows.h>

inline std::wstring NativePath(std::string_view folder, std::string_view name) {
    std::wstring path = ToWide(folder);
    if (!name.empty()) {
        path += L'\\';
        path += ToWide(name);
    }
    if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    const bool drive = path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path.size() > 2 && (path[0] == L'\\' || path[0] == L'/') &&
                     (path[1] == L'\\' || path[1] == L'/');
    if (!drive && !unc)
        return path; // relative: the long form can't say it
    std::wstring tidy;
    tidy.reserve(path.size() + 8);
    for (const wchar_t c : path) {
        const wchar_t d = c == L'/' ? L'\\' : c;
        if (d == L'\\' && !tidy.empty() && tidy.back() == L'\\' && tidy.size() > 1)
            continue;
        tidy.push_back(d);
    }
    if (unc)
        return L"\\\\?\\UNC\\" + tidy.substr(2);
    return L"\\\\?\\" + tidy;
}
