// The real program on an X server, beside startup_baseline (the least a Qt
// Widgets program does to show a window of the same size) under the same
// conditions, in the same run:
//   start-up     from the spawn to the map of the first window, median of
//                the runs of each, alternated; ratio (target <= 1.5); and
//                the same against the baseline showing one line of text,
//                which brings in the font database as any text does
//   idle         wake-ups (voluntary and involuntary context switches of
//                every thread) and CPU time over some seconds with the window
//                shown, against the baseline
//   game running the same between shuffle ticks (interval 1 s, a game that
//                sleeps), against the wake-ups the timer's ticks account for
//                (target: none but the timer's)
//   peak memory  VmHWM with a "Setting.dat" listing 1,000 folders, against
//                the program with none, and against the baseline
// Needs an X server: `make bench` runs it under xvfb-run.
// Usage: desktop_bench [runs] [seconds]   (default 10 and 10)
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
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

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string MakeTempDir() {
    char tmpl[] = "/tmp/vintorel-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void RemoveTree(const std::string& path) {
    const std::string command = "rm -rf '" + path + "'";
    (void)!std::system(command.c_str());
}

// Starts a program in its own process group, in cwd, on the xcb platform,
// its output thrown away.
pid_t Spawn(const std::vector<std::string>& args, const std::string& cwd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argv;
    for (auto& a : argsCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    return pid;
}

void StopGroup(pid_t pid) {
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

int RunAndWait(const std::vector<std::string>& args) {
    const pid_t pid = Spawn(args, "");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Watches the root window for top-level windows being mapped.
class TXWatch {
  public:
    TXWatch() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_))
            throw std::runtime_error("no X server (run under xvfb-run)");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        pidAtom_ = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        xcb_flush(c_);
    }
    ~TXWatch() { xcb_disconnect(c_); }

    // The window of pid that is mapped next, or 0 when none comes in time.
    xcb_window_t WaitForMap(pid_t pid, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                xcb_window_t window = 0;
                if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY)
                    window = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
                std::free(e);
                if (window && PidOf(window) == pid)
                    return window;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return 0;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        }
    }

  private:
    pid_t PidOf(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = static_cast<pid_t>(*static_cast<std::uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t pidAtom_;
};

struct TThreadUse {
    long long wakeups = 0; // context switches, voluntary and not
    long long cpuNs = 0;
};
std::map<std::string, TThreadUse> Use(pid_t pid);
TThreadUse Total(const std::map<std::string, TThreadUse>& use);

// A program started and shown; ended (with its process group) when dropped.
struct TShown {
    pid_t pid = -1;
    xcb_window_t window = 0;
    double seconds = 0;    // from the spawn to the map
    double cpuSeconds = 0; // CPU time of all its threads until then
    ~TShown() {
        if (pid > 0)
            StopGroup(pid);
    }
};

void Show(TXWatch& x, const std::vector<std::string>& args, const std::string& cwd, TShown& shown) {
    const auto start = Clock::now();
    shown.pid = Spawn(args, cwd);
    shown.window = x.WaitForMap(shown.pid, 60s);
    shown.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    shown.cpuSeconds = static_cast<double>(Total(Use(shown.pid)).cpuNs) / 1e9;
    if (!shown.window)
        throw std::runtime_error(args[0] + " showed no window");
}

// Per thread name, the wake-ups and CPU time so far, summed over threads of
// the same name.
std::map<std::string, TThreadUse> Use(pid_t pid) {
    std::map<std::string, TThreadUse> use;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(task.c_str());
    if (!dir)
        return use;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string t = task + "/" + e->d_name;
        std::string comm = ReadText(t + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        TThreadUse& u = use[comm];
        std::istringstream status(ReadText(t + "/status"));
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                u.wakeups += std::atoll(line.substr(line.find(':') + 1).c_str());
        u.cpuNs += std::atoll(ReadText(t + "/schedstat").c_str());
    }
    closedir(dir);
    return use;
}

TThreadUse Total(const std::map<std::string, TThreadUse>& use) {
    TThreadUse total;
    for (const auto& [name, u] : use) {
        total.wakeups += u.wakeups;
        total.cpuNs += u.cpuNs;
    }
    return total;
}

// Wake-ups and CPU over the given time, with the threads that had them.
TThreadUse Measure(pid_t pid, std::chrono::seconds span, std::string& threads) {
    const auto before = Use(pid);
    std::this_thread::sleep_for(span);
    const auto after = Use(pid);
    threads.clear();
    for (const auto& [name, u] : after) {
        const auto it = before.find(name);
        const long long w = u.wakeups - (it == before.end() ? 0 : it->second.wakeups);
        if (w > 0)
            threads += " " + name + ":" + std::to_string(w);
    }
    TThreadUse d;
    d.wakeups = Total(after).wakeups - Total(before).wakeups;
    d.cpuNs = Total(after).cpuNs - Total(before).cpuNs;
    return d;
}

long PeakKb(pid_t pid) {
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.substr(6).c_str());
    return -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string Settings(const std::string& game, const std::string& interval,
                     const std::vector<std::string>& folders) {
    std::string text = "\xEF\xBB\xBF" + game + "\r\n" + interval + "\r\n";
    for (const auto& f : folders)
        text += f + "\r\n";
    return text;
}

bool WaitUntil(const std::function<bool()>& cond, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!cond()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const auto span = std::chrono::seconds(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
    const std::string app = VINTOREL_BINARY;
    const std::string baseline = STARTUP_BASELINE;
    TXWatch x;

    const std::string plain = MakeTempDir();
    WriteText(plain + "/Setting.dat", Settings("/usr/games/none", "90", {}));
    const std::string many = MakeTempDir();
    std::vector<std::string> folders;
    for (int k = 0; k < 1000; ++k)
        folders.push_back("/home/player/Music/MUGEN stages/Stage " + std::to_string(k) + "/bgm");
    WriteText(many + "/Setting.dat", Settings("/usr/games/none", "90", folders));

    // Start-up, after one unmeasured start of each (disk cache, fontconfig).
    // Wall-clock time from the spawn, and CPU time of the process, until its
    // window is mapped; the CPU time moves less with other load.
    const auto startTime = [&](const std::vector<std::string>& args, std::vector<double>& wall,
                               std::vector<double>& cpu, bool keep) {
        TShown shown;
        Show(x, args, plain, shown);
        if (keep) {
            wall.push_back(shown.seconds);
            cpu.push_back(shown.cpuSeconds);
        }
    };
    std::vector<double> appWall, appCpu, baseWall, baseCpu, textWall, textCpu;
    for (int r = -1; r < runs; ++r) {
        startTime({app}, appWall, appCpu, r >= 0);
        startTime({baseline}, baseWall, baseCpu, r >= 0);
        startTime({baseline, "text"}, textWall, textCpu, r >= 0);
    }
    const auto report = [&](const char* clock, const std::vector<double>& a,
                            const std::vector<double>& b, const std::vector<double>& t) {
        const double ratio = Median(a) / Median(b);
        const double textRatio = Median(a) / Median(t);
        std::printf("start-up to the first shown window (%s, median of %d): vintorel %.1f ms, "
                    "baseline %.1f ms, ratio %.2f (target <= 1.5: %s); baseline with one line "
                    "of text %.1f ms, ratio %.2f\n",
                    clock, runs, Median(a) * 1e3, Median(b) * 1e3, ratio,
                    ratio <= 1.5 ? "met" : "MISSED", Median(t) * 1e3, textRatio);
    };
    report("wall", appWall, baseWall, textWall);
    report("cpu", appCpu, baseCpu, textCpu);

    // Peak memory once shown and settled.
    long peakPlain, peakMany, peakBase;
    {
        TShown a, m, b;
        Show(x, {app}, plain, a);
        Show(x, {app}, many, m);
        Show(x, {baseline}, plain, b);
        std::this_thread::sleep_for(1s);
        peakPlain = PeakKb(a.pid);
        peakMany = PeakKb(m.pid);
        peakBase = PeakKb(b.pid);
    }
    std::printf("peak memory (VmHWM): baseline %ld kB, vintorel %ld kB (%.2f x baseline), with "
                "1,000 folders %ld kB (%.3f x none, +%ld kB)\n",
                peakBase, peakPlain, double(peakPlain) / double(peakBase), peakMany,
                double(peakMany) / double(peakPlain), peakMany - peakPlain);

    // Idle, window shown.
    {
        TShown a, b;
        Show(x, {app}, plain, a);
        Show(x, {baseline}, plain, b);
        std::this_thread::sleep_for(1s);
        std::string threadsA, threadsB;
        const TThreadUse ua = Measure(a.pid, span, threadsA);
        const TThreadUse ub = Measure(b.pid, span, threadsB);
        std::printf("idle over %lld s: vintorel %lld wake-ups, %.2f ms CPU (%s); baseline %lld "
                    "wake-ups, %.2f ms CPU (%s)\n",
                    static_cast<long long>(span.count()), ua.wakeups, ua.cpuNs / 1e6,
                    threadsA.empty() ? "none" : threadsA.c_str() + 1, ub.wakeups, ub.cpuNs / 1e6,
                    threadsB.empty() ? "none" : threadsB.c_str() + 1);
    }

    // The game running: a script that sleeps; interval 1 s; one folder.
    {
        const std::string dir = MakeTempDir();
        const std::string music = dir + "/music";
        mkdir(music.c_str(), 0755);
        for (int k = 0; k < 20; ++k)
            WriteText(music + "/track " + std::to_string(k) + ".mp3", "track " + std::to_string(k));
        const std::string game = dir + "/game.sh";
        WriteText(game, "#!/bin/sh\necho $$ > '" + dir + "/pid'\nexec sleep 600\n");
        chmod(game.c_str(), 0755);
        WriteText(dir + "/Setting.dat", Settings(game, "1", {music}));
        TShown a;
        Show(x, {app}, dir, a);
        // "Launch MUGEN" sits at (368, 324), 105 x 25.
        RunAndWait({"xdotool", "mousemove", "--sync", "--window", std::to_string(a.window), "420",
                    "336", "click", "1"});
        if (!WaitUntil([&] { return access((dir + "/pid").c_str(), F_OK) == 0; }, 30s) ||
            !WaitUntil([&] { return access((music + "/0.mp3").c_str(), F_OK) == 0; }, 30s)) {
            std::printf("game running: the launch did not start the game or the ticks\n");
            return 1;
        }
        const pid_t gamePid = std::atoi(ReadText(dir + "/pid").c_str());
        std::this_thread::sleep_for(500ms);
        // The ticks themselves, counted from the folder: each one moves every
        // file to a temporary name once.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(watch, music.c_str(), IN_MOVED_TO);
        std::string threads;
        const TThreadUse u = Measure(a.pid, span, threads);
        long long moves = 0;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const std::string name = e->len ? e->name : "";
                if (name.size() > 5 && name.compare(name.size() - 5, 5, "_.mp3") == 0)
                    ++moves;
                p += sizeof(inotify_event) + e->len;
            }
        }
        close(watch);
        const long long ticks = (moves + 10) / 20;
        std::printf("game running over %lld s: %lld wake-ups (%s) against %lld ticks of the "
                    "timer (%.2f per tick), %.2f ms CPU (%.3f ms per tick) (target: none but "
                    "the timer's: %s)\n",
                    static_cast<long long>(span.count()), u.wakeups,
                    threads.empty() ? "none" : threads.c_str() + 1, ticks,
                    double(u.wakeups) / double(std::max(1LL, ticks)), u.cpuNs / 1e6,
                    u.cpuNs / 1e6 / double(std::max(1LL, ticks)),
                    u.wakeups <= ticks ? "met" : "MISSED");
        if (gamePid > 0)
            kill(gamePid, SIGKILL);
        RemoveTree(dir);
    }
    RemoveTree(plain);
    RemoveTree(many);
    return 0;
}
