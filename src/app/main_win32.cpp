// The Windows entry: the window made hidden, the settings loaded (a "Can't
// load" box comes before the window shows), then the message loop.
// Whatever escapes start-up is shown in the error box; the exit code is 0
// either way.
#include "settings/settings_place.h"
#include "settings/start_directory.h"
#include "win32/Main.h"
#include "win32/application.h"
#include "win32/startup.h"

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <memory>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything could move the current directory: "Setting.dat" lives here.
    CaptureStartDirectory();
    // The folder browser's newer style needs OLE on this thread.
    const HRESULT ole = OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    try {
        // The installer's folder is a place of ours: a first start there opens
        // without the "Can't load" box.
        auto form = StartUpForm(StartDirectoryPlace());
        SetMessageBoxOwner(form->Handle());
        ShowWindow(form->Handle(), SW_SHOWDEFAULT);
        UpdateWindow(form->Handle());
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // Tab, the arrow keys between buttons and the Alt letters.
            if (form->Handle() && IsDialogMessageW(form->Handle(), &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        SetMessageBoxOwner(nullptr);
    } catch (...) {
        SetMessageBoxOwner(nullptr);
        ShowException(CurrentErrorMessage());
    }
    if (SUCCEEDED(ole))
        OleUninitialize();
    return 0;
}
