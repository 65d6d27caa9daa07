// The cost of giving 20,000 files their former names back when those names
// are numbers (a folder that held 0.mp3 ... 19999.mp3 before its first
// shuffle: the names wait for each other in chains and rings) beside the
// same restore of ordinary names, which wait for nothing.
//
// The folders lie in /dev/shm, where renames cost least, so the order of the
// renames weighs as much as it can; the record lies in a folder under /tmp.
// Prints the time per file of each and the ratio numbers / ordinary
// (target <= 3). Times are the thread's CPU time and wall-clock time; the
// fastest of the repetitions counts.
// Usage: restore_names_bench [repetitions] (default 3)
#include "bench_timing.h"
#include "platform/file_list.h"
#include "platform/fs.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/restore_names.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
using bench::Best;
using bench::Seconds;
using bench::Time;

constexpr int kFiles = 20000;

void MakeFiles(const std::string& folder, const char* pattern) {
    for (int k = 0; k < kFiles; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, k);
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, "ID3", 3) != 3) {
            std::perror(path.c_str());
            std::exit(1);
        }
        close(fd);
    }
}

// Shuffles the folder, then times its restore.
Time ShuffleAndRestore(const std::string& folder, TFormerNames& names) {
    TFileListBox box;
    ShuffleFolder(box, folder, names);
    TRestoreReport report;
    const Time t = Seconds([&] { report = RestoreFormerNames(folder, names); });
    // A file the shuffle left under its own number stays as it is.
    if (!report.Ok() || report.Count(TRestoreOutcome::Restored) < kFiles - 100) {
        std::fprintf(stderr, "%s: the restore failed (%d restored)\n", folder.c_str(),
                     report.Count(TRestoreOutcome::Restored));
        std::exit(1);
    }
    return t;
}
} // namespace

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    SeedRandom(12345);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string numbers = bench::TempFolder("/dev/shm");
    const std::string ordinary = bench::TempFolder("/dev/shm");
    const std::string state = bench::TempFolder("/tmp");
    MakeFiles(numbers, "%d.mp3");
    MakeFiles(ordinary, "Stage track %06d.mp3");

    TFormerNames names(state + "/vintorel");
    std::vector<Time> numbered, plain;
    for (int r = 0; r < repetitions; ++r) {
        numbered.push_back(ShuffleAndRestore(numbers, names));
        plain.push_back(ShuffleAndRestore(ordinary, names));
    }
    const Time num = Best(numbered), ord = Best(plain);

    std::printf("%d files, best of %d\n", kFiles, repetitions);
    std::printf("%-34s %10s %10s\n", "", "cpu ns/file", "wall ns/file");
    std::printf("%-34s %10.0f %10.0f\n", "restore of ordinary names", ord.cpu / kFiles * 1e9,
                ord.wall / kFiles * 1e9);
    std::printf("%-34s %10.0f %10.0f\n", "restore of numbers", num.cpu / kFiles * 1e9,
                num.wall / kFiles * 1e9);
    const double ratio = num.wall / ord.wall;
    std::printf("numbers/ordinary (wall): %.3f (target <= 3: %s); cpu: %.3f\n", ratio,
                ratio <= 3 ? "met" : "NOT met", num.cpu / ord.cpu);

    std::error_code ec;
    std::filesystem::remove_all(numbers, ec);
    std::filesystem::remove_all(ordinary, ec);
    std::filesystem::remove_all(state, ec);
    return 0;
}
