#pragma once
// Starting the game the way the desktop opens a file, and watching it on a
// worker thread until it ends.
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What each launch worker gets its own copy of.
struct TLaunchBlock {
    quintptr Handle = 0; // the window's native handle
    QString GamePath;
};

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
// and whether the started process is the one to watch. Error is the text
// for the user when nothing can be started.
struct TLaunchPlan {
    std::vector<std::string> Argv;
    std::string WorkingDirectory; // empty: ours, the start directory
    bool Waitable = true;
    QString Error;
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
// letter; anything else that exists goes to xdg-open, which leaves no
// process to wait for. A 32-bit program where this Wine can be seen to run
// 64-bit ones only is refused, naming the fix. Wine's children get a UTF-8
// character set where the locale's isn't.
TLaunchPlan PlanLaunch(const QString& gamePath, const TLaunchEnvironment& env);

// The Unix file a Windows-style path ("c:\mugen\mugen.exe") stands for in
// the Wine prefix, matching names without regard to case as Wine does;
// empty when the drive is not mapped.
std::string WineUnixPath(const std::string& windowsPath, const TLaunchEnvironment& env);

// What the watch and its workers share. Workers are detached and may
// outlive the watch (the window closed while a game runs), so this lives as
// long as the last of them.
struct TWatchState;

// Starts games and watches them, one detached worker per launch. Owns the
// flag that the shuffle timer reads; the first worker to end sets it.
class TGameWatch : public QObject {
    Q_OBJECT
    std::shared_ptr<TWatchState> state_; // before the flag that refers into it

  public:
    explicit TGameWatch(QObject* parent = nullptr);
    ~TGameWatch() override;

    // Set when the watched game has ended (or nothing could be started);
    // cleared at each launch; read once at the start of each shuffle tick.
    std::atomic<bool>& MugenExited;

    // Clears MugenExited and starts one worker with its own copies of the
    // block and of the environment, taken here on the calling thread. If
    // no thread can be had, sets MugenExited, so that the timer stops at
    // its next tick instead of shuffling with nothing to watch.
    void Start(const TLaunchBlock& block);

  Q_SIGNALS:
    // Nothing could be started: the text for the user. Queued to the
    // watch's thread; never delivered once the watch is gone.
    void LaunchFailed(const QString& message);
};

// The worker: opens the game, waits for the process that started (on Wine's
// routes, and then for the prefix's Wine server), then sets the flag. When
// nothing could be started, or Wine failed to start the game in its first
// seconds, the reason goes to the watch (if it still exists); when nothing
// was started the flag is set at once. Touches no widget and reads
// nothing of the process environment: env was taken by the thread that
// started it.
void LaunchThreadProc(TLaunchBlock block, TLaunchEnvironment env,
                      std::shared_ptr<TWatchState> state);
