#pragma once
// Starting the game the way the desktop opens a file, and watching it on a
// worker thread until it ends.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What each launch worker gets its own copy of.
struct TLaunchBlock {
    std::uintptr_t Handle = 0; // the window's native handle, for the shell only
    std::string GamePath;      // the system's bytes: raw on Linux, WTF-8 on Windows
};

// Where the "nothing could be started" text goes (UTF-8). Called on a
// worker thread: it must only hand the text on (post it to the window's
// thread), never wait for the thread that owns the watch.
using TLaunchReporter = std::function<void(const std::string& message)>;

// What the watch and its workers share. Workers are detached and may
// outlive the watch (the window closed while a game runs), so this lives as
// long as the last of them.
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
    // cleared at each launch; read once at the start of each shuffle tick.
    std::atomic<bool>& MugenExited;

    // Clears MugenExited and starts one worker with its own copy of the
    // block and of whatever else the system's "open" needs from this
    // process, taken here on the calling thread. If no thread can be had,
    // sets MugenExited, so that the timer stops at its next tick instead of
    // shuffling with nothing to watch.
    void Start(const TLaunchBlock& block);
};

// Whether the game path names something that starts a program, looked at
// on the launching thread before anything is renamed: empty when it does,
// or when it names nothing there at all (the shell reports that); else the
// one sentence for the user. A folder, a document or a web link starts no
// game, and the ticks would shuffle with nothing to watch, or stop at once.
// A Windows shortcut (.lnk) is judged by its target.
std::string CheckGamePath(const std::string& gamePath);
std::string NotAProgramText(const std::string& gamePath);

// The user's text for a launch that started nothing.
std::string CannotOpenText(const std::string& gamePath, const std::string& reason);
