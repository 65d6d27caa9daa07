// Every test executable runs with an application object on the offscreen
// platform, so widgets and timers work without a display, and with a state
// folder of its own (the record of former names), which the programs it
// starts inherit: nothing lands in the real home.
#include "platform/fs.h"
#include "widgets/application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string state = "/tmp/vintorel-state-XXXXXX";
    if (!mkdtemp(state.data()))
        return 2;
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int result;
    {
        TApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(state, ec);
    return result;
}
