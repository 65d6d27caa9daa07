/*
 * Starts the program as a child process and works its windows from outside, with a separate
 * xdotool run for each search, key press or pointer move. App owns the process, and the window id
 * that WaitForWindow finds is what Keys and Click take. StartedApp puts the usual order on top:
 * settings file, program start, main window, then input and a checked exit. Its copy of the output
 * grows with each call and goes into the failure messages.
 */
#include "e2e_support.h"

#include "core_support.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

namespace e2e {

QString Xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    // A search without a hit prints nothing, so callers take an empty string as "not found". The
    // wait is bounded to 10 seconds.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

std::optional<QString> WindowTitled(const QString& title) {
    const QString ids =
        Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    // The ids come one to a line, and the first whose own name equals the title wins.
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (Xdotool({QStringLiteral("getwindowname"), id}) == title)
            return id;
    return std::nullopt;
}

App::App(const std::string& cwd, const QStringList& extraEnv, const QStringList& args) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // These come after the platform entry, so a test can override that too. The split is at the
    // first "=", which lets a value hold more of them: "A=b=c" sets A to "b=c".
    for (const QString& kv : extraEnv) {
        const auto eq = kv.indexOf(QLatin1Char('='));
        env.insert(kv.left(eq), kv.mid(eq + 1));
    }
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(QString::fromStdString(cwd));
    // Error output joins standard output, so Output() gives both in one stream.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(VINTOREL_BINARY), args);
    process_.waitForStarted(10000);
}

App::~App() {
    // A test that stops halfway leaves the program running; it is killed and waited for, so that
    // its windows don't linger into the next test.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

std::optional<QString> App::WaitForWindow(const QString& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // xdotool takes the name as a regular expression: the title is escaped to match literally, and
    // the anchors keep longer titles out.
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    for (;;) {
        // --all: xdotool matches any one condition by default.
        const QString ids =
            Xdotool({QStringLiteral("search"), QStringLiteral("--all"),
                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(process_.processId()), QStringLiteral("--name"), pattern});
        // With several matching windows, the last id listed is used.
        if (!ids.isEmpty())
            return ids.split(QLatin1Char('\n')).last();
        // The deadline is checked after the search, so even a zero timeout looks once.
        if (std::chrono::steady_clock::now() >= deadline || !Running())
            return std::nullopt;
        QThread::msleep(50);
    }
}

void App::Keys(const QString& window, const QString& keys) {
    // The keys go to whichever window has the focus, not to a named one, so the focus must have
    // arrived before they are sent.
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void App::Click(const QString& window, int x, int y) {
    // "--sync" waits for the pointer to move: when it is there already (an
    // earlier program's window at the same place) it would wait until
    // xdotool gives up, so it is moved next to the point first.
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
             QString::number(x + 1), QString::number(y)});
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
             window, QString::number(x), QString::number(y)});
    // The click lands wherever the pointer is, so it has to follow the moves.
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

std::optional<int> App::WaitForExit(std::chrono::milliseconds timeout) {
    if (!process_.waitForFinished(static_cast<int>(timeout.count())))
        return std::nullopt;
    return process_.exitCode();
}

bool App::Running() const {
    return process_.state() != QProcess::NotRunning;
}

QString App::Output() const {
    // readAll takes the bytes out of the process's buffer and so is not const, hence the cast.
    return QString::fromUtf8(const_cast<QProcess&>(process_).readAll());
}

namespace {
// The settings are on disk before the program starts; returns the folder.
const std::string& WithSettings(const std::string& start, const std::string& settings) {
    test::WriteFile(start + "/Setting.dat", settings);
    return start;
}
} // namespace

// The settings are written while app_'s argument is evaluated, which puts them before the start. A
// window that never shows raises nothing here: window_ stays empty, and a test must check Window()
// before Keys or Click, which dereference it.
StartedApp::StartedApp(const std::string& start, const std::string& settings,
                       const QStringList& extraEnv)
    : app_(WithSettings(start, settings), extraEnv) {
    window_ = app_.WaitForWindow(QStringLiteral("Settings - Vintorel"));
}

QString StartedApp::Output() {
    // QProcess reads what the program wrote as its events come.
    QCoreApplication::processEvents();
    output_ += app_.Output();
    return output_;
}

::testing::AssertionResult StartedApp::ExitsWithZero(std::chrono::milliseconds timeout) {
    // No exit code means the wait ran out; that and a nonzero code are reported apart, each with
    // the output so far.
    const auto code = app_.WaitForExit(timeout);
    if (!code)
        return ::testing::AssertionFailure() << "still running after " << timeout.count() << " ms\n"
                                             << Output().toStdString();
    if (*code != 0)
        return ::testing::AssertionFailure() << "exit code " << *code << "\n"
                                             << Output().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartedApp::CloseExitsWithZero() {
    // Needs the main window, as Keys does.
    Keys(QStringLiteral("alt+c"));
    return ExitsWithZero();
}

} // namespace e2e
