// The main of the tests that run on both systems: no application object,
// no display; see test::TestProcess for what it sets up.
#include "core_support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    ::testing::InitGoogleTest(&argc, argv);
    test::TestProcess process;
    return RUN_ALL_TESTS();
}
