#pragma once
// Starting the game the way the desktop opens a file, and watching it on a
// worker thread until it ends.
#include <QString>
#include <QtGui/qwindowdefs.h>
#include <atomic>
#include <string>
#include <vector>

// What each launch worker gets its own copy of.
struct TLaunchBlock {
    WId Handle = 0;
    QString GamePath;
};

// Set when the watched game has ended (or nothing could be started);
// cleared at each launch; read once at the start of each shuffle tick.
extern std::atomic<bool> MugenExited;

// What a launch looks at besides the path itself.
struct LaunchEnvironment {
    std::string Path;             // PATH, to find wine, wine64 and xdg-open
    std::string WinePrefix;       // WINEPREFIX; empty for the default prefix
    std::string Home;             // where the default prefix ~/.wine lives
    std::string CurrentDirectory; // what a relative game path is taken from

    static LaunchEnvironment FromProcess();
};

// How a game path is opened: the program and its arguments, where it runs,
// and whether the started process is the one to watch. Error is the text
// for the user when nothing can be started.
struct LaunchPlan {
    std::vector<std::string> Argv;
    std::string WorkingDirectory; // empty: ours, the start directory
    bool Waitable = true;
    QString Error;
};

// The desktop's "open" on Linux: a native executable (ELF or "#!") runs
// itself; ".exe" runs under Wine, ".bat" and ".cmd" under Wine's cmd /c, as
// does a Windows-style path with a drive letter; anything else that exists
// goes to xdg-open, which leaves no process to wait for.
LaunchPlan PlanLaunch(const QString& gamePath, const LaunchEnvironment& env);

// The Unix file a Windows-style path ("c:\mugen\mugen.exe") stands for in
// the Wine prefix, matching names without regard to case as Wine does;
// empty when the drive is not mapped.
std::string WineUnixPath(const std::string& windowsPath, const LaunchEnvironment& env);

// The worker: opens the game, waits for the process that started, then sets
// MugenExited. When nothing could be started, the reason goes to the user in
// one error box, shown on the user-interface thread, and the flag is set at
// once. Touches no widget.
void LaunchThreadProc(TLaunchBlock block);

// Runs LaunchThreadProc on a detached thread with its own copy of the
// block. If no thread can be had, sets MugenExited, so that the timer stops
// at its next tick instead of shuffling with nothing to watch.
void StartLaunchThread(const TLaunchBlock& block);
