#pragma once
// Fixtures for the tests that run real Wine: the Windows stand-in for the
// game (tests/wine/game.c, built with MinGW), the folders it plays in, and
// a Wine that runs 64-bit programs only.
#include <string>
#include <vector>

namespace test {

// The built stand-in, 64-bit or 32-bit. Fails the test (never skips it)
// when MinGW was missing at configure time.
std::string WineGame(int bits);

// A game folder inside parent: the stand-in as name, and "sound" with
// "0.mp3" (which the game holds while it runs) and a few other tracks.
// Returns the folder.
std::string MakeGameFolder(const std::string& parent, const std::string& folderName,
                           const std::string& exeName, int bits);

// The first bytes of the 64-bit stand-in only: a damaged program.
void WriteDamagedProgram(const std::string& path);

// A folder with a "wine" that always runs Wine's 64-bit loader, as Debian's
// script does when wine32 is missing, whatever this machine has installed.
// debianShaped: written as Debian's script is (so the launcher can tell);
// otherwise a plain wrapper (so only Wine's own output can).
std::string Wine64OnlyBin(const std::string& parent, bool debianShaped);

// Whether a process whose command line contains text runs (as shown in
// /proc, arguments joined by spaces).
bool ProcessRunning(const std::string& text);

// Waits, bounded, for a file that the game publishes; true once it exists.
bool WaitForFile(const std::string& path, int seconds = 60);

} // namespace test
