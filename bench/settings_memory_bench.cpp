// Peak memory of the real program starting with a "Setting.dat" at its caps
// (bytes and lines), against the same program starting with an ordinary
// one, in the same run. What a settings file costs follows its lines: every
// line past the second becomes a folder entry of the window. So the worst
// files have the most lines allowed (empty, one character, a short path),
// then the most bytes allowed (long paths, very long lines); a file one line
// or one byte over a cap is refused with the usual error box. Target: under
// 1 GiB at the caps.//
// The program runs on the offscreen platform; it has loaded its settings
// once it idles (its CPU time stands still), and its peak is VmHWM then.
// Usage: settings_memory_bench [runs] (default 3; the median is printed)
#include "settings/string_list.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Field of /proc/PID/status, in kB.
long StatusKb(pid_t pid, const char* field) {
    std::istringstream in(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// User and system time in clock ticks.
long CpuTicks(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return utime + stime;
}

pid_t Start(const std::string& cwd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = VINTOREL_BINARY;
    char* argv[] = {binary.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(rc));
    return pid;
}

struct TPeak {
    long kb = -1;
    double seconds = 0;
};

// Starts the program in cwd, waits until its CPU time has stood still for
// a second (bounded), and takes its peak.
TPeak PeakAfterLoad(const std::string& cwd) {
    const auto start = Clock::now();
    const pid_t pid = Start(cwd);
    long last = -1;
    auto still = Clock::now();
    TPeak peak;
    while (Clock::now() - start < 300s) {
        std::this_thread::sleep_for(100ms);
        const long ticks = CpuTicks(pid);
        if (ticks < 0)
            break; // gone
        if (ticks != last) {
            last = ticks;
            still = Clock::now();
        } else if (Clock::now() - still >= 1s) {
            peak.kb = StatusKb(pid, "VmHWM:");
            peak.seconds = std::chrono::duration<double>(still - start).count();
            break;
        }
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return peak;
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const std::string kHeader = "c:\\mugen\\mugen.exe\r\n90\r\n"; // two lines

// The two setting lines, then count lines of the given form.
std::string FileOfLines(std::int64_t count, const std::string& line) {
    std::string bytes = kHeader;
    bytes.reserve(kHeader.size() + static_cast<std::size_t>(count) * line.size());
    for (std::int64_t i = 0; i < count; ++i)
        bytes += line;
    return bytes;
}

// The two setting lines, then lines of the given form up to exactly size
// bytes; the last one cut to fit.
std::string FileOfSize(std::int64_t size, const std::string& line) {
    const auto room = static_cast<std::int64_t>(static_cast<std::size_t>(size) - kHeader.size());
    std::string bytes = FileOfLines(room / static_cast<std::int64_t>(line.size()), line);
    bytes.append(static_cast<std::size_t>(size) - bytes.size(), 'x');
    return bytes;
}

TPeak Median(std::vector<TPeak> runs) {
    std::sort(runs.begin(), runs.end(), [](const TPeak& a, const TPeak& b) { return a.kb < b.kb; });
    return runs[runs.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char tmpl[] = "/tmp/vintorel-memory-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    const std::string file = dir + "/Setting.dat";
    const std::int64_t cap = TStringList::MaxFileSize;
    const std::int64_t maxLines = TStringList::MaxLines;
    const std::string folder100 = "/home/player/music/" + std::string(80, 'm') + "\n";

    const struct {
        const char* label;
        std::string bytes;
        std::int64_t lines;
    } cases[] = {
        {"an ordinary file (20 folders)", FileOfLines(20, "/home/player/music/stage-00000\r\n"),
         22},
        {"most lines, all line breaks", FileOfLines(maxLines - 2, "\n"), maxLines},
        {"most lines, one character each", FileOfLines(maxLines - 2, "a\n"), maxLines},
        {"most lines, 15 characters each", FileOfLines(maxLines - 2, "/music/stage-0\n"), maxLines},
        {"most bytes, 100-character folders", FileOfSize(cap, folder100), 2 + (cap - 24) / 100},
        {"most bytes, 40,000-character lines", FileOfSize(cap, std::string(39999, 'l') + "\n"),
         2 + (cap - 24) / 40000},
        {"a line too many (refused)", FileOfLines(maxLines - 1, "\n"), 0},
        {"a byte too many (refused)", FileOfSize(cap + 1, folder100), 0},
    };
    std::printf("caps: %lld bytes (%.1f MiB), %lld lines; median of %d runs\n",
                static_cast<long long>(cap), static_cast<double>(cap) / (1 << 20),
                static_cast<long long>(maxLines), runs);
    long baseline = -1;
    long worst = 0;
    double perLine = 0;
    for (const auto& c : cases) {
        Write(file, c.bytes);
        std::vector<TPeak> peaks;
        for (int r = 0; r < runs; ++r)
            peaks.push_back(PeakAfterLoad(dir));
        const TPeak peak = Median(peaks);
        if (peak.kb < 0) {
            std::printf("%-38s  no measurement (the program did not settle)\n", c.label);
            continue;
        }
        if (baseline < 0)
            baseline = peak.kb;
        worst = std::max(worst, peak.kb);
        if (c.lines >= maxLines)
            perLine = std::max(perLine, 1024.0 * static_cast<double>(peak.kb - baseline) /
                                            static_cast<double>(c.lines));
        std::printf("%-38s  peak %7.1f MiB  ratio %5.2f  (loaded in %.1f s)\n", c.label,
                    static_cast<double>(peak.kb) / 1024, static_cast<double>(peak.kb) / baseline,
                    peak.seconds);
    }
    std::printf("worst peak at the cap: %.1f MiB (target under 1024 MiB: %s)\n",
                static_cast<double>(worst) / 1024, worst < 1024 * 1024 ? "met" : "MISSED");
    std::printf("about %.0f bytes per line; the former cap of 64 MiB and no line limit would "
                "have allowed about %.1f GiB\n",
                perLine, perLine * static_cast<double>(std::int64_t{64} << 20) / (1 << 30));
    unlink(file.c_str());
    rmdir(dir.c_str());
    return worst < 1024 * 1024 ? 0 : 1;
}
