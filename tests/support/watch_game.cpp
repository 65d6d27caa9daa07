// A stand-in for the game in the watch's tests, for either system: standard
// C++ only. It works in the folder it was started in: looks once at
// sound/0.mp3 as it starts, as the game does at its first match, and writes
// "started" with what it read there ("<none>" when there was no such file)
// and the arguments it was given (a shortcut's), one a line after "args:";
// runs until a file "stop" appears (two minutes at most, so that a broken
// test leaves nothing running), then writes "ended".
//
// Where a file "matches" holds "COUNT HOLD_MS GAP_MS [next]", it plays
// matches as the engine does: opens sound/0.mp3 as each match starts, holds
// it open for HOLD_MS, closes it, and opens it again GAP_MS later for the
// next; with "next", the next match waits for a file "next" instead (each
// taken away as the match starts), so a test can look in between. Each
// match adds "<number> <what it read>" to "matches.log", and each close
// "closed <number>" to "closes".
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace {
// By a rename, so that the tests never see half a file. On Windows a rename
// onto a file that a test is reading fails until the test has closed it: it
// is tried again (for a minute at most), else the test would wait in vain.
void Publish(const std::string& name, const std::string& text) {
    const std::string temporary = name + ".tmp";
    { std::ofstream(temporary, std::ios::binary) << text; }
    std::error_code ec;
    for (int i = 0; i < 3000; ++i) {
        std::filesystem::rename(temporary, name, ec);
        if (!ec)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Stopped() {
    return std::filesystem::exists("stop");
}

// Waits ms, or less once told to stop.
void Wait(int ms) {
    for (int waited = 0; waited < ms && !Stopped(); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void PlayMatches(std::istream& plan) {
    int count = 0, hold = 0, gap = 0;
    std::string next;
    plan >> count >> hold >> gap >> next;
    std::string log, closes;
    for (int match = 1; match <= count && !Stopped(); ++match) {
        if (match > 1 && next == "next") {
            for (int i = 0; i < 3000 && !Stopped() && !std::filesystem::exists("next"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // On Windows the remove fails while the test still has the file
            // open: left there, it would let the match after this one start
            // without waiting.
            std::error_code ec;
            for (int i = 0; i < 3000 && !std::filesystem::remove("next", ec) &&
                            std::filesystem::exists("next");
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        {
            std::ifstream in{"sound/0.mp3", std::ios::binary};
            std::string track = "<none>";
            if (in)
                track.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            log += std::to_string(match) + " " + track + "\n";
            Publish("matches.log", log);
            Wait(hold);
        }
        closes += "closed " + std::to_string(match) + "\n";
        Publish("closes", closes);
        if (next != "next")
            Wait(gap);
    }
}
} // namespace

int main(int argc, char** argv) {
    std::string track = "<none>";
    if (std::ifstream in{"sound/0.mp3", std::ios::binary})
        track.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(argv[i]) + "\n";
    Publish("started", "started\ntrack=" + track + "\nargs:\n" + args);
    if (std::ifstream plan{"matches"})
        PlayMatches(plan);
    for (int i = 0; i < 1200 && !Stopped(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Publish("ended", "ended\n");
    return 0;
}
