// The command line of the real binary, with no display: none of this may
// need one.
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Starts the real binary with various arguments in a temporary folder, without the display
// variables, and checks its exit status and what it writes to each stream. Vintorel runs it once
// and returns an Outcome, whose code stays -1 unless the process ended normally, a value that no
// test expects. A table covers options, wrong use and the missing display, and the remaining tests
// look closely at the help and version texts.
struct Outcome {
    int code = -1;
    QString out, err;
};

Outcome Vintorel(const std::string& cwd, const QStringList& args) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(cwd));
    p.start(QStringLiteral(VINTOREL_BINARY), args);
    // Also false when the binary can't be started. The second wait lets the killed child end
    // before its QProcess is destroyed, and the caller gets the default Outcome: -1 and two empty
    // strings.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(10000);
        return {};
    }
    // The exit code means something only after a normal exit, so a crash becomes -1 and can't pass
    // for a real status.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

TEST(CommandLine, HelpVersionAndWrongUseNeedNoDisplay) {
    // Statuses in the table: 0 for an answered request, 2 for wrong use, 1 when the window has no
    // session to open in.
    const struct {
        QStringList args;
        int code;
        const char* out; // contained in standard output ("" for none at all)
        const char* err; // contained in standard error ("" for none at all)
    } cases[] = {
        {{QStringLiteral("--version")}, 0, "Vintorel 1.0.1\n", ""},
        {{QStringLiteral("-v")}, 0, "Vintorel 1.0.1\n", ""},
        {{QStringLiteral("--help")}, 0, "Usage: vintorel", ""},
        {{QStringLiteral("--bogus")}, 2, "", "vintorel: Unknown option 'bogus'."},
        {{QStringLiteral("-x")}, 2, "", "Unknown option 'x'."},
        {{QStringLiteral("stray")}, 2, "", "Unexpected argument 'stray'."},
        {{QStringLiteral("--wrap")}, 2, "", "--wrap needs a command"},
        {{QStringLiteral("--wrap"), QStringLiteral("--restore-names"), QStringLiteral("--"),
          QStringLiteral("x")},
         2,
         "",
         "can't be used together"},
        {{QStringLiteral("--user-settings"), QStringLiteral("--help")}, 0, "Options:", ""},
        // The window needs a graphical session; without one it says so.
        {{}, 1, "", "no graphical session"},
        {{QStringLiteral("--user-settings")}, 1, "", "no graphical session"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so a file found at the end was written by that very run.
        test::TempDir cwd;
        const Outcome run = Vintorel(cwd.Path(), c.args);
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.code, c.code) << what << "\n" << run.err.toStdString();
        // An empty string in the table demands an empty stream. For --bogus, standard output must
        // hold nothing while standard error contains the message, so errors can't end up in the
        // wrong stream. QString() compares equal to any empty string.
        if (*c.out)
            EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.out)))
                << what << run.out.toStdString();
        else
            EXPECT_EQ(run.out, QString()) << what;
        if (*c.err)
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.err)))
                << what << run.err.toStdString();
        else
            EXPECT_EQ(run.err, QString()) << what;
        // An unfinished last line would run into the shell's next prompt.
        if (c.code != 0) {
            EXPECT_TRUE(run.err.endsWith(QLatin1Char('\n'))) << what;
        }
        EXPECT_TRUE(test::Snapshot(cwd.Path()).empty()) << what << ": nothing written";
    }
}

// A terminal of 80 columns shows every line whole; the help says where to
// report problems, the version whose it is and under which licence.
TEST(CommandLine, HelpFits79ColumnsAndBothSayWhoToTurnTo) {
    test::TempDir cwd;
    const Outcome help = Vintorel(cwd.Path(), {QStringLiteral("--help")});
    ASSERT_EQ(help.code, 0);
    const QStringList lines = help.out.split(QLatin1Char('\n'));
    // Without this, an empty or cut-off help text would pass the width check below.
    EXPECT_GT(lines.size(), 20);
    for (const QString& line : lines)
        EXPECT_LE(line.size(), 79) << line.toStdString();
    // The leading line break pins the sentence to the start of a line.
    EXPECT_TRUE(help.out.contains(QStringLiteral("\nReport problems to <vintorel@example.com>")))
        << help.out.toStdString();

    const Outcome version = Vintorel(cwd.Path(), {QStringLiteral("--version")});
    ASSERT_EQ(version.code, 0);
    // The text ends in a line break, which would add an empty part to the list. Skipping empty
    // parts leaves just the lines with text, and the count must hold before they are indexed.
    const QStringList said = version.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 3) << version.out.toStdString();
    EXPECT_EQ(said[0], QStringLiteral("Vintorel 1.0.1"));
    EXPECT_TRUE(said[1].startsWith(QStringLiteral("Copyright 2026 "))) << said[1].toStdString();
    EXPECT_TRUE(said[2].startsWith(QStringLiteral("MIT licence"))) << said[2].toStdString();
}

// The exit status needs no check of its own here: a run that timed out gives empty output, and
// every name looked for would be missing. COMMAND and FOLDER are the placeholders for arguments,
// and the path tells where the user's settings lie.
TEST(CommandLine, HelpNamesEveryOption) {
    test::TempDir cwd;
    const Outcome run = Vintorel(cwd.Path(), {QStringLiteral("--help")});
    for (const char* option : {"--help", "--version", "--user-settings", "--wrap",
                               "--restore-names", "COMMAND", "FOLDER", "~/.config/vintorel/"})
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(option))) << option;
    // Qt's own options are accepted but not advertised.
    EXPECT_FALSE(run.out.contains(QStringLiteral("platform")));
}
