// The cost of the record of former names: a folder step on 20,000 files with
// the record, once the record knows them all, beside the same step without
// it, in the same run and on the same folder. Also the one-off cost of the
// first step, which writes the whole record and flushes it.
//
// The music folder lies in /dev/shm, where renames cost least, so the
// record's share is as large as it can be; the journal lies in a folder
// under /tmp, on disk, as the user's state folder would.
// Prints the time per file and the ratio with / without (target <= 1.1).
// Times are the thread's CPU time (user and system) and wall-clock time;
// the fastest of the repetitions counts.
// Usage: former_names_bench [repetitions] (default 7)
#include "bench_timing.h"
#include "platform/file_list.h"
#include "platform/fs.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/test_seams.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

using bench::Best;
using bench::Seconds;
using bench::ThreadCpuSeconds;
using bench::Time;

} // namespace

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    SeedRandom(12345);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    constexpr int n = 20000;
    const std::string folder = bench::TempFolder("/dev/shm");
    const std::string state = bench::TempFolder("/tmp");
    for (int k = 0; k < n; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "/Stage track %06d.mp3", k);
        const std::string path = folder + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, "ID3", 3) != 3) {
            std::perror(path.c_str());
            return 1;
        }
        close(fd);
    }

    TFileListBox box;
    TFormerNames names(state + "/vintorel");
    const Time first = Seconds([&] { ShuffleFolder(box, folder, names); });
    // Warm: one step of each before measuring.
    ShuffleFolderForTests(box, folder);
    ShuffleFolder(box, folder, names);

    const auto [w, wo] = bench::BestInTurn(
        repetitions, [&] { ShuffleFolder(box, folder, names); },
        [&] { ShuffleFolderForTests(box, folder); });

    std::printf("%d files, best of %d\n", n, repetitions);
    std::printf("%-34s %10s %10s\n", "", "cpu ns/file", "wall ns/file");
    std::printf("%-34s %10.0f %10.0f\n", "step without the record", wo.cpu / n * 1e9,
                wo.wall / n * 1e9);
    std::printf("%-34s %10.0f %10.0f\n", "step with the record", w.cpu / n * 1e9, w.wall / n * 1e9);
    std::printf("%-34s %10.0f %10.0f\n", "first step, writing the record", first.cpu / n * 1e9,
                first.wall / n * 1e9);
    const double ratio = w.cpu / wo.cpu;
    std::printf("with/without (cpu): %.3f (target <= 1.1: %s); wall: %.3f\n", ratio,
                ratio <= 1.1 ? "met" : "NOT met", w.wall / wo.wall);

    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::remove_all(state, ec);
    return 0;
}
