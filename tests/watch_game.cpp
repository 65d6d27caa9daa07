// A stand-in for the game in the watch's tests, for either system: standard
// C++ only. It takes no arguments, as the launcher gives none, and works in
// the folder it was started in: writes "started", runs until a file "stop"
// appears (two minutes at most, so that a broken test leaves nothing
// running), then writes "ended".
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace {
// By a rename, so that the tests never see half a file.
void Publish(const std::string& name) {
    const std::string temporary = name + ".tmp";
    { std::ofstream(temporary) << name << "\n"; }
    std::error_code ec;
    std::filesystem::rename(temporary, name, ec);
}
} // namespace

int main() {
    Publish("started");
    for (int i = 0; i < 1200 && !std::filesystem::exists("stop"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Publish("ended");
    return 0;
}
