// From CreateProcessW to a visible top-level window: the real Vintorel.exe
// beside two baselines that show one window with one label in the same font:
// window_start_fair_baseline.exe, with Vintorel's manifest (visual styles),
// its DLLs, OleInitialize and InitCommonControlsEx, which is what any program
// like it pays before it does anything of its own, and
// window_start_baseline.exe, the least Win32 program. All three start in
// turn in a folder with a sound "Setting.dat" (without one Vintorel shows the
// "Can't load" box first). This process polls for the window from outside,
// as a user's eye would see it; each program is then closed with WM_CLOSE
// and waited for. One unmeasured start of each comes first in every round
// (the DLLs and fonts into the cache). Wine's start times vary from round to
// round: each round gives the medians of its starts and Vintorel's ratio to
// each baseline, and the ratios are printed with their median and spread
// over the rounds. The machine's load drifts within a round too, so each
// cycle's three starts, run back to back, also give a paired ratio; the
// median and quartiles of those over all cycles are the steadier figure.
// Target: the fair ratio <= 1.2.
//
// Needs a display: `make bench-windows` runs it under xvfb-run.
// usage: window_start_bench [starts per round] [rounds]   (default 9 and 5)
#include "bench_timing_win32.h"
#include "wine_support_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TFound {
    DWORD ProcessId;
    const wchar_t* Class;
    HWND Window;
};

BOOL CALLBACK FindShown(HWND hwnd, LPARAM data) {
    auto* found = reinterpret_cast<TFound*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[64];
    if (pid == found->ProcessId && IsWindowVisible(hwnd) && GetClassNameW(hwnd, name, 64) > 0 &&
        lstrcmpW(name, found->Class) == 0) {
        found->Window = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct TStart {
    double Seconds = 0; // from CreateProcessW to the visible window
    bool Ok = false;
};

// Starts program in folder, polls for its visible top-level window of the
// class (at most 60 s; a box at start-up is not it), then closes the window
// and waits for the process to end (at most 20 s).
TStart StartAndClose(const std::wstring& program, const wchar_t* windowClass,
                     const std::wstring& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    TStart result;
    const double start = bench::WallSeconds();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        std::printf("can't start %ls (error %lu)\n", program.c_str(), GetLastError());
        return result;
    }
    TFound found{process.dwProcessId, windowClass, nullptr};
    while (bench::WallSeconds() - start < 60) {
        EnumWindows(&FindShown, reinterpret_cast<LPARAM>(&found));
        if (found.Window)
            break;
        // A short wait, so the poll stays fine-grained without taking a core
        // from the program it watches; and it stops if the program ends.
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0)
            break;
    }
    result.Seconds = bench::WallSeconds() - start;
    result.Ok = found.Window != nullptr;
    if (!result.Ok)
        std::printf("%ls showed no window\n", program.c_str());
    else
        PostMessageW(found.Window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        std::printf("%ls did not end after WM_CLOSE\n", program.c_str());
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        result.Ok = false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const int starts = argc > 1 ? std::max(1, _wtoi(argv[1])) : 9;
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
    struct TProgram {
        const char* Name;
        std::wstring Path;
        const wchar_t* Class;
    };
    const TProgram programs[] = {
        {"Vintorel.exe", WindowsPath(VINTOREL_EXE), L"TForm1"},
        {"fair baseline", WindowsPath(START_FAIR_BASELINE_EXE), L"VintorelStartFairBaseline"},
        {"plain baseline", WindowsPath(START_BASELINE_EXE), L"VintorelStartBaseline"},
    };
    constexpr int count = 3;

    const std::wstring folder = bench::MakeTempFolder();
    const std::wstring settings = folder + L"\\Setting.dat";
    if (folder.empty() || !WriteText(settings, "c:\\mugen\\mugen.exe\r\n90\r\n")) {
        std::printf("can't make a folder with \"Setting.dat\" in the temporary folder (error "
                    "%lu)\n",
                    GetLastError());
        return 1;
    }

    std::vector<double> fairRatios, plainRatios, fairPaired, plainPaired;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        std::vector<double> ms[count];
        for (int r = -1; r < starts && ok; ++r) {
            // Each start of the round led by another program, so that none
            // always follows the same one's teardown.
            for (int i = 0; i < count && ok; ++i) {
                const TProgram& program = programs[(i + r + 1) % count];
                const TStart s = StartAndClose(program.Path, program.Class, folder);
                ok = s.Ok;
                if (r >= 0)
                    ms[&program - programs].push_back(s.Seconds * 1e3);
            }
            if (ok && r >= 0) {
                fairPaired.push_back(ms[0].back() / ms[1].back());
                plainPaired.push_back(ms[0].back() / ms[2].back());
            }
        }
        if (!ok)
            break;
        const double v = bench::Median(ms[0]), fair = bench::Median(ms[1]),
                     plain = bench::Median(ms[2]);
        fairRatios.push_back(v / fair);
        plainRatios.push_back(v / plain);
        std::printf("round %d, medians of %d starts: Vintorel.exe %.1f ms, fair baseline %.1f ms, "
                    "plain baseline %.1f ms; ratios %.2f fair, %.2f plain\n",
                    round + 1, starts, v, fair, plain, v / fair, v / plain);
    }
    DeleteFileW(settings.c_str());
    RemoveDirectoryW(folder.c_str());
    if (!ok)
        return 1;

    auto spread = [](const std::vector<double>& v) {
        char text[96];
        std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f over %zu rounds)", bench::Median(v),
                      *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()),
                      v.size());
        return std::string(text);
    };
    // The median and quartiles of the cycles' paired ratios.
    auto quartiles = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        char text[96];
        std::snprintf(text, sizeof text, "%.2f (quartiles %.2f-%.2f over %zu cycles)",
                      bench::Median(v), v[v.size() / 4], v[v.size() * 3 / 4], v.size());
        return std::string(text);
    };
    const double fair = bench::Median(fairRatios), fairPair = bench::Median(fairPaired);
    std::printf("start to a visible window (wall): Vintorel.exe / fair baseline %s; paired %s; "
                "target <= 1.2: %s\n",
                spread(fairRatios).c_str(), quartiles(fairPaired).c_str(),
                fair <= 1.2 && fairPair <= 1.2 ? "met" : "MISSED");
    std::printf("start to a visible window (wall): Vintorel.exe / plain baseline %s; paired %s\n",
                spread(plainRatios).c_str(), quartiles(plainPaired).c_str());
    return 0;
}
