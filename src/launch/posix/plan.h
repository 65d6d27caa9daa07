#pragma once
// How the Linux desktop's "open" starts a game file: the program to run,
// its arguments and folder, and whether there is a process to wait for.
#include "launch/posix/desktop_entry.h"

#include <optional>
#include <string>
#include <vector>

// What a launch looks at besides the path itself.
struct TLaunchEnvironment {
    std::string Path;             // PATH, to find wine, wine64 and xdg-open
    std::string WinePrefix;       // WINEPREFIX; empty for the default prefix
    std::string Home;             // where the default prefix ~/.wine lives
    std::string CurrentDirectory; // what a relative game path is taken from
    // The whole environment, "NAME=value" each, for the child; empty: the
    // child gets ours as it is when it starts.
    std::vector<std::string> Variables;

    static TLaunchEnvironment FromProcess();
};

// How a game path is opened: the program and its arguments, where it runs,
// and whether the started process is the one to watch.
struct TLaunchPlan {
    std::vector<std::string> Argv;
    std::string WorkingDirectory; // empty: ours, the start directory
    bool Waitable = true;
    // The child's environment; none: ours.
    std::optional<std::vector<std::string>> Environment;
    // Wine's routes: after the game, the watch waits for the prefix's
    // server (none when no wineserver was found); the prefix is named when
    // it must be made again.
    bool UnderWine = false;
    std::string WineServer;
    std::string WinePrefix;
};

// The desktop's "open" on Linux: a native executable (ELF or "#!") runs
// itself; ".exe" runs under Wine, ".bat" and ".cmd" as "cmd /c .\NAME" under
// Wine in their own folder, as does a Windows-style path with a drive
// letter; a symbolic link is followed, so the game runs in its own folder;
// a desktop entry runs its command (PlanDesktopEntry); anything else that
// exists goes to xdg-open, which leaves no
// process to wait for. A 32-bit program where this Wine can be seen to run
// 64-bit ones only is refused, naming the fix. Wine's children get a UTF-8
// character set where the locale's isn't. gamePath is the file name's bytes.
// When nothing can be started, raises Exception with the text for the user
// ("Can't open ...: why").
TLaunchPlan PlanLaunch(const std::string& gamePath, const TLaunchEnvironment& env);

// A desktop entry's command: its program found on PATH where the entry
// gives a bare name, run in the entry's Path, else the program's folder;
// one that runs Wine is watched until the prefix's server has ended. Raises
// as PlanLaunch does.
TLaunchPlan PlanDesktopEntry(const std::string& gamePath, TDesktopCommand entry,
                             const TLaunchEnvironment& env);

// CheckGamePath's Refusal (launch.h) with a given environment.
std::optional<std::string> GamePathRefusal(const std::string& gamePath,
                                           const TLaunchEnvironment& env);

// The Unix file a Windows-style path ("c:\mugen\mugen.exe") stands for in
// the Wine prefix, matching names without regard to case as Wine does;
// empty when the drive is not mapped.
std::string WineUnixPath(const std::string& windowsPath, const TLaunchEnvironment& env);
