// The least a Win32 program does to show a window like Vintorel's: one
// top-level window of the same designed size holding one label (a STATIC
// control) in the same font, Tahoma 8 pt at the screen's DPI. No resources,
// no common controls, no OLE. WM_CLOSE ends it.
#include <windows.h>

namespace {
constexpr wchar_t WindowClass[] = L"VintorelStartBaseline";
constexpr int DesignWidth = 671, DesignHeight = 357;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = WindowClass;
    if (!RegisterClassExW(&windowClass))
        return 1;

    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, MulDiv(DesignWidth, dpi, 96), MulDiv(DesignHeight, dpi, 96)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window = CreateWindowExW(0, WindowClass, L"Baseline", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                  nullptr, instance, nullptr);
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
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(font);
    return 0;
}
