#pragma once
// Drives the real binary in the X server that xvfb-run gave this test.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>

namespace e2e {

class App {
  public:
    // Starts build/vintorel with its current directory at cwd.
    explicit App(const std::string& cwd, const QStringList& extraEnv = {},
                 const QStringList& args = {});
    ~App();

    // Waits for a visible window with exactly this title; returns its id.
    std::optional<QString>
    WaitForWindow(const QString& title,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Gives the window the keyboard focus and types keys into it (xdotool key syntax).
    void Keys(const QString& window, const QString& keys);
    // Clicks at a point of the window, in window coordinates.
    void Click(const QString& window, int x, int y);
    // Waits for the program to end; returns its exit code, or nothing on timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool Running() const;
    QString Output() const;

  private:
    QProcess process_;
};

// The visible window named exactly title, of any program. xdotool's name
// search also matches the window class, which is "vintorel" for every window
// of the program, so each hit's name is checked.
std::optional<QString> WindowTitled(const QString& title);

// Runs xdotool with the arguments; returns its standard output.
QString Xdotool(const QStringList& args);

} // namespace e2e
