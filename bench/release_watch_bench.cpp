// What the watch of a held track costs while the game holds it. A stand-in
// game, a child process, opens 0.mp3 of a folder of 8 tracks as a match
// starts, reads it in small blocks as a player streams it, and closes it
// after some seconds, as the match ends. Meanwhile this process ticks the
// folder through the shuffle session (the step leaves the held track at its
// number and the session watches it) and waits as --wrap waits: poll on the
// release watch's descriptor, with the interval's timeout (longer than the
// match here, so no tick comes between), the session's StepReleased on
// every wake. Beside it, in the same run and for as long:
//   (s) one sleep: the least any wait costs;
//   (p) a look once a second (the held track's stat and a /proc scan), what
//       the watch would cost without close events, for contrast.
// For each: the thread's CPU time, its wake-ups (returns from the wait) and
// its voluntary context switches (/proc/thread-self/status), and the ratios
// to (s). Then the release itself: how soon after the close the watch wakes,
// and the CPU time of its handling (the look that confirms it and the new
// draw). The least of the rounds counts.
// Usage: release_watch_bench [seconds held] [rounds] (default 3 and 3)
#include "bench_timing.h"
#include "platform/file_list.h"
#include "platform/fs.h"
#include "platform/posix/no_replace.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using bench::ThreadCpuSeconds;

constexpr int kTracks = 8;

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void SleepFor(double seconds) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

// This thread's voluntary context switches: each time it blocked.
long VoluntarySwitches() {
    FILE* f = std::fopen("/proc/thread-self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long n = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1)
            break;
    std::fclose(f);
    return n;
}

struct TWait {
    double cpu = 0;     // seconds of the thread's CPU time
    double seconds = 0; // wall
    long wakes = 0;
    long switches = 0;
};

template <typename F> TWait Measure(F&& wait) {
    TWait w;
    const long switches = VoluntarySwitches();
    const double cpu = ThreadCpuSeconds();
    const double start = Now();
    w.wakes = wait();
    w.cpu = ThreadCpuSeconds() - cpu;
    w.seconds = Now() - start;
    w.switches = VoluntarySwitches() - switches;
    return w;
}

// The stand-in game: opens the track, says so ('o'), streams it for the
// given time (a 4 KiB read every 20 ms, as a player decodes ahead), closes
// it and writes the moment it did.
pid_t StartGame(const std::string& track, double seconds, int report) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int fd = open(track.c_str(), O_RDONLY | O_CLOEXEC);
    const char opened = fd >= 0 ? 'o' : 'x';
    if (write(report, &opened, 1) != 1 || fd < 0)
        _exit(1);
    const double end = Now() + seconds;
    char buffer[4096];
    off_t at = 0;
    while (Now() < end) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        at = got > 0 ? at + got : 0;
        SleepFor(0.02);
    }
    close(fd);
    const double closed = Now();
    _exit(write(report, &closed, sizeof closed) == sizeof closed ? 0 : 1);
}

bool ReadAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, p, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool EveryNumberThere(const std::string& folder) {
    for (int j = 0; j < kTracks; ++j) {
        struct stat st {};
        if (stat((folder + "/" + std::to_string(j) + ".mp3").c_str(), &st) != 0)
            return false;
    }
    return true;
}

struct TRound {
    TWait watch;
    double told = 0;     // seconds from the close to the wake that told it
    double handling = 0; // CPU seconds of that wake's StepReleased
    bool ok = false;
};

TRound WatchOneMatch(TShuffleSession& session, const std::string& folder, double held,
                     double interval) {
    TRound round;
    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(1);
    }
    const pid_t game = StartGame(folder + "/0.mp3", held, pipes[1]);
    char opened = 0;
    if (game < 0 || !ReadAll(pipes[0], &opened, 1) || opened != 'o') {
        std::fprintf(stderr, "the stand-in game did not start\n");
        std::exit(1);
    }
    // The folder list, one folder; a call of folder() by StepReleased means
    // that the watch let the folder go: it is stepped again.
    long asked = 0;
    const auto count = [] { return std::size_t{1}; };
    const auto at = [&](std::size_t) {
        ++asked;
        return folder;
    };
    // A tick during the match: 0.mp3 is held and stays, the folder is watched.
    session.Tick(count, at);
    asked = 0;
    const TReleaseWatch& watch = session.ReleaseWatch();
    if (watch.Empty() || watch.Handle() < 0) {
        std::fprintf(stderr, "nothing watched, or no close events here\n");
        std::exit(1);
    }
    // Measured up to the wake that tells the release; its handling (the
    // look that confirms it, the new draw) is not the wait's.
    const double due = Now() + interval;
    const long startSwitches = VoluntarySwitches();
    const double startCpu = ThreadCpuSeconds();
    const double start = Now();
    for (;;) {
        int timeout = static_cast<int>((due - Now()) * 1000);
        if (const std::uint32_t look = watch.PollMilliseconds(); look > 0)
            timeout = std::min(timeout, static_cast<int>(look));
        pollfd wake{static_cast<int>(watch.Handle()), POLLIN, 0};
        if (poll(&wake, 1, std::max(timeout, 0)) < 0 && errno == EINTR)
            continue;
        ++round.watch.wakes;
        const double wokeCpu = ThreadCpuSeconds();
        const double wokeAt = Now();
        round.watch = {wokeCpu - startCpu, wokeAt - start, round.watch.wakes,
                       VoluntarySwitches() - startSwitches};
        const long before = asked;
        session.StepReleased(count, at);
        round.handling = ThreadCpuSeconds() - wokeCpu;
        round.told = wokeAt;
        if (asked != before || Now() >= due)
            break;
    }
    double closed = 0;
    round.ok = ReadAll(pipes[0], &closed, sizeof closed) && asked > 0 && EveryNumberThere(folder);
    round.told -= closed;
    int status = 0;
    waitpid(game, &status, 0);
    close(pipes[0]);
    close(pipes[1]);
    return round;
}

