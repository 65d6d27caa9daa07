// The shell's "open", as on Windows itself: ShellExecuteExW hands back the
// process it started (none for a file handed to a program that was already
// running, or when it could start nothing and said so itself), and the
// worker waits for that process and whatever it starts. A shortcut is
// opened as its target, with its arguments and folder.
#include "launch/shell_open.h"

#include "platform/errors.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include <optional>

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

// Releases a COM interface however the reading ends.
template <typename T> class TComPtr {
  public:
    TComPtr() = default;
    ~TComPtr() {
        if (p_)
            p_->Release();
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    T* operator->() const { return p_; }
    void** Out() { return reinterpret_cast<void**>(&p_); }

  private:
    T* p_ = nullptr;
};

bool EndsWithNoCase(const std::wstring& s, const wchar_t* suffix) {
    const std::size_t n = wcslen(suffix);
    return s.size() >= n && lstrcmpiW(s.c_str() + s.size() - n, suffix) == 0;
}

// What a shortcut (.lnk) starts, as the shell reads it; COM must be joined.
struct TShortcut {
    std::wstring Target; // empty: a shell item that is no file (a control panel)
    std::wstring Arguments;
    std::wstring Directory; // empty: none given
    int Show = SW_SHOW;
};

std::optional<TShortcut> ReadShortcut(const std::wstring& path) {
    TComPtr<IShellLinkW> link;
    TComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.Out())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.Out())) ||
        FAILED(file->Load(path.c_str(), STGM_READ)))
        return std::nullopt;
    // Longer than any path or command line the shell takes.
    std::wstring text(32768, L'\0');
    const int size = static_cast<int>(text.size());
    const auto read = [&](HRESULT result) {
        return SUCCEEDED(result) ? std::wstring(text.c_str()) : std::wstring();
    };
    TShortcut shortcut;
    text[0] = L'\0';
    shortcut.Target = read(link->GetPath(text.data(), size, nullptr, 0));
    text[0] = L'\0';
    shortcut.Arguments = read(link->GetArguments(text.data(), size));
    text[0] = L'\0';
    shortcut.Directory = read(link->GetWorkingDirectory(text.data(), size));
    // The folder may name variables (%USERPROFILE%), as the shell allows.
    if (shortcut.Directory.find(L'%') != std::wstring::npos) {
        const DWORD n = ExpandEnvironmentStringsW(shortcut.Directory.c_str(), text.data(),
                                                  static_cast<DWORD>(text.size()));
        if (n > 0 && n <= text.size())
            shortcut.Directory = text.c_str();
    }
    int show = SW_SHOW;
    if (SUCCEEDED(link->GetShowCmd(&show)) && show != 0)
        shortcut.Show = show;
    return shortcut;
}

bool IsShortcutName(const std::wstring& path) {
    return EndsWithNoCase(path, L".lnk");
}

// What the shell starts as a program rather than opening it with one.
bool IsProgramName(const std::wstring& path) {
    for (const wchar_t* suffix : {L".exe", L".com", L".bat", L".cmd"})
        if (EndsWithNoCase(path, suffix))
            return true;
    return false;
}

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
    // The job's message ends the wait at once. The system does not promise
    // to deliver every message, so the count is asked too, but seldom: each
    // timeout wakes this thread (and the Wine server) for nothing while the
    // game runs, and a dropped message only makes the watch end later. The
    // job's other messages (a process started or ended) don't put it off.
    constexpr DWORD kRecountMilliseconds = 30000;
    DWORD recountAt = GetTickCount() + kRecountMilliseconds;
    for (;;) {
        const DWORD left = recountAt - GetTickCount();
        const DWORD wait = left <= kRecountMilliseconds ? left : 0;
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (GetQueuedCompletionStatus(port.Get(), &message, &key, &detail, wait)) {
            if (key == reinterpret_cast<ULONG_PTR>(job.Get()) &&
                message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
                return true;
            if (wait > 0)
                continue;
        } else if (GetLastError() != WAIT_TIMEOUT) {
            WaitForSingleObject(process, INFINITE);
            return true;
        }
        recountAt = GetTickCount() + kRecountMilliseconds;
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION count{};
        if (QueryInformationJobObject(job.Get(), JobObjectBasicAccountingInformation, &count,
                                      sizeof count, nullptr) &&
            count.ActiveProcesses == 0)
            return true;
    }
}

void OpenAndWait(const TLaunchBlock& block) {
    const TComApartment com;
    // Alive until the call has returned: the shell reads them.
    std::wstring file = ToWide(block.GamePath);
    std::wstring directory = ToWide(ShellDirectoryPart(block.GamePath));
    std::wstring arguments;
    int show = SW_SHOW;
    // The shell would open a shortcut itself and report no process, so the
    // watch would end at once: its target is opened here instead, as the
    // shell would open it, and watched.
    if (IsShortcutName(file)) {
        if (const std::optional<TShortcut> link = ReadShortcut(file);
            link && !link->Target.empty()) {
            file = link->Target;
            arguments = link->Arguments;
            directory = !link->Directory.empty()
                            ? link->Directory
                            : ToWide(ShellDirectoryPart(FromWide(link->Target)));
            show = link->Show;
        }
    }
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
    info.lpFile = file.c_str(); // empty text, never null
    info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    info.lpDirectory = directory.c_str(); // likewise
    info.nShow = show;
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

namespace {
// A file the shell can open is there.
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
} // namespace

TShellOpen PrepareShellOpen(const TLaunchBlock& block) {
    return [block](const TLaunchReporter&, const std::function<void()>&) { OpenAndWait(block); };
}

std::string NotAProgramText(const std::string& gamePath) {
    return Format("\"%1\" is not a program: choose the game's .exe or a batch file", {gamePath});
}

namespace {
std::optional<std::string> Refusal(const std::string& gamePath) {
    // What isn't there is the shell's to report.
    if (gamePath.empty())
        return std::nullopt;
    std::wstring file = ToWide(gamePath);
    DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return NotAProgramText(gamePath);
    if (IsShortcutName(file)) {
        const TComApartment com;
        const std::optional<TShortcut> link = ReadShortcut(file);
        if (!link || link->Target.empty())
            return NotAProgramText(gamePath);
        attributes = GetFileAttributesW(link->Target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return Format("\"%1\" leads to \"%2\", which is not there",
                          {gamePath, FromWide(link->Target)});
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return NotAProgramText(gamePath);
        file = link->Target;
    }
    if (IsProgramName(file))
        return std::nullopt;
    return NotAProgramText(gamePath);
}
} // namespace

TGameCheck CheckGamePath(const std::string& gamePath) {
    TGameCheck check{Refusal(gamePath)};
    check.CanHandOn = !check.Refusal && CanHandOn(gamePath);
    return check;
}
