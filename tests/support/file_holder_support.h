#pragma once
// A real other process that keeps a file open, standing in for the game
// playing a track.
#include <string>
#include <sys/types.h>

namespace test {

class FileHolder {
  public:
    enum class Mode {
        Open,   // "sleep" with the file as its standard input
        Mapped, // a child that maps the file and closes its descriptor
        Leased, // a child that holds a write lease on it, as a file server does
    };
    explicit FileHolder(const std::string& path, Mode mode = Mode::Open);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    pid_t Pid() const { return pid_; }
    // Ends the process and reaps it.
    void Release();

  private:
    pid_t pid_ = -1;
};

} // namespace test
