#pragma once
// Starting a program without a shell, and waiting for that one process: the
// POSIX side's own. Errors come back as values.
#include "platform/errors.h"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct TSpawnResult {
    pid_t Pid = -1;  // the started process, or -1
    TSysError Error; // why nothing was started
};

// Starts the program at argv[0] (a path, not searched on PATH) with argv as
// its arguments and the environment of this process. The working directory
// is set in the child only; empty leaves it at ours. The child gets a
// session of its own, default signal handling, an empty signal mask and no
// descriptor of ours beyond 0, 1 and 2.
TSpawnResult SpawnProcess(const std::vector<std::string>& argv,
                          const std::string& workingDirectory);

// What else a start can set.
struct TSpawnOptions {
    std::string WorkingDirectory; // empty: ours
    // The child's whole environment, "NAME=value" each; none: ours.
    std::optional<std::vector<std::string>> Environment;
    // When set, the child's standard output and error go to this descriptor.
    int OutputFd = -1;
    // The file to run; empty: argv[0], which is then only the program's name.
    std::string Program;
    // Started as a shell starts a command: in our session and process group
    // (the terminal's job control reaches it), with the signals we ignore
    // still ignored (nohup), ShellMask as its signal mask and every
    // descriptor we pass on. Otherwise the child starts as from the desktop
    // (above).
    bool AsShellCommand = false;
    sigset_t ShellMask{};
};
// Never throws: a failure, running out of memory too, is the error it
// returns.
TSpawnResult SpawnProcess(const std::vector<std::string>& argv, const TSpawnOptions& options);

// Blocks until that process has ended and reaps it. Waits for no other child.
void WaitForProcess(pid_t pid);

// Why path can't be started as a program: 0 when it is a regular file that
// this process may execute; EISDIR for a folder, EACCES for another kind of
// file, else what stat or access answered.
TSysError CheckExecutable(const std::string& path);

// What the kernel would answer to running path, as far as its first bytes
// tell, so that nothing needs to run to find out: CheckExecutable's answer,
// or ENOEXEC for a file that is neither an ELF image for this machine nor a
// script whose interpreter passes the same check.
TSysError CheckRunnable(const std::string& path);

// The list searched where PATH is not set, as a shell searches it.
inline constexpr char DefaultSearchPath[] = "/usr/local/bin:/usr/bin:/bin";

// Where a program of that name is found on a PATH-style list of folders, or
// empty text.
std::string FindOnPath(const std::string& name, const std::string& pathList);

// This process's environment, "NAME=value" each. getenv and setenv race
// each other, so take it on the one thread that may change it.
std::vector<std::string> CurrentEnvironment();
// The value of NAME in such a list; empty when it is not set.
std::string EnvironmentValue(const std::vector<std::string>& environment, const std::string& name);
// Sets NAME (replacing any former value), or removes it.
void SetEnvironmentValue(std::vector<std::string>& environment, const std::string& name,
                         const std::string& value);
void RemoveEnvironmentValue(std::vector<std::string>& environment, const std::string& name);

// A pipe for a child's output, drained on a thread of its own so that the
// child never waits for us; only the last lines are kept, each with the
// time it came.
class TOutputTail {
  public:
    using Clock = std::chrono::steady_clock;
    struct Line {
        Clock::time_point At;
        std::string Text; // without the line break (and a "\r" before it)
    };
    // Called on the draining thread for every line, before it is kept.
    using LineHandler = std::function<void(const Line&)>;

    // Raises Exception when no pipe or thread can be had.
    explicit TOutputTail(std::size_t keepBytes = 8192, LineHandler onLine = {});
    ~TOutputTail();
    TOutputTail(const TOutputTail&) = delete;
    TOutputTail& operator=(const TOutputTail&) = delete;

    // The end to give the child (TSpawnOptions::OutputFd). Close it here once
    // the child has started, so that only the child's side holds it.
    int ChildEnd() const { return writeFd_; }
    void CloseChildEnd();

    // Takes in what is already written and stops reading; whoever writes
    // later gets an error, never a wait. Safe to call more than once.
    void Finish();

    // The lines kept so far, oldest first; a last line without a break
    // counts once the pipe has ended or Finish has run.
    std::vector<Line> Lines() const;

  private:
    void Drain();
    void Take(const char* data, std::size_t size);
    void EndLine();

    std::size_t keepBytes_;
    LineHandler onLine_;
    int readFd_ = -1;
    int writeFd_ = -1;
    int stopFd_ = -1; // an eventfd that tells the drain to finish
    std::string partial_;
    mutable std::mutex mutex_;
    std::deque<Line> lines_;
    std::size_t keptBytes_ = 0;
    std::thread drain_;
};
