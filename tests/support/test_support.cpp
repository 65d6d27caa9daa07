/*
 * Lets a test run a shell script in the game's place and replaces shown message boxes with
 * recorded ones. WaitingScript builds the text, with its stop file quoted by Quoted, and
 * WriteScript makes it executable on disk. StopFileAtEnd then creates that same file as its scope
 * ends, which releases the script's loop.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

namespace test {

QString Q(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string WaitingScript(const std::string& before, const std::string& stopFile,
                          const std::string& after, int seconds) {
    // Each turn sleeps 0.05 s, so twenty turns make a second: the default 60 gives 1200.
    return "#!/bin/sh\n" + before + "i=0\nwhile [ ! -e " + Quoted(stopFile) + " ] && [ $i -lt " +
           std::to_string(seconds * 20) + " ]; do sleep 0.05; i=$((i+1)); done\n" + after;
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteFile(path, body);
    chmod(path.c_str(), 0755);
}

StopFileAtEnd::~StopFileAtEnd() {
    if (!Exists(File))
        WriteFile(File, "");
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

BoxRecorder::BoxRecorder() {
    previous_ =
        SetMessageBoxHandler([this](TBoxKind kind, const QString& caption, const QString& text) {
            boxes.push_back({kind, caption, text});
        });
}

BoxRecorder::~BoxRecorder() {
    SetMessageBoxHandler(previous_);
}

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents comes back early when nothing is pending; this sleep keeps the loop from
        // spinning.
        QThread::msleep(5);
    }
    return true;
}

} // namespace test
