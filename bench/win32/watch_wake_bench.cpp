// How often the real Vintorel.exe wakes while a game runs and holds a track:
// the watch of the game's job and the look at the held track together. The
// game is a copy of this program (as game.exe it opens sound\0.mp3 with read
// sharing only, as MUGEN plays it, and waits on an event); the interval is
// the longest, so no tick comes while measuring. Beside it, in the same run:
//   (b) a window that looks at the held track once a second, as the watch
//       must (a timer and the open for delete that the game refuses): the
//       least a watch that wakes once a second costs under this Wine;
//   (i) Vintorel.exe before the press, the game not started: its floor.
// What is counted: Wine runs each Windows thread as a Linux thread, so each
// time a thread of the process blocks (waits for a message, a timer, a
// completion port, or a reply of the Wine server) its Linux voluntary
// context switches go up by one; they are read from /proc (through drive
// Z:) for every thread of the process, found by its command line (a copy
// of Vintorel.exe in the run's own folder). A wake that calls the server
// more is counted more: the baseline does what one look needs, so the
// ratio Vintorel.exe / (b) reads as wakes per look.
// Target: <= 1.1 (at most once a second, with a rare fallback).
//
// Needs a display: `make bench-windows` runs it under xvfb-run.
// usage: watch_wake_bench [seconds] [rounds] [Vintorel.exe]
//        (default 31, so that the job's count, asked every 30 s, is in it;
//        1 round, since the counts hardly vary; the Vintorel.exe built
//        beside it, or another build's to compare)
#include "bench_timing_win32.h"
#include "wine_support_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 8;

// The event the game waits on, named after the game's own path.
std::wstring StopEventName(const std::wstring& gamePath) {
    std::wstring name = L"Local\\VintorelWakeBench";
    for (wchar_t c : gamePath)
        name += (c == L'\\' || c == L':') ? L'_' : c;
    return name;
}

std::wstring ModulePath() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
}

// game.exe: holds the track until told to stop (at most 5 minutes).
int RunAsGame() {
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, StopEventName(ModulePath()).c_str());
    HANDLE track = CreateFileW(L"sound\\0.mp3", GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    WriteText(L"started", track == INVALID_HANDLE_VALUE ? "none\n" : "held\n");
    WaitForSingleObject(stop, 5 * 60 * 1000);
    if (track != INVALID_HANDLE_VALUE)
        CloseHandle(track);
    CloseHandle(stop);
    return 0;
}

// The baseline: a window whose timer looks at the track once a second, as
// the release watch does (an open for delete, refused while it is held).
const wchar_t* lookedAt = nullptr;

