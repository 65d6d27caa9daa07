// From CreateProcessW to a visible top-level window: the real Vintorel.exe
// beside window_start_baseline.exe (one window, one label in the same font),
// started in turn, both in a folder with a sound "Setting.dat" (without one
// Vintorel shows the "Can't load" box first). This process polls for the
// window from outside, as a user's eye would see it; each program is then
// closed with WM_CLOSE and waited for. One unmeasured start of each comes
// first (the DLLs and fonts into the cache). Prints the median wall time of
// each and their ratio (target <= 1.2).
//
// Needs a display: `make bench-windows` runs it under xvfb-run.
// usage: window_start_bench [runs]   (default 5)
#include "bench_timing_win32.h"
#include "wine_support_win32.h"

#include <windows.h>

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
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
    const std::wstring vintorel = WindowsPath(VINTOREL_EXE);
    const std::wstring baseline = WindowsPath(START_BASELINE_EXE);

    const std::wstring folder = bench::MakeTempFolder();
    const std::wstring settings = folder + L"\\Setting.dat";
    if (folder.empty() || !WriteText(settings, "c:\\mugen\\mugen.exe\r\n90\r\n")) {
        std::printf("can't make a folder with \"Setting.dat\" in the temporary folder (error "
                    "%lu)\n",
                    GetLastError());
        return 1;
    }

    std::vector<double> vintorelMs, baselineMs;
    bool ok = true;
    for (int r = -1; r < runs && ok; ++r) {
        // Alternated, and each pair in turn led by the other program, so that
        // neither always follows the other's teardown.
        const bool vintorelFirst = r % 2 == 0;
        for (int i = 0; i < 2 && ok; ++i) {
            const bool isVintorel = (i == 0) == vintorelFirst;
            const TStart s = isVintorel ? StartAndClose(vintorel, L"TForm1", folder)
                                        : StartAndClose(baseline, L"VintorelStartBaseline", folder);
            ok = s.Ok;
            if (r >= 0)
                (isVintorel ? vintorelMs : baselineMs).push_back(s.Seconds * 1e3);
        }
    }
    DeleteFileW(settings.c_str());
    RemoveDirectoryW(folder.c_str());
    if (!ok)
        return 1;

    std::string each;
    for (std::size_t i = 0; i < vintorelMs.size(); ++i) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s%.0f/%.0f", i ? " " : "", vintorelMs[i], baselineMs[i]);
        each += pair;
    }
    const double v = bench::Median(vintorelMs), b = bench::Median(baselineMs);
    std::printf("start to a visible window (wall, median of %d): Vintorel.exe %.1f ms, baseline "
                "%.1f ms, ratio %.2f (target <= 1.2: %s)\n",
                runs, v, b, v / b, v / b <= 1.2 ? "met" : "MISSED");
    std::printf("  each run, Vintorel.exe/baseline ms: %s\n", each.c_str());
    return 0;
}
