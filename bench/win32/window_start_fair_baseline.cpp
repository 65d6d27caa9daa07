// The fair baseline of the start benchmark: what any program like Vintorel
// pays before it does anything of its own. The same manifest (visual
// styles, DPI awareness), the same DLLs, OLE and the common controls set up
// as Vintorel sets them up; then one top-level window of the designed size
// holding one label in Tahoma 8 pt at the screen's DPI. WM_CLOSE ends it.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>
#include <shellapi.h>

namespace {
// Vintorel's other DLLs, loaded at start as its imports load them: a
// reference to one function of each keeps the import.
void* volatile const keepImports[] = {reinterpret_cast<void*>(&CommDlgExtendedError),
                                      reinterpret_cast<void*>(&ShellExecuteExW)};

constexpr wchar_t WindowClass[] = L"VintorelStartFairBaseline";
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
    const HRESULT ole = OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);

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
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, MulDiv(DesignWidth, dpi, 96), MulDiv(DesignHeight, dpi, 96)};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
    HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, WindowClass, L"Baseline", style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;

    LOGFONTW logFont{};
    logFont.lfHeight = -MulDiv(8, dpi, 72);
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfQuality = DEFAULT_QUALITY;
    wcscpy(logFont.lfFaceName, L"Tahoma");
    HFONT font = CreateFontIndirectW(&logFont);
    HWND label = CreateWindowExW(0, WC_STATICW, L"Target Folder(s) to randomise mp3 files",
                                 WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, MulDiv(16, dpi, 96),
                                 MulDiv(16, dpi, 96), MulDiv(188, dpi, 96), MulDiv(13, dpi, 96),
                                 window, nullptr, instance, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(font);
    if (SUCCEEDED(ole))
        OleUninitialize();
    return 0;
}
