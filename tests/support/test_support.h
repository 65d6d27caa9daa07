#pragma once
// Shared fixtures of the Linux tests: those of core_support.h, captured
// message boxes, scripts standing in for a game, and polling that keeps Qt's
// events going.
#include "core_support.h"
#include "widgets/application.h"

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test {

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
// Writes File when it goes, unless it is there: a waiting script's stop
// file, so that the game ends however the test ends.
struct StopFileAtEnd {
    std::string File;
    ~StopFileAtEnd();
};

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

// Polls cond (processing Qt events in between) until it holds or the
// timeout passes; returns the last answer.
bool WaitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace test
