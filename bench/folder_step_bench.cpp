// The folder step on 10,000 and 100,000 files in /dev/shm, beside two
// baselines written straight on the system calls in the same run:
//   (a) two directory reads and 2n no-replace renames, each under the
//       open-file check (open, write lease, rename, release, close);
//   (b) the same without the check.
// and, to show where the step's extra cost comes from, (a) again with both
// passes in a random order, as the step's permutation makes them:
//   (r) (a) in random order.
// Beside the step alone, the tick: the step through the shuffle session,
// the folder watched for the game's release as after every tick (the
// step's own opens of every file are events the watch reads), with a record
// that keeps nothing (former_names_bench weighs the record).
// Prints the time per file, the ratios, and how the step scales. Times are
// the CPU time of the thread (user and system), which other load on the
// machine barely moves; wall-clock figures are printed beside them.
// Usage: folder_step_bench [repetitions] (default 5)
#include "bench_timing.h"
#include "platform/file_list.h"
#include "platform/fs.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/random.h"
#include "shuffle/session.h"
#include "shuffle/test_seams.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

std::vector<std::string> ReadNames(int dirfd) {
    std::vector<std::string> names;
    DIR* dir = fdopendir(openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return names;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.')
            names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

void Rename(int dirfd, const char* from, const char* to, bool check) {
    int fd = -1;
    if (check) {
        fd = openat(dirfd, from, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
            close(fd);
            return;
        }
    }
    renameat2(dirfd, from, dirfd, to, RENAME_NOREPLACE);
    if (check) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        close(fd);
    }
}

void BaselineStep(const std::string& folder, bool check, bool randomOrder = false) {
    static std::mt19937 engine(7);
    const int dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string target;
    auto names = ReadNames(dirfd);
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    if (randomOrder)
        std::shuffle(order.begin(), order.end(), engine);
    for (const std::size_t k : order) {
        target.assign(names[k], 0, names[k].size() - 4).append("_.mp3");
        Rename(dirfd, names[k].c_str(), target.c_str(), check);
    }
    names = ReadNames(dirfd);
    for (std::size_t j = 0; j < names.size(); ++j) {
        target.assign(std::to_string(j)).append(".mp3");
        const std::size_t k = order.size() == names.size() ? order[j] : j;
        Rename(dirfd, names[k].c_str(), target.c_str(), check);
    }
    close(dirfd);
}

// Former names kept nowhere: the tick's own cost alone.
struct TNoRecord final : TNameRecord {
    void BeforeFirstPass(const TFolder&, const TFileItems&, int) override {}
    void BeforeSecondPass(const TFolder&, const TFileItems&, int) override {}
    void BeforeLinking(const TFolder&, const std::vector<TLinkMove>&) override {}
    void AfterLinking(const TFolder&, const std::vector<TLinkMove>&) override {}
    void LinkUnderWay(const TFolder&, std::string_view, std::string_view) override {}
    std::vector<TLinkMove> UnfinishedLinks(const TFolder&) override { return {}; }
    void LinksDone(const TFolder&) override {}
};

using bench::Best;
using bench::Seconds;
using bench::ThreadCpuSeconds;
using bench::Time;

struct Result {
    Time step, checked, unchecked, randomOrder, tick; // seconds per run
};

Result Measure(int n, int repetitions) {
    char tmpl[] = "/dev/shm/vintorel-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string folder = tmpl;
    for (int k = 0; k < n; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/track%06d.mp3", tmpl, k);
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, "ID3", 3) != 3) {
            std::perror(name);
            std::exit(1);
        }
        close(fd);
    }
    TFileListBox box;
    TFileListBox tickBox;
    TNoRecord noRecord;
    TShuffleSession session(tickBox, noRecord);
    const auto tick = [&] {
        session.Tick([] { return std::size_t{1}; }, [&](std::size_t) { return folder; });
    };
    // Warm up: every method leaves the names 0.mp3 ... (n-1).mp3 behind;
    // the tick leaves the folder watched.
    ShuffleFolderForTests(box, folder);
    BaselineStep(folder, true);
    tick();
    if (session.ReleaseWatch().Empty()) {
        std::fprintf(stderr, "the tick left the folder unwatched\n");
        std::exit(1);
    }

    std::vector<Time> step, checked, unchecked, randomOrder, ticks;
    for (int r = 0; r < repetitions; ++r) {
        // Rotate the order so that no method always runs on a warmer cache.
        const std::function<void()> runs[] = {
            [&] { step.push_back(Seconds([&] { ShuffleFolderForTests(box, folder); })); },
            [&] { checked.push_back(Seconds([&] { BaselineStep(folder, true); })); },
            [&] { unchecked.push_back(Seconds([&] { BaselineStep(folder, false); })); },
            [&] { randomOrder.push_back(Seconds([&] { BaselineStep(folder, true, true); })); },
            [&] { ticks.push_back(Seconds(tick)); },
        };
        constexpr int methods = sizeof runs / sizeof runs[0];
        for (int i = 0; i < methods; ++i)
            runs[(r + i) % methods]();
    }
    session.StopWatching();

    if (DIR* dir = opendir(tmpl)) {
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                unlinkat(dirfd(dir), e->d_name, 0);
        closedir(dir);
    }
    rmdir(tmpl);
    return {Best(step), Best(checked), Best(unchecked), Best(randomOrder), Best(ticks)};
}
} // namespace

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    SeedRandom(12345);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int sizes[] = {10000, 100000};
    Result results[2];
    std::printf("%8s %5s %10s %10s %10s %10s %10s %9s %9s %9s %9s\n", "files", "clock", "step",
                "(a)", "(b)", "(r)", "tick", "step/(a)", "step/(b)", "step/(r)", "tick/(a)");
    std::printf("%14s %s\n", "", "(ns per file)");
    for (int i = 0; i < 2; ++i) {
        const int n = sizes[i];
        results[i] = Measure(n, repetitions);
        const Result& r = results[i];
        for (const bool cpu : {true, false}) {
            const auto pick = [cpu](const Time& t) { return cpu ? t.cpu : t.wall; };
            std::printf("%8d %5s %10.0f %10.0f %10.0f %10.0f %10.0f %9.3f %9.3f %9.3f %9.3f\n", n,
                        cpu ? "cpu" : "wall", pick(r.step) / n * 1e9, pick(r.checked) / n * 1e9,
                        pick(r.unchecked) / n * 1e9, pick(r.randomOrder) / n * 1e9,
                        pick(r.tick) / n * 1e9, pick(r.step) / pick(r.checked),
                        pick(r.step) / pick(r.unchecked), pick(r.step) / pick(r.randomOrder),
                        pick(r.tick) / pick(r.checked));
        }
        std::fflush(stdout);
    }
    const double ratio = results[0].step.cpu / results[0].checked.cpu;
    const double scaling = results[1].step.cpu / results[0].step.cpu;
    const double tick = results[1].tick.cpu / results[1].checked.cpu;
    std::printf("step/(a) at 10000 files (cpu): %.3f (target <= 1.3: %s)\n", ratio,
                ratio <= 1.3 ? "met" : "NOT met");
    std::printf("tick/(a) at 100000 files (cpu): %.3f (target <= 1.15: %s)\n", tick,
                tick <= 1.15 ? "met" : "NOT met");
    std::printf("step(100000)/step(10000) (cpu): %.2f (target <= 11: %s)\n", scaling,
                scaling <= 11 ? "met" : "NOT met");
    // The system calls alone grow too, once the folder no longer fits the caches.
    std::printf("the same for (a): %.2f, (b): %.2f, (r): %.2f\n",
                results[1].checked.cpu / results[0].checked.cpu,
                results[1].unchecked.cpu / results[0].unchecked.cpu,
                results[1].randomOrder.cpu / results[0].randomOrder.cpu);
    return 0;
}
