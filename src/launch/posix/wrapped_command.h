#pragma once
// A command run as the game from the command line, as a shell runs it: in
// our process group, with the signals meant for it passed on, its end (and
// for a Wine loader its prefix's server's end) waited for, and the caller's
// work done before it starts and while it runs.
#include "platform/errors.h"
#include "platform/release_watch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Why a command can't be run, for the user, and the status a shell exits
// with then: 127 for a command not found, 126 for one that can't run.
struct TCommandRefusal {
    std::string Message;
    int ExitCode = 126;
};

// What the command's first word names: the program, or why it can't run.
// Looked at before anything is renamed, so that a mistyped command renames
// nothing: a path as it stands, a bare name found on PATH as a shell would;
// a Windows program or batch file is refused with the Wine command that
// runs it; a script without an interpreter, or a program for another
// machine, is refused here rather than once it has failed to start.
struct TCommandCheck {
    std::string Program;
    std::optional<TCommandRefusal> Refusal;
};
TCommandCheck CheckCommand(const std::string& name);

// What runs beside the command. ended tells whether the command has ended
// meanwhile: a step under way should finish, nothing more be begun.
struct TWrapWork {
    // Once, before the command starts.
    std::function<void()> Draw;
    // Every period while it runs.
    std::function<void(const std::function<bool()>& ended)> Tick;
    // Whenever the release watch has something let go: its handle turned
    // readable, or its poll time passed.
    std::function<void(const std::function<bool()>& ended)> Released;
};

struct TWrapEnd {
    // The command's exit status (128 + the signal's number when a signal
    // ended it), or the status of a run that ended before it started.
    int ExitCode = 0;
    TSysError SetUpError; // no descriptor for the signals: nothing ran
    TSysError StartError; // the command could not be started
};

// Runs program (as CheckCommand found it) with args (args[0] as typed):
// work.Draw first, then the command, then work.Tick every period
// milliseconds (0: never) and work.Released as the watch asks, until the
// command has ended. A tick that runs over its period delays the next;
// missed periods are not made up. SIGINT, SIGTERM, SIGHUP and SIGQUIT go on
// to the command, but a terminal's own (Ctrl-C, Ctrl-\, a hang-up), which
// reached the command too, only when it has left our process group; one that
// comes before the start ends the run there. Signals that came ignored stay
// so, for the command too. A Wine loader ("wine start game.exe" returns at
// once) is followed by its prefix's server, as the window's watch follows
// a game it starts through Wine. Those signals stay with this process until
// it ends; a launcher that closes our standard error doesn't end it.
TWrapEnd RunWrapped(const std::string& program, const std::vector<std::string>& args,
                    std::uint32_t period, const TReleaseWatch& watch, const TWrapWork& work);
