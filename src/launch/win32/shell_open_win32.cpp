// The shell's "open", as on Windows itself: ShellExecuteExW hands back the
// process it started (none for a file handed to a program that was already
// running, or when it could start nothing and said so itself), and the
// worker waits for that process.
#include "launch/shell_open.h"

#include "platform/win32/wide.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

namespace {
// Handlers of some file types are shell extensions that need COM on the
// calling thread; where it can't be had, the plain start still works.
class TComApartment {
  public:
    TComApartment()
        : joined_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~TComApartment() {
        if (joined_)
            CoUninitialize();
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

  private:
    bool joined_;
};

void OpenAndWait(const TLaunchBlock& block) {
    const TComApartment com;
    // Alive until the call has returned: the shell reads both.
    const std::wstring file = ToWide(block.GamePath);
    const std::wstring directory = ToWide(ShellDirectoryPart(block.GamePath));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No SEE_MASK_FLAG_NO_UI: when nothing can be started, the shell shows
    // its own error box, owned by the window, as the user expects. NOASYNC:
    // with no process to wait for, this thread ends right after the call,
    // and an activation the shell finishes asynchronously (DDE) would end
    // with it.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.hwnd = reinterpret_cast<HWND>(block.Handle);
    info.lpVerb = L"open";
    info.lpFile = file.c_str();           // empty text, never null
    info.lpDirectory = directory.c_str(); // likewise
    info.nShow = SW_SHOW;
    // The result tells nothing more than hProcess: the shell has reported
    // any failure itself, and no process means the watch ends at once.
    ShellExecuteExW(&info);
    if (info.hProcess) {
        // A wait that fails on its own counts as the end of the game.
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
}
} // namespace

TShellOpen PrepareShellOpen(const TLaunchBlock& block) {
    return [block](const TLaunchReporter&, const std::function<void()>&) { OpenAndWait(block); };
}
