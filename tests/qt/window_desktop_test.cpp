// The program as the desktop sees it: what `cmake --install` puts under the
// prefix, and whether the desktop's own tools accept the entry and metadata.
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <filesystem>

using test::Q;

namespace {

// A code of -1 means that the program did not start or that it crashed, so a comparison with 0
// covers these cases too.
struct Result {
    int code;
    QString output;
};
// Runs a program to its end without a shell: each argument arrives as one piece, whatever spaces
// or quotes it holds.
Result Execute(const QString& program, const QStringList& args) {
    QProcess p;
    // Standard error is joined to the output, so a check for empty output also catches warnings,
    // and a failed assertion can print everything the tool said.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {-1, program + QStringLiteral(" did not start")};
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// The text of the first element with this name.
QString Element(const QString& xmlPath, const QString& name, const QString& attribute = {}) {
    // A file that cannot be opened gives an empty string, just like an element that is not found.
    // Callers compare with a text that is not empty, so both cases fail there.
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    // atEnd() also turns true on a parse error, so broken XML ends the loop instead of holding it.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == name)
            return attribute.isEmpty() ? xml.readElementText()
                                       : xml.attributes().value(attribute).toString();
    }
    return {};
}

// The install runs once for the whole suite and its tests only read the result. A failed install
// does not stop the suite by itself, which is why each test first asserts that install.code is 0.
class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix = new test::TempDir;
        // The directory of the program under test is passed to cmake as the build tree, so the
        // binary has to lie at the top of that tree.
        const QString build = QFileInfo(QStringLiteral(VINTOREL_BINARY)).absolutePath();
        install = Execute(QStringLiteral("cmake"), {QStringLiteral("--install"), build,
                                                    QStringLiteral("--prefix"), Q(prefix->Path())});
    }
    static void TearDownTestSuite() { delete prefix; }
    static std::string Path(const std::string& relative) { return *prefix / relative; }

    // A pointer, so that the directory is made when the suite starts and removed from memory when
    // it ends, not with the other static objects of the test program.
    static inline test::TempDir* prefix = nullptr;
    static inline Result install;
};

} // namespace

TEST_F(Installed, ProgramIconEntryAndMetadataLandInTheUsualPlaces) {
    ASSERT_EQ(install.code, 0) << install.output.toStdString();
    for (const char* file :
         {"bin/vintorel", "share/applications/vintorel.desktop",
          "share/icons/hicolor/48x48/apps/vintorel.png",
          "share/icons/hicolor/scalable/apps/vintorel.svg",
          "share/metainfo/com.example.vintorel.metainfo.xml", "share/man/man1/vintorel.1.gz",
          "share/doc/vintorel/copyright", "share/doc/vintorel/changelog.gz"})
        EXPECT_TRUE(std::filesystem::is_regular_file(Path(file))) << file;
    // Being a regular file says nothing about permissions; a program installed without its
    // executable bit would pass the loop above.
    EXPECT_TRUE(QFileInfo(Q(Path("bin/vintorel"))).isExecutable());
}

TEST_F(Installed, TheIconIs48PixelsAndTheProgramShowsTheSameOne) {
    ASSERT_EQ(install.code, 0);
    const QString png = Q(Path("share/icons/hicolor/48x48/apps/vintorel.png"));
    EXPECT_EQ(QImage(png).size(), QSize(48, 48));
    // The second path starts with ":/", which is Qt's resource system: the copy built into the
    // program, not a file on disk.
    QFile installed(png), embedded(QStringLiteral(":/icons/vintorel.png"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    // Compared byte by byte, so a changed icon has to reach both the installed file and the
    // embedded one.
    EXPECT_EQ(installed.readAll(), embedded.readAll());

    const QString svg = Q(Path("share/icons/hicolor/scalable/apps/vintorel.svg"));
    EXPECT_EQ(Element(svg, QStringLiteral("svg"), QStringLiteral("viewBox")),
              QStringLiteral("0 0 48 48"));
}

TEST_F(Installed, TheDesktopEntryStartsTheInstalledProgramWithUserSettings) {
    ASSERT_EQ(install.code, 0);
    const QString entry = Q(Path("share/applications/vintorel.desktop"));
    const Result valid = Execute(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(valid.code, 0) << valid.output.toStdString();
    // The validator can print warnings and still end with code 0, so the output must be empty as
    // well.
    EXPECT_TRUE(valid.output.isEmpty()) << valid.output.toStdString();

    // By its absolute path: the menu finds it without the prefix on PATH.
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read as plain text because the exact line matters. The line breaks around "Exec=" in the
    // pattern pin the whole line: a key that only ends in "Exec" or a further argument would not
    // match.
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(
        text.contains(QStringLiteral("\nExec=%1 --user-settings\n").arg(Q(Path("bin/vintorel")))))
        << text.toStdString();

    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(desktop.value(QStringLiteral("Icon")).toString(), QStringLiteral("vintorel"));
    EXPECT_EQ(desktop.value(QStringLiteral("Name")).toString(), QStringLiteral("Vintorel"));
}

// Needs a prefix of its own and so an install of its own, apart from the shared one of the
// fixture.
TEST(DesktopEntry, APrefixWithSpacesOrQuotesIsQuotedInExec) {
    test::TempDir base;
    const std::string prefix = base / "My \"Games\" $dir";
    const QString build = QFileInfo(QStringLiteral(VINTOREL_BINARY)).absolutePath();
    const Result install =
        Execute(QStringLiteral("cmake"),
                {QStringLiteral("--install"), build, QStringLiteral("--prefix"), Q(prefix)});
    ASSERT_EQ(install.code, 0) << install.output.toStdString();
    const QString entry = Q(prefix + "/share/applications/vintorel.desktop");
    const Result valid = Execute(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_TRUE(valid.output.isEmpty()) << valid.output.toStdString();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Quoted, with ", ` and $ escaped, and the backslashes of that doubled
    // once more as the key's string value asks.
    const QString exec =
        QStringLiteral("Exec=\"%1/My \\\\\"Games\\\\\" \\\\$dir/bin/vintorel\" --user-settings")
            .arg(Q(base.Path()));
    // In the file a quote in the folder name stands as \\" and the dollar sign as \\$: one
    // backslash from the quoting of the argument, doubled by the escaping of the string. The C++
    // literal doubles each of them once more.
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(exec)) << exec.toStdString();
}

TEST_F(Installed, TheMetadataIsValidAndCarriesTheVersion) {
    ASSERT_EQ(install.code, 0);
    const QString metainfo = Q(Path("share/metainfo/com.example.vintorel.metainfo.xml"));
    // With --no-net the links in the metadata are not tried, so the result does not depend on a
    // connection.
    const Result valid =
        Execute(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(valid.code, 0) << valid.output.toStdString();
    // Element() stops at the first match, so the release that carries the current version has to
    // come first in the metadata.
    EXPECT_EQ(Element(metainfo, QStringLiteral("release"), QStringLiteral("version")),
              QStringLiteral(VINTOREL_VERSION));
    // The version is also written out here, so raising it means changing this line too.
    EXPECT_EQ(QStringLiteral(VINTOREL_VERSION), QStringLiteral("1.0.1"));
    EXPECT_EQ(Element(metainfo, QStringLiteral("launchable")), QStringLiteral("vintorel.desktop"));
    EXPECT_EQ(Element(metainfo, QStringLiteral("binary")), QStringLiteral("vintorel"));
}
