#include "wine_support.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace test {

std::string WineGame(int bits) {
    const std::string path = bits == 32 ? VINTOREL_WINE_GAME32 : VINTOREL_WINE_GAME64;
    // The failure is recorded but the path is still returned, so a caller that copies or reads the
    // missing file gets an exception as well.
    if (!Exists(path))
        ADD_FAILURE() << path
                      << " was not built: install MinGW (gcc-mingw-w64-x86-64, "
                         "gcc-mingw-w64-i686; make test does) and configure again";
    return path;
}

std::string MakeGameFolder(const std::string& parent, const std::string& folderName,
                           const std::string& exeName, int bits) {
    const std::string folder = parent + "/" + folderName;
    // Creating "sound" creates the game folder above it too, which the copy below needs.
    fs::create_directories(folder + "/sound");
    fs::copy_file(WineGame(bits), folder + "/" + exeName, fs::copy_options::overwrite_existing);
    WriteFile(folder + "/sound/0.mp3", "the track the game plays");
    for (int i = 1; i <= 4; ++i)
        WriteFile(folder + "/sound/track " + std::to_string(i) + ".mp3",
                  "track " + std::to_string(i));
    return folder;
}

void WriteDamagedProgram(const std::string& path) {
    WriteFile(path, ReadFile(WineGame(64)).substr(0, 2000));
}

std::string Wine64OnlyBin(const std::string& parent, bool debianShaped) {
    const std::string bin = parent + "/wine64-only";
    fs::create_directories(bin);
    const std::string loader = "/usr/lib/wine/wine64";
    EXPECT_TRUE(Exists(loader)) << "Debian's Wine 64-bit loader is missing";
    // The Debian form names a wine32 that isn't there, so its test falls through to wine64. In the
    // other, the word wine after the sh -c text fills $0, which leaves "$@" as the program and its
    // arguments.
    const std::string script =
        debianShaped
            ? "#!/bin/sh -e\n\nwine32=" + bin + "/no-such-wine\nwine64=" + loader +
                  "\n\nif test -x $wine32; then\n    wine=$wine32\nelse\n"
                  "    wine=$wine64\n    export WINELOADER=$wine64\nfi\nexec $wine \"$@\"\n"
            // With wine32 installed the 64-bit loader would find the 32-bit
            // one beside it; a private mount namespace hides it, so this
            // Wine fails on a 32-bit program the way a 64-bit-only one does.
            : "#!/bin/sh\nexec unshare -m sh -c 'mount --bind /dev/null /usr/lib/wine/wine "
              "2>/dev/null; WINELOADER=" +
                  loader + " exec " + loader + " \"$@\"' wine \"$@\"\n";
    WriteFile(bin + "/wine", script);
    chmod((bin + "/wine").c_str(), 0755);
    return bin;
}

bool ProcessRunning(const std::string& text) {
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (const dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string cmdline;
        try {
            // A process can end between the listing and this reading; ReadFile then throws and the
            // entry is passed over.
            cmdline = ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
        } catch (...) {
            continue;
        }
        // The kernel ends each argument with a zero byte, so "a.exe", "-x" becomes "a.exe -x " and
        // can be searched as one text.
        for (char& c : cmdline)
            if (c == '\0')
                c = ' ';
        if (cmdline.find(text) != std::string::npos) {
            found = true;
            // Leaves the loop instead of returning, so that closedir still runs.
            break;
        }
    }
    closedir(proc);
    return found;
}

bool WaitForFile(const std::string& path, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return Exists(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace test
