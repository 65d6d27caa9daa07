// A stand-in for the game in the watch's tests, for either system: standard
// C++ only. It works in the folder it was started in: looks once at
// sound/0.mp3 as it starts, as the game does at its first match, and writes
// "started" with what it read there ("<none>" when there was no such file)
// and the arguments it was given (a shortcut's), one a line after "args:";
// runs until a file "stop"
// appears (two minutes at most, so that a broken test leaves nothing
// running), then writes "ended".
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace {
// By a rename, so that the tests never see half a file.
void Publish(const std::string& name, const std::string& text) {
    const std::string temporary = name + ".tmp";
    { std::ofstream(temporary, std::ios::binary) << text; }
    std::error_code ec;
    std::filesystem::rename(temporary, name, ec);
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
    for (int i = 0; i < 1200 && !std::filesystem::exists("stop"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Publish("ended", "ended\n");
    return 0;
}
