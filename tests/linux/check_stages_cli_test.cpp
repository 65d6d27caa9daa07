// "vintorel --check-stages", the real binary without a display: the game and
// the folders of "Setting.dat" (the start folder's, or the user's with
// --user-settings), one line per stage in select.def's order, and the exit
// status.
#include "stage_tree_support.h"
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TRun {
    int code;
    std::string out, err;
};

// The child inherits the test's environment minus the display variables, so a run from a desktop
// session behaves like one without a display. The pairs in env go in after that removal and win
// over inherited values.
TRun CheckStages(const std::string& cwd, const QStringList& args, const QStringList& env = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Only the first '=' separates name from value: "WINEPREFIX=/tmp/a=b" sets WINEPREFIX to
    // "/tmp/a=b".
    for (const QString& pair : env)
        environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(cwd));
    process.start(QStringLiteral(VINTOREL_BINARY), args);
    // False after a minute, and also when the binary could not be started at all.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

void WriteSettings(const std::string& file, const std::string& game,
                   const std::vector<std::string>& folders) {
    // The layout is a UTF-8 byte order mark, the game's path, a line with 90, then one folder per
    // line, each line ending in CR LF.
    std::string bytes = "\xEF\xBB\xBF" + game + "\r\n90\r\n";
    for (const std::string& folder : folders)
        bytes += folder + "\r\n";
    test::WriteFile(file, bytes);
}

TEST(CheckStagesCommand, PrintsEveryStagesVerdictInSelectOrder) {
    test::TempDir game, start;
    const std::vector<std::string> folders = stagetree::MakeGameTree(game.Path());
    WriteSettings(start / "Setting.dat", game / "mugen.exe", folders);

    const TRun run = CheckStages(start.Path(), {QStringLiteral("--check-stages")});
    // The whole tree gives 1; the next test gets 0 from a list cut down to stages that play.
    EXPECT_EQ(run.code, 1) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    for (const stagetree::TStage& stage : stagetree::kStages) {
        // Stops at the first missing line, since the checks below would otherwise look at a line
        // that was never read.
        ASSERT_TRUE(std::getline(lines, line)) << run.out;
        // For a stage named stages/upper.def with the verdict shuffled, the line must begin
        // "stages/upper.def: shuffled: ". The reason may stand anywhere in the line. A line
        // shorter than the head is no problem for substr, which returns what there is.
        const std::string head = std::string(stage.Named) + ": " + stage.Verdict + ": ";
        EXPECT_EQ(line.substr(0, head.size()), head) << line;
        EXPECT_NE(line.find(stage.Reason), std::string::npos) << line;
    }
    // One line per stage and nothing after them.
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST(CheckStagesCommand, ExitsZeroWhenEveryStagePlaysAndTwoWithoutTheGame) {
    test::TempDir game, start, config;
    const std::vector<std::string> folders = stagetree::MakeGameTree(game.Path());
    // One shuffled and one fixed stage only, from the user's Setting.dat.
    test::WriteFile(game / "data/select.def",
                    "[Characters]\nkfm, stages/upper.def\n[ExtraStages]\nstages/fixed.def\n");
    test::MakeFolder(config / "vintorel");
    // The start folder gets no Setting.dat, so a status of 0 shows that the settings came from the
    // folder under XDG_CONFIG_HOME.
    WriteSettings(config / "vintorel/Setting.dat", game / "mugen.exe", folders);
    const QStringList env{QStringLiteral("XDG_CONFIG_HOME=") + test::Q(config.Path())};
    TRun run = CheckStages(
        start.Path(), {QStringLiteral("--user-settings"), QStringLiteral("--check-stages")}, env);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    // Compared whole, so order counts: the stage named beside a character comes before the one
    // under ExtraStages.
    EXPECT_EQ(run.out,
              "stages/upper.def: shuffled: a different one of the 4 tracks in sound each time\n"
              "stages/fixed.def: fixed: stages/fixed.def line 2: fixed/theme.mp3 plays "
              "every time: point it at sound/0.mp3 to shuffle it\n");

    // The game's files gone, and no Setting.dat at all: 2, said on stderr.
    std::remove((game / "data/mugen.cfg").c_str());
    // Setting.dat is still in place here, so the failure comes from the game's folder alone.
    // Standard output must stay empty, with no verdicts before the error.
    run = CheckStages(start.Path(),
                      {QStringLiteral("--user-settings"), QStringLiteral("--check-stages")}, env);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Can't find data/mugen.cfg"), std::string::npos) << run.err;
    // Without --user-settings the start folder is searched, and it holds no Setting.dat.
    run = CheckStages(start.Path(), {QStringLiteral("--check-stages")});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("Setting.dat"), std::string::npos) << run.err;

    run = CheckStages(start.Path(), {QStringLiteral("--help")});
    EXPECT_NE(run.out.find("--check-stages"), std::string::npos);
    run = CheckStages(start.Path(), {QStringLiteral("--check-stages"), QStringLiteral("x")});
    EXPECT_EQ(run.code, 2);
}

// Wine maps drive letters through links in the prefix's dosdevices folder, so c: is made to point
// at the temporary drive. The path in the settings is spelled "game" where the disk has "Game", so
// on a case-sensitive file system it is found only if case is ignored, as Windows does.
TEST(CheckStagesCommand, AWindowsGamePathIsReadInWinesPrefix) {
    test::TempDir drive, prefix, start;
    test::MakeFolder(drive / "Game");
    const std::vector<std::string> folders = stagetree::MakeGameTree(drive / "Game");
    test::MakeFolder(prefix / "dosdevices");
    ASSERT_EQ(symlink(drive.Path().c_str(), (prefix / "dosdevices/c:").c_str()), 0);
    WriteSettings(start / "Setting.dat", "c:\\game\\MUGEN.EXE", folders);
    const TRun run = CheckStages(start.Path(), {QStringLiteral("--check-stages")},
                                 {QStringLiteral("WINEPREFIX=") + test::Q(prefix.Path())});
    // The same kind of tree as in the first test, hence the same status.
    EXPECT_EQ(run.code, 1) << run.err;
    // Only the first line is compared, which is enough to show that the game was found through the
    // prefix.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "stages/Shuffled.def: shuffled: a different one of the 4 tracks in sound each time");
}

} // namespace