LRESULT CALLBACK LookBaselineProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        HANDLE file =
            CreateFileW(lookedAt, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return 0;
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int RunAsLookBaseline(const wchar_t* track) {
    lookedAt = track;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &LookBaselineProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VintorelLookBaseline";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(windowClass.lpszClassName, L"look baseline", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    // Shown, as Vintorel's window is.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetTimer(window, 1, 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

// The whole of a small file of /proc, through drive Z:.
std::string ReadProc(const std::wstring& path) {
    return ReadText(L"Z:\\proc\\" + path);
}

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The Linux pid of the process whose command line (Wine shows the Windows
// one, without its quotes) holds every one of parts; empty while there is
// none.
std::wstring FindProcess(const std::vector<std::wstring>& parts) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    std::wstring pid;
    do {
        const std::wstring name = found.cFileName;
        if (name.empty() || name[0] < L'0' || name[0] > L'9')
            continue;
        const std::string commandLine = ReadProc(name + L"\\cmdline");
        if (std::all_of(parts.begin(), parts.end(), [&](const std::wstring& part) {
                return commandLine.find(Utf8(part)) != std::string::npos;
            })) {
            pid = name;
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return pid;
}

// Each thread's name and its voluntary context switches so far.
struct TThread {
    std::string Name;
    long long Switches = 0;
};

long long Field(const std::string& status, const char* name) {
    const std::size_t at = status.find(name);
    return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + std::strlen(name));
}

std::map<std::wstring, TThread> Threads(const std::wstring& pid) {
    std::map<std::wstring, TThread> threads;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((L"Z:\\proc\\" + pid + L"\\task\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return threads;
    do {
        const std::wstring tid = found.cFileName;
        if (tid.empty() || tid[0] < L'0' || tid[0] > L'9')
            continue;
        const std::string status = ReadProc(pid + L"\\task\\" + tid + L"\\status");
        std::string name = ReadProc(pid + L"\\task\\" + tid + L"\\comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        // Only the times it blocked: a thread taken off the processor by
        // the machine's other load did not wake.
        threads[tid] = {name, Field(status, "\nvoluntary_ctxt_switches:")};
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return threads;
}

struct TCount {
    double PerSecond = 0;
    std::vector<std::pair<std::string, double>> ByThread; // name (tid), per second
};

// The process's voluntary context switches per second over the next
// seconds.
TCount CountSwitches(const std::wstring& pid, double seconds) {
    const auto before = Threads(pid);
    const double start = bench::WallSeconds();
    Sleep(static_cast<DWORD>(seconds * 1000));
    const auto after = Threads(pid);
    const double took = bench::WallSeconds() - start;
    TCount count;
    for (const auto& [tid, thread] : after) {
        const auto was = before.find(tid);
        const long long n = thread.Switches - (was == before.end() ? 0 : was->second.Switches);
        count.PerSecond += static_cast<double>(n) / took;
        count.ByThread.push_back(
            {thread.Name + " (" + probe::Narrow(tid) + ")", static_cast<double>(n) / took});
    }
    return count;
}

struct TProcess {
    PROCESS_INFORMATION Info{};
    std::wstring Pid; // Linux's
    bool Started = false;
};

// Starts the command line in the folder; parts tell it from any other
// process (see FindProcess).
TProcess Start(std::wstring commandLine, const std::wstring& folder,
               const std::vector<std::wstring>& parts) {
    TProcess p;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const std::wstring shown = commandLine;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &p.Info)) {
        std::printf("can't start %ls (error %lu)\n", shown.c_str(), GetLastError());
        return p;
    }
    p.Started = true;
    for (int i = 0; i < 300 && p.Pid.empty(); ++i) {
        p.Pid = FindProcess(parts);
        if (p.Pid.empty())
            Sleep(100);
    }
    if (p.Pid.empty())
        std::printf("can't find %ls among Linux's processes (Z:\\proc)\n", shown.c_str());
    return p;
}

void End(TProcess& p, HWND window) {
    if (!p.Started)
        return;
    if (window)
        PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(p.Info.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(p.Info.hProcess, 1);
        WaitForSingleObject(p.Info.hProcess, 5000);
    }
    CloseHandle(p.Info.hThread);
    CloseHandle(p.Info.hProcess);
    p.Started = false;
}

struct TFind {
    DWORD ProcessId;
    const wchar_t* Class;
    HWND Window;
};

BOOL CALLBACK FindOwnWindow(HWND hwnd, LPARAM data) {
    auto* f = reinterpret_cast<TFind*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == f->ProcessId && IsWindowVisible(hwnd) && probe::ClassOf(hwnd) == f->Class) {
        f->Window = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindWindowOf(DWORD processId, const wchar_t* windowClass, double seconds) {
    TFind find{processId, windowClass, nullptr};
    const double start = bench::WallSeconds();
    while (!find.Window && bench::WallSeconds() - start < seconds) {
        EnumWindows(&FindOwnWindow, reinterpret_cast<LPARAM>(&find));
        if (!find.Window)
            Sleep(50);
    }
    return find.Window;
}

struct TButton {
    const wchar_t* Text;
    HWND Found;
};

BOOL CALLBACK FindButtonText(HWND hwnd, LPARAM data) {
    auto* b = reinterpret_cast<TButton*>(data);
    if (probe::ClassOf(hwnd) == L"Button" && probe::Text(hwnd) == b->Text) {
        b->Found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindButton(HWND form, const wchar_t* text) {
    TButton button{text, nullptr};
    for (int i = 0; i < 200 && !button.Found; ++i) {
        EnumChildWindows(form, &FindButtonText, reinterpret_cast<LPARAM>(&button));
        if (!button.Found)
            Sleep(50);
    }
    return button.Found;
}

bool WaitForFile(const std::wstring& path, double seconds) {
    const double start = bench::WallSeconds();
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (bench::WallSeconds() - start > seconds)
            return false;
        Sleep(50);
    }
    return true;
}

void PrintThreads(const TCount& count) {
    for (const auto& [name, perSecond] : count.ByThread)
        std::printf("    thread %-28s %8.2f\n", name.c_str(), perSecond);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring self = ModulePath();
    if (self.size() >= 9 && lstrcmpiW(self.c_str() + self.size() - 9, L"\\game.exe") == 0)
        return RunAsGame();
    if (argc > 2 && lstrcmpW(argv[1], L"--look") == 0)
        return RunAsLookBaseline(argv[2]);
    const double seconds = argc > 1 ? std::max(2.0, _wtof(argv[1])) : 31.0;
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 1;

    const std::wstring folder = bench::MakeTempFolder();
    const std::wstring sound = folder + L"\\sound";
    const std::wstring game = folder + L"\\game.exe";
    bool ok = !folder.empty() && CreateDirectoryW(sound.c_str(), nullptr) &&
              CopyFileW(self.c_str(), game.c_str(), FALSE);
    for (int k = 0; k < kTracks && ok; ++k)
        ok = WriteText(sound + L"\\Track " + std::to_wstring(k) + L".mp3",
                       std::string(64 * 1024, static_cast<char>('a' + k)));
    std::string settings;
    for (const std::wstring& line : {game, std::wstring(L"6000"), sound})
        settings += probe::Narrow(line) + "\r\n";
    ok = ok && WriteText(folder + L"\\Setting.dat", settings);
    if (!ok) {
        std::printf("can't make the bench's folder in the temporary folder (error %lu)\n",
                    GetLastError());
        return 1;
    }
    // A copy in the run's folder, so that its path tells it from any other
    // Vintorel.exe on the machine.
    const std::wstring vintorel = folder + L"\\Vintorel.exe";
    const std::wstring measured = argc > 3 ? std::wstring(argv[3]) : WindowsPath(VINTOREL_EXE);
    if (!CopyFileW(measured.c_str(), vintorel.c_str(), FALSE)) {
        std::printf("can't copy Vintorel.exe (error %lu)\n", GetLastError());
        return 1;
    }

    std::vector<double> ratios;
    for (int round = 0; round < rounds && ok; ++round) {
        // (i), then the press and Vintorel.exe while the game runs.
        TProcess v = Start(L"\"" + vintorel + L"\"", folder, {vintorel});
        const HWND form = v.Pid.empty() ? nullptr : FindWindowOf(v.Info.dwProcessId, L"TForm1", 60);
        const HWND launch = form ? FindButton(form, L"Launch MUGEN") : nullptr;
        if (!launch) {
            std::printf("Vintorel.exe showed no window with \"Launch MUGEN\"\n");
            End(v, form);
            ok = false;
            break;
        }
        Sleep(2000);
        const TCount idle = CountSwitches(v.Pid, std::min(seconds, 10.0));
        DeleteFileW((folder + L"\\started").c_str());
        PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(launch), BN_CLICKED),
                     reinterpret_cast<LPARAM>(launch));
        HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, StopEventName(game).c_str());
        if (!WaitForFile(folder + L"\\started", 30) ||
            ReadText(folder + L"\\started") != "held\n") {
            std::printf("the game did not start and hold its track\n");
            SetEvent(stop);
            End(v, form);
            ok = false;
            break;
        }
        // The press's draw and the watch's first look are over.
        Sleep(3000);
        const TCount running = CountSwitches(v.Pid, seconds);
        SetEvent(stop);
        Sleep(2000);
        End(v, form);

        // (b): the same track held by the game, looked at once a second.
        ResetEvent(stop);
        DeleteFileW((folder + L"\\started").c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION gameProcess{};
        std::wstring gameLine = L"\"" + game + L"\"";
        ok = CreateProcessW(game.c_str(), gameLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.c_str(), &startup, &gameProcess) &&
             WaitForFile(folder + L"\\started", 30);
        TProcess b = Start(L"\"" + self + L"\" --look \"" + sound + L"\\0.mp3\"", folder,
                           {L"--look", sound});
        const HWND baselineWindow =
            b.Pid.empty() ? nullptr : FindWindowOf(b.Info.dwProcessId, L"VintorelLookBaseline", 60);
        ok = ok && baselineWindow;
        TCount baseline;
        if (ok) {
            Sleep(3000);
            baseline = CountSwitches(b.Pid, seconds);
        }
        End(b, baselineWindow);
        SetEvent(stop);
        if (gameProcess.hProcess) {
            WaitForSingleObject(gameProcess.hProcess, 20000);
            CloseHandle(gameProcess.hThread);
            CloseHandle(gameProcess.hProcess);
        }
        CloseHandle(stop);
        if (!ok) {
            std::printf("the baseline did not run\n");
            break;
        }

        const double ratio = running.PerSecond / baseline.PerSecond;
        ratios.push_back(ratio);
        std::printf("round %d, %.0f s each (before the press %.0f s), voluntary context "
                    "switches per second:\n",
                    round + 1, seconds, std::min(seconds, 10.0));
        std::printf("  Vintorel.exe while the game runs  %8.2f\n", running.PerSecond);
        PrintThreads(running);
        std::printf("  (b) a look once a second          %8.2f\n", baseline.PerSecond);
        PrintThreads(baseline);
        std::printf("  (i) Vintorel.exe before the press %8.2f\n", idle.PerSecond);
        std::printf("  Vintorel.exe / (b): %.2f\n", ratio);
        std::fflush(stdout);
    }
    for (const wchar_t* name : {L"\\Setting.dat", L"\\started", L"\\game.exe", L"\\Vintorel.exe"})
        DeleteFileW((folder + name).c_str());
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((sound + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            DeleteFileW((sound + L"\\" + found.cFileName).c_str());
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(sound.c_str());
    RemoveDirectoryW(folder.c_str());
    if (!ok)
        return 1;
    const double median = bench::Median(ratios);
    std::printf("wakes of Vintorel.exe while a game runs / a look once a second: %.2f "
                "(median of %zu rounds; target <= 1.1: %s)\n",
                median, ratios.size(), median <= 1.1 ? "met" : "MISSED");
    return 0;
}
