#pragma once
// Drives the real binary in the X server that xvfb-run gave this test.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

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

// How most end-to-end tests begin and end: "Setting.dat" written into the
// start folder (the program reads it at start-up), the program started
// there, its main window waited for; at the end, an exit with code 0.
class StartedApp {
  public:
    StartedApp(const std::string& start, const std::string& settings,
               const QStringList& extraEnv = {});

    // The main window; nothing when none showed (Output() says why).
    const std::optional<QString>& Window() const { return window_; }
    // Keys and clicks go to the main window.
    void Keys(const QString& keys) { app_.Keys(*window_, keys); }
    void Click(int x, int y) { app_.Click(*window_, x, y); }
    App& Program() { return app_; }
    // Everything the program has written so far: App's Output hands each
    // byte out once, this keeps them.
    QString Output();
    // Waits for the end, however the program was told to close: a failure
    // unless it ended within the wait with exit code 0.
    ::testing::AssertionResult
    ExitsWithZero(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // "&Close" by its key, then ExitsWithZero.
    ::testing::AssertionResult CloseExitsWithZero();

  private:
    App app_;
    std::optional<QString> window_;
    QString output_;
};

// The visible window named exactly title, of any program. xdotool's name
// search also matches the window class, which is "vintorel" for every window
// of the program, so each hit's name is checked.
std::optional<QString> WindowTitled(const QString& title);

// Runs xdotool with the arguments; returns its standard output.
QString Xdotool(const QStringList& args);

} // namespace e2e
