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
// The directory part as the runtime library gives it: up to and including
// the last "\" or ":"; empty when the path holds neither.
std::wstring DirectoryPart(const std::wstring& path) {
    const std::size_t at = path.find_last_of(L"\\:");
    return at == std::wstring::npos ? std::wstring() : path.substr(0, at + 1);
}

void OpenAndWait(const TLaunchBlock& block) {
    // Handlers of some file types are shell extensions that need COM on
    // the calling thread; a failure leaves the plain start, which needs none.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Alive until the call has returned: the shell reads both.
    const std::wstring file = ToWide(block.GamePath);
    const std::wstring directory = DirectoryPart(file);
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
    if (SUCCEEDED(com))
        CoUninitialize();
}
} // namespace

TShellOpen PrepareShellOpen(const TLaunchBlock& block) {
    return [block](const TLaunchReporter&, const std::function<void()>&) { OpenAndWait(block); };
}