// What the watch would cost if it looked once a second instead of waiting
// for the close: the held track's stat and a scan of who holds what.
long LookOnceASecond(const std::string& track, double seconds) {
    const double end = Now() + seconds;
    long wakes = 0;
    for (;;) {
        const double left = end - Now();
        if (left <= 0)
            return wakes;
        SleepFor(std::min(left, 1.0));
        ++wakes;
        struct stat st {};
        if (stat(track.c_str(), &st) == 0 && TOpenFileSet::Scan().Contains(st.st_dev, st.st_ino))
            std::fprintf(stderr, "the track is still held\n");
    }
}

void Print(const char* what, const TWait& w, const TWait& sleep) {
    std::printf("%-34s %10.1f %10.2f %7ld %9ld %9.2f %9.2f\n", what, w.cpu * 1e6,
                w.cpu * 1e6 / w.seconds, w.wakes, w.switches, w.cpu / sleep.cpu,
                static_cast<double>(w.switches) /
                    static_cast<double>(std::max(sleep.switches, 1L)));
}
} // namespace

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    SeedRandom(12345);
    const double held = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 3.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string folder = bench::TempFolder("/dev/shm");
    const std::string state = bench::TempFolder("/tmp");
    std::string track(64 * 1024, 'x');
    for (int k = 0; k < kTracks; ++k) {
        const std::string path = folder + "/Track " + std::to_string(k) + ".mp3";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, track.data(), track.size()) != static_cast<ssize_t>(track.size())) {
            std::perror(path.c_str());
            return 1;
        }
        close(fd);
    }
    TFileListBox listing;
    TFormerNames names(state + "/vintorel");
    TShuffleSession session(listing, names);
    // The press: the folder drawn before the first match.
    session.Tick([] { return std::size_t{1}; }, [&](std::size_t) { return folder; });

    TRound best;
    TWait sleep, look;
    bool first = true, ok = true;
    long mostWakes = 0;
    for (int r = 0; r < rounds; ++r) {
        const TRound round = WatchOneMatch(session, folder, held, held * 10 + 10);
        ok = ok && round.ok;
        mostWakes = std::max(mostWakes, round.watch.wakes);
        const TWait s = Measure([&] {
            SleepFor(round.watch.seconds);
            return 1L;
        });
        const TWait p = Measure([&] { return LookOnceASecond(folder + "/0.mp3", held); });
        if (first || round.watch.cpu < best.watch.cpu)
            best = round;
        if (first || s.cpu < sleep.cpu)
            sleep = s;
        if (first || p.cpu < look.cpu)
            look = p;
        first = false;
    }
    session.StopWatching();

    std::printf("a track held %.1f s by another process, least of %d rounds\n", held, rounds);
    std::printf("%-34s %10s %10s %7s %9s %9s %9s\n", "", "cpu us", "cpu us/s", "wakes", "switches",
                "cpu/(s)", "sw/(s)");
    Print("(w) the watch, the track held", best.watch, sleep);
    Print("(s) asleep as long", sleep, sleep);
    Print("(p) a look once a second", look, sleep);
    // The one wake (w) needs is the release's own.
    std::printf("wake-ups of (w) between events: %ld (target 0: %s)\n", mostWakes - 1,
                mostWakes == 1 ? "met" : "NOT met");
    std::printf("the release: the watch woke %.2f ms after the close; its handling (the look "
                "that confirms it, the new draw) took %.0f us of CPU\n",
                best.told * 1e3, best.handling * 1e6);
    if (!ok)
        std::printf("NOT every round ended with the folder drawn anew and every number a track\n");

    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::remove_all(state, ec);
    return ok ? 0 : 1;
}
