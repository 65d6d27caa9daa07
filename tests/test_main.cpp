// Every test executable runs with an application object on the offscreen
// platform, so widgets and timers work without a display.
#include "platform/fs.h"
#include "widgets/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
