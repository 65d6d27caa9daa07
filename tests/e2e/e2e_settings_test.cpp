// The real program with "Setting.dat" in the folder it starts from.
#include "e2e_support.h"
#include "test_support.h"

#include <QThread>
#include <gtest/gtest.h>

#include <optional>

namespace {

// The message boxes carry the application's title.
const QString BoxTitle = QStringLiteral("vintorel");
const QString WindowTitle = QStringLiteral("Settings - Vintorel");

bool Visible(const QString& title) {
    return e2e::WindowTitled(title).has_value();
}

// Polls every 50 ms for at most 600 rounds, about 30 s, and gives up early once the program has
// ended, so a crash at startup doesn't cost the full wait. An empty result means no such window
// was found.
std::optional<QString> WaitForTitled(const e2e::App& app, const QString& title) {
    for (int i = 0; i < 600 && app.Running(); ++i) {
        if (auto id = e2e::WindowTitled(title))
            return id;
        QThread::msleep(50);
    }
    // One last look, for a window that came up during the final sleep.
    return e2e::WindowTitled(title);
}

// Allows 400 polls of 50 ms, about 20 s, and returns false if the window is still there after
// them.
bool WaitUntilGone(const QString& title) {
    for (int i = 0; i < 400; ++i) {
        if (!Visible(title))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

TEST(EndToEndSettings, StartWithoutTheFileThenSaveWritesTheDesignedValues) {
    test::TempDir dir;
    e2e::App app(dir.Path());

    const auto cantLoad = WaitForTitled(app, BoxTitle);
    ASSERT_TRUE(cantLoad) << app.Output().toStdString();
    // Only meaningful while the box is still unanswered: Return below lets the start go on to the
    // window.
    EXPECT_FALSE(Visible(WindowTitle)) << "the box comes before the window";
    app.Keys(*cantLoad, QStringLiteral("Return"));

    const auto window = app.WaitForWindow(WindowTitle);
    ASSERT_TRUE(window) << app.Output().toStdString();
    EXPECT_TRUE(test::Snapshot(dir.Path()).empty()) << "nothing written before Save";
    app.Keys(*window, QStringLiteral("alt+s"));

    const auto saved = WaitForTitled(app, BoxTitle);
    ASSERT_TRUE(saved) << app.Output().toStdString();
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows: joined up, the "c" of "c:" would become part of \xBF.
    const std::string expected = "\xEF\xBB\xBF"
                                 "c:\\mugen\\mugen.exe\r\n90\r\n";
    EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), expected) << "written before it says so";
    app.Keys(*saved, QStringLiteral("Return"));
    // The box has to be gone before the next shortcut goes to the settings window.
    ASSERT_TRUE(WaitUntilGone(BoxTitle));

    app.Keys(*window, QStringLiteral("alt+c"));
    const auto code = app.WaitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    // Compares the whole folder, so a leftover temporary file or a rewrite on closing fails here
    // too.
    EXPECT_EQ(test::Snapshot(dir.Path()),
              (std::map<std::string, std::string>{{"Setting.dat", expected}}));
}

TEST(EndToEndSettings, WithUserSettingsAFirstStartOpensQuietlyAndSavesInTheUserConfigFolder) {
    // Two separate folders, so that the checks at the end can tell which one the save went to.
    test::TempDir dir, config;
    e2e::App app(dir.Path(),
                 {QStringLiteral("XDG_CONFIG_HOME=") + QString::fromStdString(config.Path())},
                 {QStringLiteral("--user-settings")});

    // The menu entry's first start: the window, and no box before it.
    const auto window = app.WaitForWindow(WindowTitle);
    ASSERT_TRUE(window) << app.Output().toStdString();
    EXPECT_FALSE(Visible(BoxTitle)) << "a first start in the user's folder says nothing";
    app.Keys(*window, QStringLiteral("alt+s"));
    const auto saved = WaitForTitled(app, BoxTitle);
    ASSERT_TRUE(saved) << app.Output().toStdString();
    app.Keys(*saved, QStringLiteral("Return"));
    ASSERT_TRUE(WaitUntilGone(BoxTitle));
    app.Keys(*window, QStringLiteral("alt+c"));
    ASSERT_TRUE(app.WaitForExit());

    // The test never creates the "vintorel" subfolder, so saving has to make it.
    EXPECT_EQ(test::ReadFile(config / "vintorel/Setting.dat"), "\xEF\xBB\xBF"
                                                               "c:\\mugen\\mugen.exe\r\n90\r\n");
    EXPECT_TRUE(test::Snapshot(dir.Path()).empty()) << "nothing in the start directory";
}

TEST(EndToEndSettings, AnEmptyFileFailsTheStartWithExitCodeZero) {
    test::TempDir dir;
    // Present but zero bytes long, unlike the missing file above, after whose box the window still
    // opens.
    dir.Write("Setting.dat", "");
    e2e::App app(dir.Path());

    const auto error = WaitForTitled(app, BoxTitle);
    ASSERT_TRUE(error) << app.Output().toStdString();
    EXPECT_FALSE(Visible(WindowTitle));
    app.Keys(*error, QStringLiteral("Return"));
    const auto code = app.WaitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    // The failed start must leave the file empty, not fill it with the default values.
    EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), "");
}
