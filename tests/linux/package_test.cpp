// The Debian package as `make package` builds it, built here by CPack from
// this build and looked into with dpkg-deb; lintian, where installed, must
// find no error in it.
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using test::Q;

namespace {

// Builds the Debian package once for the whole suite by running CPack, then examines it from
// outside with command-line tools. Every tool goes through Execute, which returns an exit code and
// the tool's text. The suite's set-up leaves CPack's result and the package's path in static
// members, and the tests only read them, so they can run alone or in any order. An empty path
// means that CPack did not leave exactly one package, so each test asserts on it before going
// further and prints CPack's output.
struct Result {
    int code;
    QString out;
};
// A code of -1 stands for a program that did not start, ran out of time or crashed, so a check
// against 0 catches these as well as an ordinary failure.
Result Execute(const QString& program, const QStringList& args, const QString& cwd = {}) {
    QProcess p;
    // One stream for both channels: a warning is found in the text whichever channel a tool prints
    // it on.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {-1, program + QStringLiteral(" did not start")};
    // Five minutes, as Qt's default of 30 seconds could cut off a slow tool.
    if (!p.waitForFinished(300000)) {
        p.kill();
        // Lets the killed child end before p is destroyed.
        p.waitForFinished(10000);
        return {-1, program + QStringLiteral(" did not finish")};
    }
    // After a crash exitCode() means nothing, so it is not passed on.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

class Package : public ::testing::Test {
  protected:
    // Runs once, before the first test. It asserts nothing itself: a failed build stays in cpack
    // and deb for the tests to report.
    static void SetUpTestSuite() {
        work = new test::TempDir;
        const QString build = QFileInfo(QStringLiteral(VINTOREL_BINARY)).absolutePath();
        // -B puts the package into the fresh temporary folder, so the search below can't pick up
        // one from an earlier build.
        cpack = Execute(QStringLiteral("cpack"),
                        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                         build + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"),
                         Q(work->Path())});
        const QStringList debs =
            QDir(Q(work->Path())).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // None or several leave deb empty rather than picking one by chance.
        if (debs.size() == 1)
            deb = Q(work->Path()) + QLatin1Char('/') + debs.first();
    }
    static void TearDownTestSuite() { delete work; }

    static Result Deb(const QStringList& args) {
        return Execute(QStringLiteral("dpkg-deb"), args + QStringList{deb});
    }
    // The field's name has to follow the archive, so this can't use Deb, which puts the archive
    // last. Trimming drops the final newline and allows exact comparison.
    static QString Field(const QString& name) {
        return Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, name})
            .out.trimmed();
    }

    static inline test::TempDir* work = nullptr;
    static inline Result cpack;
    static inline QString deb;
};

} // namespace

