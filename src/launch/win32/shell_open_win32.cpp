// The shell's "open", as on Windows itself: ShellExecuteExW hands back the
// process it started (none for a file handed to a program that was already
// running, or when it could start nothing and said so itself), and the
// worker waits for that process and whatever it starts.
#include "launch/shell_open.h"

#include "platform/win32/handle.h"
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

HANDLE OrInvalid(HANDLE handle) {
    return handle ? handle : INVALID_HANDLE_VALUE;
}

// Waits until the process and every process it starts from now on have
// ended: a batch that uses "start", or a launcher that starts the game and
// exits, ends long before the game does. False, having waited for nothing,
// where no job can be had (Windows 7 puts no process into a second job, and
// Vintorel itself may run in one).
bool WaitForJob(HANDLE process) {
    // Neither limits the game: closing the job ends nothing, and a child that
    // asks to break away from it may.
    THandle job(OrInvalid(CreateJobObjectW(nullptr, nullptr)));
    THandle port(OrInvalid(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)));
    if (!job.Valid() || !port.Valid())
        return false;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
    association.CompletionKey = job.Get();
    association.CompletionPort = port.Get();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job.Get(), JobObjectAssociateCompletionPortInformation,
                                 &association, sizeof association) ||
        !SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits) ||
        !AssignProcessToJobObject(job.Get(), process))
        return false;
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (GetQueuedCompletionStatus(port.Get(), &message, &key, &detail, 1000)) {
            if (key == reinterpret_cast<ULONG_PTR>(job.Get()) &&
                message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
                return true;
            continue;
        }
        if (GetLastError() != WAIT_TIMEOUT) {
            WaitForSingleObject(process, INFINITE);
            return true;
        }
        // The system does not promise to deliver every message: the count
        // tells it too.
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION count{};
        if (QueryInformationJobObject(job.Get(), JobObjectBasicAccountingInformation, &count,
                                      sizeof count, nullptr) &&
            count.ActiveProcesses == 0)
            return true;
    }
}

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
        // Into the job at once, before the process can start another. A
        // wait that fails on its own counts as the end of the game.
        if (!WaitForJob(info.hProcess))
            WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
}
} // namespace

bool CanHandOn(const std::string& gamePath) {
    const std::wstring path = ToWide(gamePath);
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A bare name the shell would find on the search path, as it does.
    if (attributes == INVALID_FILE_ATTRIBUTES &&
        path.find_first_of(L"\\/:") == std::wstring::npos) {
        wchar_t found[MAX_PATH];
        if (SearchPathW(nullptr, path.c_str(), nullptr, MAX_PATH, found, nullptr) - 1u < MAX_PATH)
            attributes = GetFileAttributesW(found);
    }
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TShellOpen PrepareShellOpen(const TLaunchBlock& block) {
    return [block](const TLaunchReporter&, const std::function<void()>&) { OpenAndWait(block); };
}
