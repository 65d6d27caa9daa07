#pragma once
// What both baselines of the start benchmark show: one top-level window of
// Vintorel's designed size holding one label (a STATIC control) in the same
// font, Tahoma 8 pt at the screen's DPI. WM_CLOSE ends it.
#include <windows.h>

namespace baseline {

constexpr int DesignWidth = 671, DesignHeight = 357;

inline LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Shows the window of the class (registered here) with its label and runs
// its messages until it ends; with dialogKeys they go through
// IsDialogMessage first, as a window of controls does. 1 where the window
// can't be made.
inline int Run(HINSTANCE instance, const wchar_t* className, DWORD style, DWORD exStyle,
               bool dialogKeys) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className;
    if (!RegisterClassExW(&windowClass))
        return 1;

    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RECT frame{0, 0, MulDiv(DesignWidth, dpi, 96), MulDiv(DesignHeight, dpi, 96)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    HWND window = CreateWindowExW(exStyle, className, L"Baseline", style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;

    LOGFONTW logFont{};
    logFont.lfHeight = -MulDiv(8, dpi, 72);
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfQuality = DEFAULT_QUALITY;
    wcscpy(logFont.lfFaceName, L"Tahoma");
    HFONT font = CreateFontIndirectW(&logFont);
    HWND label = CreateWindowExW(0, L"STATIC", L"Target Folder(s) to randomise mp3 files",
                                 WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, MulDiv(16, dpi, 96),
                                 MulDiv(16, dpi, 96), MulDiv(188, dpi, 96), MulDiv(13, dpi, 96),
                                 window, nullptr, instance, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (dialogKeys && IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(font);
    return 0;
}

} // namespace baseline
