#pragma once
// What the launcher needs to know about Windows programs and the Wine that
// runs them, and how it reads what Wine prints when a start fails.
#include "platform/posix/process.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The machine a Windows program is built for, from its PE header; nothing
// for a file that is not a PE image (or cannot be read).
constexpr std::uint16_t PeMachineI386 = 0x14c;
constexpr std::uint16_t PeMachineAmd64 = 0x8664;
std::optional<std::uint16_t> ReadPeMachine(const std::string& path);

// Whether the Wine started as winePath runs 32-bit programs, as far as can
// be told without starting it: a 32-bit loader does; Debian's "wine"
// script does only when its 32-bit loader is installed. Anything else
// (a 64-bit loader may be a WoW64 build) cannot be told.
enum class TWine32Bit { Yes, No, Unknown };
TWine32Bit WineRuns32Bit(const std::string& winePath);

// The wineserver that belongs to that wine: the one beside it, else the one
// on PATH; empty when there is none.
std::string FindWineServer(const std::string& winePath, const std::string& pathList);

// The prefix Wine uses with this environment: WINEPREFIX, else ~/.wine.
std::string WinePrefixOf(const std::string& winePrefix, const std::string& home);

// Wine decodes file names with the character set of its LC_CTYPE; under a
// locale that is not UTF-8 it cannot open a folder with any other letter
// than ASCII. Where the locale the environment selects isn't UTF-8, this
// makes LC_CTYPE C.UTF-8 and leaves every other category as it was.
bool CtypeIsUtf8(const std::vector<std::string>& environment);
void UseUtf8Ctype(std::vector<std::string>& environment);

// The user's texts: what to install when there is no Wine, and why a 32-bit
// program can't run here (cause and fix; prefix is the one to make again).
std::string NoWineText();
std::string Needs32BitWineText(const std::string& prefix);

// Reads Wine's output as it comes: where setting up a prefix ended (its
// errors are Wine's own business) and whether Wine reported errors after.
class TWineOutputReader {
  public:
    using Clock = TOutputTail::Clock;
    explicit TWineOutputReader(Clock::time_point started) : setUp_(started) {}

    // For TOutputTail's line handler (runs on its thread; the reader is read
    // only after TOutputTail::Finish).
    void Read(const TOutputTail::Line& line);

    Clock::time_point SetUp() const { return setUp_; }
    bool ErrorsAfterSetUp() const { return errors_; }

  private:
    Clock::time_point setUp_;
    bool errors_ = false;
};

// A Wine start that failed: the waited process ended within the first
// seconds after Wine was ready, the prefix's server ended soon after it
// (nothing else of it still runs, such as a game that a launcher started),
// and Wine reported errors. Returns the reason for the user: the cause in
// plain words and the last lines Wine printed; nothing when the game ran.
struct TWineRunTimes {
    TOutputTail::Clock::time_point SetUp;       // Wine ready to start the program
    TOutputTail::Clock::time_point Ended;       // the waited process ended
    TOutputTail::Clock::time_point ServerEnded; // the prefix's server ended
};
// Whether the times and Wine's errors make a failed start, as above; needs
// no memory, so a game that ran costs nothing more.
bool LooksLikeFailedStart(const TWineRunTimes& times, bool errorsAfterSetUp);
std::optional<std::string> WineStartFailure(const TWineRunTimes& times, bool errorsAfterSetUp,
                                            const std::vector<TOutputTail::Line>& tail,
                                            const std::string& prefix);

// How long a start may take and still count as failed, and how soon the
// server must follow.
constexpr std::chrono::seconds WineStartWindow{10};
constexpr std::chrono::seconds WineServerGrace{10};

// Runs a planned Wine command in its folder with its environment, waits for
// it, then for the prefix's server (wineserver -w, with the same
// environment) when there is one, and reads what Wine printed all along.
// Raises Exception only before anything was started (no pipe or thread for
// Wine's output); from the start on, every failure is a value here, and
// running out of memory while describing a failed start is raised as that.
struct TWineRun {
    TSysError SpawnError;               // why nothing could be started
    std::optional<std::string> Failure; // why it failed, for the user
    // Why "wineserver -w" could not be started: the watch then ended with
    // Wine's own process, as where there is no server.
    TSysError ServerError;
};
TWineRun RunUnderWine(const std::vector<std::string>& argv, const TSpawnOptions& options,
                      const std::string& wineServer, const std::string& prefix);
