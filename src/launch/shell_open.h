#pragma once
// The system's "open" of the game file, one side per system: the Linux
// desktop's table with its Wine routes (posix/), or the shell's
// ShellExecuteExW (win32/).
#include "launch/launch.h"

#include <functional>

// One launch, prepared on the launching thread (anything it needs from the
// process, such as the environment, is taken there, since the worker must
// not read it) and run on the worker: opens the game, waits until the
// process that the system started has ended (not at all when there is
// none), and passes on the reason when nothing could be started. The watch
// ends when it returns, or earlier where it calls ended (an opener that
// lingers after handing the file on is still reaped, but its end is no
// game's). It may throw only before anything was started.
using TShellOpen =
    std::function<void(const TLaunchReporter& report, const std::function<void()>& ended)>;
TShellOpen PrepareShellOpen(const TLaunchBlock& block);

// The folder the Windows shell starts a game in, as the runtime library
// gives a path's directory part: up to and including the last "\" or ":";
// empty when the path holds neither.
std::string ShellDirectoryPart(const std::string& path);
