#pragma once
// What the Windows test and benchmark programs that drive the real
// Vintorel.exe under Wine share: paths as Wine shows them, and small files
// written whole.
#include <string>

#include <windows.h>

// A Linux path as Wine's drive Z: shows it.
inline std::wstring WindowsPath(const char* path) {
    std::wstring out;
    if (path[0] == '/')
        out = L"Z:";
    for (const char* p = path; *p; ++p)
        out += *p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return out;
}

inline bool WriteText(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    CloseHandle(file);
    return ok;
}
