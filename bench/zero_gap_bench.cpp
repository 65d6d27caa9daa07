// How long 0.mp3 is missing while a folder of 3,000 numbered files is
// stepped, as a stage loading in that moment would find it. Another thread
// looks for 0.mp3 again and again (the time between looks is printed, "look
// us") and keeps the longest time it was away during each step. The step is
// the tick's (ShuffleFolder with the record of former names), with pass 1 in
// the drawn order (before) and with the numbered files last (after), in
// turn. Both are printed against the time of one listing of the folder,
// measured in the same run: the target for the new order is at most one
// listing, since pass 2 can give 0.mp3 back only after the folder was listed
// again.
// One source for both systems: on Linux in /dev/shm, on Windows (under Wine)
// in the temporary folder, unless a folder is given.
// Usage: zero_gap_bench [files] [steps] [folder]   (default 3000 and 10)
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/fs.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/test_seams.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// Looks for a file while it lives; Longest() is the longest time it was
// found missing, from the first look that missed it to the first that found
// it again.
class TAbsenceWatch {
  public:
    explicit TAbsenceWatch(fs::path file) : file_(std::move(file)), thread_([this] { Run(); }) {}
    ~TAbsenceWatch() { Stop(); }
    TAbsenceWatch(const TAbsenceWatch&) = delete;
    TAbsenceWatch& operator=(const TAbsenceWatch&) = delete;

    void Stop() {
        if (!thread_.joinable())
            return;
        stop_ = true;
        thread_.join();
    }
    double Longest() const { return longest_; }
    long Looks() const { return looks_; }

  private:
    void Run() {
        bool missing = false;
        Clock::time_point since;
        while (!stop_) {
            std::error_code ec;
            const bool there = fs::exists(file_, ec);
            const Clock::time_point now = Clock::now();
            ++looks_;
            if (!there && !missing) {
                missing = true;
                since = now;
            } else if (there && missing) {
                missing = false;
                longest_ = std::max(longest_, Seconds(now - since));
            }
            // A short pause: looks back to back would hold up the step's
            // renames on the folder's lock and lengthen what they measure.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        if (missing)
            longest_ = std::max(longest_, Seconds(Clock::now() - since));
    }

    fs::path file_;
    std::atomic<bool> stop_{false};
    double longest_ = 0;
    long looks_ = 0;
    std::thread thread_;
};

fs::path DefaultBase() {
#ifndef _WIN32
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec))
        return "/dev/shm";
#endif
    return fs::temp_directory_path();
}

// One listing of the folder as a step makes it, opening the folder included.
double ListingSeconds(const std::string& folder) {
    TFileListBox box;
    const Clock::time_point start = Clock::now();
    box.ApplyFilePath(folder);
    box.Update();
    return Seconds(Clock::now() - start);
}

struct TOrderRun {
    const char* label;
    TFirstPassOrder order;
    std::vector<double> gaps, steps;
    long looks = 0;
};
} // namespace

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 3000;
    const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const fs::path base = argc > 3 ? fs::path(argv[3]) : DefaultBase();
    SeedRandom(2027);

    fs::path root;
    for (int attempt = 0; root.empty() && attempt < 1000; ++attempt) {
        const fs::path candidate =
            base / ("vintorel-gap-" + std::to_string(std::random_device{}() % 1000000));
        std::error_code ec;
        if (fs::create_directory(candidate, ec))
            root = candidate;
    }
    if (root.empty()) {
        std::printf("can't make a folder in %s\n", base.string().c_str());
        return 1;
    }
    const fs::path music = root / "music";
    fs::create_directory(music);
    for (int k = 0; k < n; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "track%06d.mp3", k);
        std::ofstream(music / name, std::ios::binary) << "ID3";
    }
    const std::string folder = music.string();
    std::printf("%d files in %s\n", n, folder.c_str());

    int status = 0;
    try {
        TFileListBox box;
        TFormerNames record((root / "state").string());
        // The first step records every name and numbers the folder.
        ShuffleFolder(box, folder, record);
        std::vector<double> listings;
        for (int k = 0; k < 2 * steps + 1; ++k)
            listings.push_back(ListingSeconds(folder));

        TOrderRun runs[] = {{"drawn order (before)", TFirstPassOrder::Drawn, {}, {}},
                            {"numbers last (after)", TFirstPassOrder::NumbersLast, {}, {}}};
        for (int s = 0; s < steps; ++s)
            for (int i = 0; i < 2; ++i) {
                TOrderRun& run = runs[(s + i) % 2];
                TAbsenceWatch watch(music / "0.mp3");
                const Clock::time_point start = Clock::now();
                ShuffleFolderForTests(box, folder, record, {}, nullptr, run.order);
                run.steps.push_back(Seconds(Clock::now() - start));
                // A missing 0.mp3 after the step is a fault, not a gap.
                std::error_code ec;
                if (!fs::exists(music / "0.mp3", ec))
                    status = 1;
                watch.Stop();
                run.gaps.push_back(watch.Longest());
                run.looks += watch.Looks();
                listings.push_back(ListingSeconds(folder));
            }
        const double listing = Median(listings);
        std::printf("one listing of the folder (median of %zu): %.3f ms\n", listings.size(),
                    listing * 1e3);
        std::printf("%-22s %10s %10s %10s %12s %12s %10s\n", "pass 1", "step ms", "gap max",
                    "gap median", "max/listing", "med/listing", "look us");
        for (const TOrderRun& run : runs) {
            const double longest = *std::max_element(run.gaps.begin(), run.gaps.end());
            double stepTotal = 0;
            for (const double t : run.steps)
                stepTotal += t;
            std::printf("%-22s %10.2f %9.3fms %9.3fms %12.2f %12.2f %10.1f\n", run.label,
                        Median(run.steps) * 1e3, longest * 1e3, Median(run.gaps) * 1e3,
                        longest / listing, Median(run.gaps) / listing,
                        run.looks ? stepTotal / static_cast<double>(run.looks) * 1e6 : 0.0);
        }
        const double before = *std::max_element(runs[0].gaps.begin(), runs[0].gaps.end());
        const double after = *std::max_element(runs[1].gaps.begin(), runs[1].gaps.end());
        std::printf("longest gap after/before: %.3f; after, in listings: %.2f (target <= 1: %s)\n",
                    after / before, after / listing, after <= listing ? "met" : "NOT met");
        if (status)
            std::printf("a step left no 0.mp3\n");
    } catch (...) {
        std::printf("the step failed: %s\n", CurrentErrorMessage().c_str());
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