TEST_F(Package, IsNamedAndDescribedForDebian) {
    ASSERT_EQ(cpack.code, 0) << cpack.out.toStdString();
    ASSERT_FALSE(deb.isEmpty()) << cpack.out.toStdString();
    // Only the start is compared, because the name ends with the architecture.
    EXPECT_TRUE(QFileInfo(deb).fileName().startsWith(QStringLiteral("vintorel_1.0.1_")));
    EXPECT_EQ(Field(QStringLiteral("Package")), QStringLiteral("vintorel"));
    EXPECT_EQ(Field(QStringLiteral("Version")), QStringLiteral("1.0.1"));
    EXPECT_EQ(Field(QStringLiteral("Recommends")), QStringLiteral("wine, fonts-wine"));
    // Depends comes from the libraries the program links.
    const QString depends = Field(QStringLiteral("Depends"));
    // The name must stand alone in the list: "libc6 (>= 2.34), ..." matches libc6, while
    // "libc6-dev" does not.
    for (const char* library : {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6"})
        EXPECT_TRUE(depends.contains(
            QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(QLatin1String(library)))))
            << library << " in " << depends.toStdString();
    EXPECT_FALSE(Field(QStringLiteral("Maintainer")).isEmpty());
    EXPECT_FALSE(Field(QStringLiteral("Description")).isEmpty());
}

TEST_F(Package, HoldsTheProgramAndItsDesktopFiles) {
    ASSERT_FALSE(deb.isEmpty()) << cpack.out.toStdString();
    const Result list = Deb({QStringLiteral("--contents")});
    ASSERT_EQ(list.code, 0) << list.out.toStdString();
    // Each path is sought between a space and the line's end, so a longer name that merely begins
    // with it does not count.
    for (const char* file :
         {"./usr/bin/vintorel", "./usr/share/applications/vintorel.desktop",
          "./usr/share/icons/hicolor/48x48/apps/vintorel.png",
          "./usr/share/icons/hicolor/scalable/apps/vintorel.svg",
          "./usr/share/metainfo/com.example.vintorel.metainfo.xml",
          "./usr/share/man/man1/vintorel.1.gz", "./usr/share/doc/vintorel/copyright",
          "./usr/share/doc/vintorel/changelog.gz"})
        EXPECT_TRUE(list.out.contains(QLatin1Char(' ') + QLatin1String(file) + QLatin1Char('\n')))
            << file;
    // Owned by root, and nothing outside /usr.
    for (const QString& line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.contains(QStringLiteral(" root/root "))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral(" ./usr/"))) << line.toStdString();
    }

    // The menu entry runs the packaged program by its path, with the
    // settings in the user's folder.
    test::TempDir root;
    // Extracting only unpacks the files: nothing is installed and no root rights are needed.
    ASSERT_EQ(
        Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), deb, Q(root.Path())})
            .code,
        0);
    const std::string entry = test::ReadFile(root / "usr/share/applications/vintorel.desktop");
    // The newlines on both sides make this match the whole line, so an extra argument would fail
    // it.
    EXPECT_NE(entry.find("\nExec=/usr/bin/vintorel --user-settings\n"), std::string::npos) << entry;
    const Result version =
        Execute(Q(root / "usr/bin/vintorel"), {QStringLiteral("--version")}, Q(root.Path()));
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("Vintorel 1.0.1\n")))
        << version.out.toStdString();
    // The comma matters: an unstripped program is described as ", not stripped", which does not
    // contain ", stripped".
    const Result file = Execute(QStringLiteral("file"), {Q(root / "usr/bin/vintorel")});
    EXPECT_TRUE(file.out.contains(QStringLiteral(", stripped"))) << file.out.toStdString();
}

// What the package ships for the desktop passes the validators' strictest
// checks, offline.
TEST_F(Package, ItsDesktopEntryAndMetadataPassTheirValidators) {
    ASSERT_FALSE(deb.isEmpty()) << cpack.out.toStdString();
    test::TempDir root;
    ASSERT_EQ(
        Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), deb, Q(root.Path())})
            .code,
        0);
    const struct {
        const char* program;
        QStringList args;
        const char* file;
    } checks[] = {
        {"desktop-file-validate", {}, "usr/share/applications/vintorel.desktop"},
        {"appstream-util",
         {QStringLiteral("validate-strict"), QStringLiteral("--nonet")},
         "usr/share/metainfo/com.example.vintorel.metainfo.xml"},
        {"appstreamcli",
         {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic")},
         "usr/share/metainfo/com.example.vintorel.metainfo.xml"},
    };
    for (const auto& c : checks) {
        const QString program = QString::fromLatin1(c.program);
        // A missing validator fails the test, whereas a missing lintian only skips its own.
        ASSERT_FALSE(QStandardPaths::findExecutable(program).isEmpty())
            << c.program << " is missing: make test installs it";
        const Result valid = Execute(program, c.args + QStringList{Q(root / c.file)});
        EXPECT_EQ(valid.code, 0) << c.program << ":\n" << valid.out.toStdString();
        // desktop-file-validate says nothing when all is well; the others
        // print no warning.
        EXPECT_FALSE(valid.out.contains(QStringLiteral("warning"), Qt::CaseInsensitive))
            << c.program << ":\n"
            << valid.out.toStdString();
    }
}

TEST_F(Package, LintianFindsNoError) {
    ASSERT_FALSE(deb.isEmpty()) << cpack.out.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        GTEST_SKIP() << "lintian is not installed";
    const Result lintian = Execute(QStringLiteral("lintian"), {deb});
    // With MultilineOption "^" matches at the start of every line, not just of the whole output.
    // Only error lines count; warnings, marked "W: ", are let through.
    EXPECT_FALSE(lintian.out.contains(
        QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)))
        << lintian.out.toStdString();
}
