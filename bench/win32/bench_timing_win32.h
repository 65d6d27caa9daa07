#pragma once
// Timing shared by the Windows benchmarks: wall time from the performance
// counter, the calling thread's CPU time (user and kernel), and the median
// of several runs.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline double WallSeconds() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Seconds(const FILETIME& t) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<double>(ticks) * 1e-7; // 100 ns units
}

inline double ThreadCpuSeconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user))
        return 0;
    return Seconds(kernel) + Seconds(user);
}

struct Time {
    double cpu, wall;
};

template <typename F> Time Measure(F&& run) {
    const double cpu = ThreadCpuSeconds();
    const double wall = WallSeconds();
    run();
    return {ThreadCpuSeconds() - cpu, WallSeconds() - wall};
}

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// A new folder in the temporary folder (under Wine, in the prefix's C:
// drive), for one run's files; empty when none can be made. Wine gives the
// same process ids run after run, so a folder a killed run left is stepped
// over.
inline std::wstring MakeTempFolder() {
    wchar_t temp[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, temp))
        return {};
    const std::wstring stem =
        std::wstring(temp) + L"vintorel-bench-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int k = 0; k < 1000; ++k) {
        const std::wstring folder = stem + std::to_wstring(k);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

} // namespace bench
