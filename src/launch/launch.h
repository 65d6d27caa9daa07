#pragma once
// Starting the game the way the desktop opens a file, and watching it on a
// worker thread until it ends.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What each launch worker gets its own copy of.
struct TLaunchBlock {
    std::uintptr_t Handle = 0; // the window's native handle, for the shell only
    std::string GamePath;      // the system's bytes: raw on Linux, WTF-8 on Windows
};

// Where the "nothing could be started" text goes (UTF-8). Called on a
// worker thread: it must only hand the text on to another thread, never
// wait for the thread that owns the watch.
using TLaunchReporter = std::function<void(const std::string& message)>;

// What the watch and its workers share. Workers are detached and may
// outlive the watch (destroyed while a game runs), so this lives as long as
// the last of them.
struct TWatchState;

// Starts games and watches them, one detached worker per launch. Owns the
// flag that the shuffle timer reads; the first worker to end sets it.
class TGameWatch {
    std::shared_ptr<TWatchState> state_; // before the flag that refers into it

  public:
    explicit TGameWatch(TLaunchReporter reporter = {});
    // After this returns the reporter is never called again (a call under
    // way is waited for); running workers go on and end by themselves.
    ~TGameWatch();
    TGameWatch(const TGameWatch&) = delete;
    TGameWatch& operator=(const TGameWatch&) = delete;

    // Set when the watched game has ended (or nothing could be started);
    // cleared at each launch.
    std::atomic<bool>& MugenExited;

    // Clears MugenExited and starts one worker with its own copy of the
    // block and of whatever else the system's "open" needs from this
    // process, taken here on the calling thread. If no thread can be had,
    // sets MugenExited: no game is watched.
    void Start(const TLaunchBlock& block);
};

// What a press may do with the game path, looked at once on the launching
// thread before anything is renamed.
struct TGameCheck {
    // The one sentence for the user when the path names something that
    // starts no program (a folder, a document, a web link; a Windows
    // shortcut is judged by its target): nothing is started then, since the
    // ticks would shuffle with nothing to watch, or stop at once. None
    // otherwise, also for a path that names nothing (the shell reports it).
    std::optional<std::string> Refusal;
    // Whether the system's "open" can start something for it: a file that
    // is there (on Linux, one the desktop's table can run). When not, the
    // open itself says why, and nothing is to be renamed for it.
    bool CanHandOn = false;
};
TGameCheck CheckGamePath(const std::string& gamePath);
std::string NotAProgramText(const std::string& gamePath);

// The user's text for a launch that started nothing.
std::string CannotOpenText(const std::string& gamePath, const std::string& reason);
