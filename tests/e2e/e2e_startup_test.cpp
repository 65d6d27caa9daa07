#include "e2e_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

TEST(EndToEnd, WindowShowsAndAltCClosesItWithExitCodeZero) {
    test::TempDir dir;
    // With settings present, no "Can't load" box comes before the window.
    e2e::StartedApp app(dir.Path(), "c:\\mugen\\mugen.exe\r\n90\r\n");
    ASSERT_TRUE(app.Window()) << app.Output().toStdString();
    EXPECT_TRUE(app.CloseExitsWithZero());
}
