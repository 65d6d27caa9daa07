#pragma once
// What the Windows test and benchmark programs that drive the real
// Vintorel.exe under Wine share: paths as Wine shows them, small files
// written and read whole, and the probes' checks and reading of another
// process's windows.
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

// The whole file's bytes; empty where it can't be read.
inline std::string ReadText(const std::wstring& path) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// The probes' own: a tally of checks, each failed one said at once; starting
// the program; finding its windows and reading their classes and texts.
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

inline std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256];
    const int n = GetClassNameW(hwnd, name, 256);
    return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// A text for a message: printable ASCII as it is, the rest escaped.
inline std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c >= 32 && c < 127)
            out += static_cast<char>(c);
        else if (c == L'\r')
            out += "\\r";
        else if (c == L'\n')
            out += "\\n";
        else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return out;
}

// A folder of the probe's own in the temporary folder, made.
inline std::wstring MakeTempFolder(const std::wstring& prefix) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + prefix + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Starts the program in the folder, as a double click there would.
inline bool Start(const std::wstring& program, const std::wstring& folder,
                  PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + program + L"\"";
    return CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process) != FALSE;
}

// The control's rectangle in its window's client coordinates.
inline RECT PlaceIn(HWND form, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

struct TFound {
    HWND Window;
    DWORD ProcessId;
    const wchar_t* Class;
};

inline BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM data) {
    auto* found = reinterpret_cast<TFound*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == found->ProcessId && ClassOf(hwnd) == found->Class && IsWindowVisible(hwnd)) {
        found->Window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the class in the process, if one shows now.
inline HWND FindWindowOf(DWORD pid, const wchar_t* cls) {
    TFound found{nullptr, pid, cls};
    EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&found));
    return found.Window;
}

// Polls for a visible top-level window of the class in the process, for at
// most the milliseconds given; nothing once the process has ended.
inline HWND WaitForWindow(DWORD pid, const wchar_t* cls, HANDLE process,
                          DWORD milliseconds = 60000) {
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        if (HWND window = FindWindowOf(pid, cls))
            return window;
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

// The child of the class with exactly the text (any text without one).
inline HWND FindChild(HWND parent, const wchar_t* cls, const std::wstring* text) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (ClassOf(c) == cls && (!text || Text(c) == *text))
            return c;
    return nullptr;
}

// The control that has the focus among the thread's windows.
inline HWND Focus(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Polls for the control to have the focus, for at most 5 s.
inline bool WaitForFocus(DWORD thread, HWND control) {
    for (int i = 0; i < 100 && Focus(thread) != control; ++i)
        Sleep(50);
    return Focus(thread) == control;
}
} // namespace probe
