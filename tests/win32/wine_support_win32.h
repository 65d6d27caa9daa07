#pragma once
// What the Windows test and benchmark programs that drive the real
// Vintorel.exe under Wine share: paths as Wine shows them, small files
// written whole, and the probes' checks and reading of another process's
// controls.
#include <cstdio>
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

// The probes' own: a tally of checks, each failed one said at once, and the
// text of another process's control.
namespace probe {
inline int failures = 0, checks = 0;

inline void Check(bool ok, const std::string& what) {
    ++checks;
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

inline std::wstring Text(HWND hwnd) {
    // WM_GETTEXT rather than GetWindowText, which stops at another
    // process's controls.
    const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}
} // namespace probe
