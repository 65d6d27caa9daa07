// The stage check of a game of 500 stages (each naming a track of a listed
// folder of 50, a folder of its own, or nothing) beside reading the same
// files' bytes alone, with plain open and read: what the check costs on top
// of the disk. Prints the time of each and the ratio check / bytes; the
// check's own target is 50 ms or less. The fastest of the repetitions
// counts; the files lie in /dev/shm, warm in the page cache after the first
// round, so the ratio weighs the reading and the lookups.
// Usage: stage_check_bench [repetitions] (default 5)
#include "bench_timing.h"
#include "commands/stage_check.h"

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

constexpr int kStages = 500;
constexpr int kTracks = 50;

void Write(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(fd);
}

std::size_t ReadBytes(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[65536];
    std::size_t total = 0;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        total += static_cast<std::size_t>(n);
    close(fd);
    return total;
}

// A stage as shipped ones are: backgrounds first, its music last.
std::string Stage(int k) {
    std::string bytes = "[Info]\r\nname = \"Stage " + std::to_string(k) + "\"\r\n";
    for (int bg = 0; bg < 40; ++bg)
        bytes += "[BG " + std::to_string(bg) + "]\r\ntype = normal\r\nspriteno = 0, " +
                 std::to_string(bg) + "\r\nstart = 0, 0 ; where it stands\r\ndelta = 1, 1\r\n";
    bytes += "[Music]\r\n";
    if (k % 3 == 0)
        bytes += "bgmusic = Sound\\" + std::to_string(k % kTracks) + ".MP3\r\n";
    else if (k % 3 == 1)
        bytes += "bgmusic = stages/Stage" + std::to_string(k) + "/theme.mp3\r\n";
    else
        bytes += ";bgmusic = <your music here>\r\n";
    return bytes + "bgmvolume = 100\r\n";
}
} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string root = bench::TempFolder("/dev/shm");
    for (const char* folder : {"/data", "/Stages", "/sound"})
        std::filesystem::create_directories(root + folder);
    Write(root + "/mugen.exe", "MZ");
    Write(root + "/data/mugen.cfg", "[Options]\r\nmotif = data/system.def\r\n[Sound]\r\nSound = "
                                    "1\r\n[Music]\r\nplugin = mpg123, plugins/mpg123.dll\r\n");
    Write(root + "/data/system.def", "[Files]\r\nselect = select.def\r\n");
    std::vector<std::string> files = {root + "/data/mugen.cfg", root + "/data/system.def",
                                      root + "/data/select.def"};
    std::string select = "[Characters]\r\n";
    for (int k = 0; k < kStages; ++k) {
        const std::string name = "Stage" + std::to_string(k);
        std::filesystem::create_directories(root + "/Stages/" + name);
        Write(root + "/Stages/" + name + "/theme.mp3", "ID3");
        Write(root + "/Stages/" + name + ".def", Stage(k));
        files.push_back(root + "/Stages/" + name + ".def");
        select += "kfm, stages/" + name + ".def, order=1\r\n";
    }
    Write(root + "/data/select.def", select);
    for (int k = 0; k < kTracks; ++k)
        Write(root + "/sound/track " + std::to_string(k) + ".mp3", "ID3");

    std::vector<Time> checks, reads;
    std::size_t rows = 0, bytes = 0;
    for (int r = 0; r < repetitions; ++r) {
        reads.push_back(Seconds([&] {
            bytes = 0;
            for (const std::string& file : files)
                bytes += ReadBytes(file);
        }));
        checks.push_back(Seconds(
            [&] { rows = CheckStages(root + "/mugen.exe", {root + "/sound"}).Rows.size(); }));
    }
    std::filesystem::remove_all(root);
    if (rows != kStages) {
        std::fprintf(stderr, "the check gave %zu rows, not %d\n", rows, kStages);
        return 1;
    }
    const Time check = Best(checks), read = Best(reads);
    std::printf("%d stages, %zu bytes in %zu files\n", kStages, bytes, files.size());
    std::printf("  reading the bytes: %7.2f ms wall, %7.2f ms CPU\n", read.wall * 1e3,
                read.cpu * 1e3);
    std::printf("  the stage check:   %7.2f ms wall, %7.2f ms CPU (target <= 50 ms)\n",
                check.wall * 1e3, check.cpu * 1e3);
    std::printf("  ratio check / bytes: %.1f (wall), %.1f (CPU)\n", check.wall / read.wall,
                check.cpu / read.cpu);
    return 0;
}
