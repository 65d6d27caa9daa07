#pragma once
// Timing shared by the benchmarks: thread CPU time beside wall time, and the
// best of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

struct Time {
    double cpu, wall;
};

inline double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline Time Seconds(const std::function<void()>& fn) {
    const double cpu = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    fn();
    return {ThreadCpuSeconds() - cpu,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// The fastest run of each: other load on the machine only ever adds time.
inline Time Best(const std::vector<Time>& v) {
    Time best = v.front();
    for (const Time& t : v) {
        best.cpu = std::min(best.cpu, t.cpu);
        best.wall = std::min(best.wall, t.wall);
    }
    return best;
}

// The best of repetitions runs of a and of b, taken in turn and each going
// first every other time, so neither always meets a warmer cache.
inline std::pair<Time, Time> BestInTurn(int repetitions, const std::function<void()>& a,
                                        const std::function<void()>& b) {
    std::vector<Time> as, bs;
    for (int r = 0; r < repetitions; ++r) {
        const std::function<void()> runs[] = {[&] { as.push_back(Seconds(a)); },
                                              [&] { bs.push_back(Seconds(b)); }};
        runs[r % 2]();
        runs[(r + 1) % 2]();
    }
    return {Best(as), Best(bs)};
}

// A new folder below base, for one run's files; the run ends on failure.
inline std::string TempFolder(const char* base) {
    std::string tmpl = std::string(base) + "/vintorel-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return tmpl;
}

} // namespace bench
