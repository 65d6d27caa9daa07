#pragma once
// The folder driver (tests/support/folder_driver.cpp) as a real child process whose
// standard output the test reads, and which it can kill at any moment.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test {

class DriverProcess {
  public:
    // Starts the folder driver with these arguments, and these
    // NAME=VALUE entries added to its environment.
    explicit DriverProcess(const std::vector<std::string>& args,
                           const std::vector<std::string>& environment = {});
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits until the child has written at least count bytes in all, or
    // the timeout passes, or it ends; returns whether the bytes came.
    bool WaitForOutput(std::size_t count, std::chrono::milliseconds timeout);
    // Bytes written so far (reads what is waiting in the pipe).
    const std::string& Output();
    // SIGKILL, then reaps it.
    void Kill();
    // Waits until it ends by itself, reading what it writes; returns its
    // exit status (as waitpid gives it), or -1 on timeout (then it is
    // killed).
    int Wait(std::chrono::milliseconds timeout);
    // Sends SIGTERM, reads everything it writes until it ends, reaps it;
    // returns its exit status (as waitpid gives it), or -1 on timeout
    // (then it is killed).
    int Stop(std::chrono::milliseconds timeout);

  private:
    void Drain(int timeoutMs);
    void Reap();

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// The environment entries that have a driver killed at its at-th kill point
// (tests/support/kill_preload.cpp). Under AddressSanitizer the preloaded library
// comes before its runtime, which the runtime would refuse.
std::vector<std::string> KilledAt(long at);

} // namespace test
