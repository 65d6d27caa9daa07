// The least a Win32 program does to show a window like Vintorel's (see
// baseline_window_win32.h). No resources, no common controls, no OLE.
#include "baseline_window_win32.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return baseline::Run(instance, L"VintorelStartBaseline", WS_OVERLAPPEDWINDOW, 0, false);
}
