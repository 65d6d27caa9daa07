// The fair baseline of the start benchmark: what any program like Vintorel
// pays before it does anything of its own. The same manifest (visual
// styles, DPI awareness), the same DLLs, OLE and the common controls set up
// as Vintorel sets them up; then the window both baselines show
// (baseline_window_win32.h).
#include "baseline_window_win32.h"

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
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const HRESULT ole = OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);

    const int result =
        baseline::Run(instance, L"VintorelStartFairBaseline", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                      WS_EX_CONTROLPARENT, true);
    if (SUCCEEDED(ole))
        OleUninitialize();
    return result;
}
