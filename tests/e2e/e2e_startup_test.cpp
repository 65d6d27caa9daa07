#include "e2e_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

TEST(EndToEnd, WindowShowsAndAltCClosesItWithExitCodeZero) {
    test::TempDir dir;
    // With settings present, no "Can't load" box comes before the window.
    dir.Write("Setting.dat", "c:\\mugen\\mugen.exe\r\n90\r\n");
    e2e::App app(dir.Path());
    const auto window = app.WaitForWindow(QStringLiteral("Settings - Vintorel"));
    ASSERT_TRUE(window) << app.Output().toStdString();
    app.Keys(*window, QStringLiteral("alt+c"));
    const auto code = app.WaitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}
