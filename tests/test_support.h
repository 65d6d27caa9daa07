#pragma once
// Shared fixtures: real temporary folders, captured message boxes, and
// bounded polling.
#include "widgets/application.h"

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test {

// A real temporary folder, removed with everything in it at the end.
class TempDir {
  public:
    explicit TempDir(const std::string& base = "/tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file with the given bytes.
    void Write(const std::string& name, const std::string& bytes) const;

  private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Name -> bytes of every entry directly in the folder: a file's bytes,
// "<dir>" for a subfolder, "-> " and the target for a symbolic link. Read again when a file goes
// away mid-reading, so it can watch a folder that is being shuffled.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// Single quotes for a shell script we write ourselves.
std::string Quoted(const std::string& s);
// A path as the program shows it (and takes it back byte for byte).
QString Q(const std::string& path);

// The body of a shell script that stands in for a game: runs `before`,
// waits until stopFile exists (at most `seconds`, so a failing test leaves
// nothing running for long), then runs `after`.
std::string WaitingScript(const std::string& before, const std::string& stopFile,
                          const std::string& after = "", int seconds = 60);
// Writes an executable script.
void WriteScript(const std::string& path, const std::string& body);
bool Exists(const std::string& path);
// The bytes of every file of a Snapshot, names aside: what must never be lost.
std::multiset<std::string> Contents(const std::map<std::string, std::string>& folder);

// Records every message box instead of showing it, for its lifetime.
class BoxRecorder {
  public:
    struct Box {
        TBoxKind kind;
        QString caption;
        QString text;
    };
    BoxRecorder();
    ~BoxRecorder();
    std::vector<Box> boxes;

  private:
    TMessageBoxHandler previous_;
};

// Polls cond without processing Qt events (for a program in a process of
// its own) until it holds or the timeout passes; returns the last answer.
bool PollFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout);

// Polls cond (processing Qt events in between) until it holds or the
// timeout passes; returns the last answer.
bool WaitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace test
