// The record of former names on each kind of file system: a folder step on
// 2,000 files with the record beside the same step without it, in the same
// run and on the same folder, on ext4 (the state folder's disk, /var/tmp),
// on tmpfs (/dev/shm) and on a FUSE passthrough without use_ino
// (tests/support/fuse_passthrough.py: inode numbers that don't survive a rename, as
// sshfs's don't). And the record's size after 10 and after 100 ticks of 200
// tracks there: it must grow with the tracks, not with the ticks.
// Prints each place's ratio with / without (targets: <= 1.05 on ext4 and
// tmpfs, <= 1.2 on the passthrough) and the sizes' ratio (target <= 1.5).
// Wall-clock time: on a FUSE mount most of a step's time is the file
// system's process, which the thread's CPU time doesn't see. The fastest
// of the repetitions counts. The passthrough needs /dev/fuse, root and
// python3-fusepy; it is left out, and said so, where they can't be had.
// Usage: record_places_bench [repetitions] (default 5)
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
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using bench::Best;
using bench::Seconds;
using bench::Time;

dev_t DeviceOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The passthrough mounted over a folder of its own for the run.
class Passthrough {
  public:
    Passthrough() : source_(bench::TempFolder("/dev/shm")), point_(bench::TempFolder("/tmp")) {
        const std::string command = "setsid /usr/bin/python3 " + Quoted(VINTOREL_FUSE_PASSTHROUGH) +
                                    " " + Quoted(source_) + " " + Quoted(point_) +
                                    " >/dev/null 2>&1 &";
        if (access("/dev/fuse", R_OK | W_OK) != 0 || std::system(command.c_str()) != 0)
            return;
        const dev_t below = DeviceOf(source_);
        for (int i = 0; i < 200 && !mounted_; ++i) {
            mounted_ = DeviceOf(point_) != below && DeviceOf(point_) != DeviceOf("/tmp");
            if (!mounted_)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Passthrough() {
        if (mounted_)
            (void)!std::system(
                ("umount " + Quoted(point_) + " || umount -l " + Quoted(point_)).c_str());
        std::error_code ec;
        std::filesystem::remove(point_, ec);
        std::filesystem::remove_all(source_, ec);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return point_; }

  private:
    std::string source_, point_;
    bool mounted_ = false;
};

void WriteFile(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(fd);
}

void MakeTracks(const std::string& folder, int n) {
    for (int k = 0; k < n; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "/Stage track %06d.mp3", k);
        // Sizes of their own, as tracks have.
        WriteFile(folder + name, std::string(static_cast<std::size_t>(16 + k % 997), 'x'));
    }
}

std::uintmax_t FolderBytes(const std::string& folder) {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        bytes += e.is_regular_file(ec) ? e.file_size(ec) : 0;
    return bytes;
}

struct Place {
    const char* label;
    std::string base; // where its music folder goes
    double target;
};

// A step with the record and one without it, alternately, on one folder.
void StepRatio(const Place& place, int repetitions) {
    constexpr int n = 2000;
    const std::string folder = bench::TempFolder(place.base.c_str());
    const std::string state = bench::TempFolder("/var/tmp");
    MakeTracks(folder, n);
    TFileListBox box;
    TFormerNames names(state + "/vintorel");
    // The first step writes the whole record; one of each warms up.
    ShuffleFolder(box, folder, names);
    ShuffleFolderForTests(box, folder);
    ShuffleFolder(box, folder, names);
    const auto [w, wo] = bench::BestInTurn(
        repetitions, [&] { ShuffleFolder(box, folder, names); },
        [&] { ShuffleFolderForTests(box, folder); });
    const double ratio = w.wall / wo.wall;
    std::printf("%-44s %8.0f %8.0f   %.3f (target <= %.2f: %s)\n", place.label, wo.wall / n * 1e9,
                w.wall / n * 1e9, ratio, place.target, ratio <= place.target ? "met" : "NOT met");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::remove_all(state, ec);
}

// The record's bytes after 10 and after 100 ticks of 200 tracks.
void RecordGrowth(const Place& place) {
    const std::string folder = bench::TempFolder(place.base.c_str());
    const std::string state = bench::TempFolder("/var/tmp");
    MakeTracks(folder, 200);
    TFileListBox box;
    TFormerNames names(state + "/vintorel");
    std::uintmax_t at10 = 0;
    for (int tick = 1; tick <= 100; ++tick) {
        ShuffleFolder(box, folder, names);
        if (tick == 10)
            at10 = FolderBytes(state + "/vintorel");
    }
    const std::uintmax_t at100 = FolderBytes(state + "/vintorel");
    const double ratio = static_cast<double>(at100) / static_cast<double>(at10);
    std::printf("%-44s %8.1f %8.1f   %.3f (target <= 1.50: %s)\n", place.label,
                static_cast<double>(at10) / 1024, static_cast<double>(at100) / 1024, ratio,
                ratio <= 1.5 ? "met" : "NOT met");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::remove_all(state, ec);
}
} // namespace

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    SeedRandom(12345);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<Place> places{{"ext4 (or what /var/tmp is)", "/var/tmp", 1.05},
                              {"tmpfs (/dev/shm)", "/dev/shm", 1.05}};
    std::optional<Passthrough> fuse;
    fuse.emplace();
    if (fuse->Mounted())
        places.push_back({"FUSE passthrough without use_ino", fuse->Path(), 1.2});
    else
        std::printf("left out: the FUSE passthrough can't be mounted here (needs /dev/fuse, "
                    "root and python3-fusepy)\n");

    std::printf("a step on 2,000 files, best of %d  wall ns/file: without   with   with/without\n",
                repetitions);
    for (const Place& place : places)
        StepRatio(place, repetitions);
    std::printf("the record of 200 tracks                     KiB after 10   100   100/10\n");
    for (const Place& place : places)
        RecordGrowth(place);
    return 0;
}
