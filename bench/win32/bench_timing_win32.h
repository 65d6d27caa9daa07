#pragma once
// Timing shared by the Windows benchmarks: wall time from the performance
// counter, the calling thread's CPU time (user and kernel), and the median
// of several runs.
#include <windows.h>

#include <algorithm>
#include <cstdint>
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

} // namespace bench
