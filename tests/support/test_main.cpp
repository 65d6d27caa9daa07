// Every test executable runs with an application object on the offscreen
// platform, so widgets and timers work without a display, and with a state
// folder of its own (test::TestProcess).
#include "core_support.h"
#include "widgets/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::TestProcess process;
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
