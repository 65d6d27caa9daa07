#pragma once
// Starting a program without a shell, and waiting for that one process.
#include <string>
#include <sys/types.h>
#include <vector>

struct SpawnResult {
    pid_t Pid = -1; // the started process, or -1
    int Error = 0;  // errno of the failure when nothing was started
};

// Starts the program at argv[0] (a path, not searched on PATH) with argv as
// its arguments and the environment of this process. The working directory
// is set in the child only; empty leaves it at ours. The child gets a
// session of its own, default signal handling, an empty signal mask and no
// descriptor of ours beyond 0, 1 and 2.
SpawnResult SpawnProcess(const std::vector<std::string>& argv, const std::string& workingDirectory);

// Blocks until that process has ended and reaps it. Waits for no other child.
void WaitForProcess(pid_t pid);

// Where a program of that name is found on a PATH-style list of folders, or
// empty text.
std::string FindOnPath(const std::string& name, const std::string& pathList);
