// What both application objects share: the title from the executable's
// name, the error box's full stop, and the guard around event handlers.
#include "commands/front.h"
#include "core_support.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// Checks three free functions without building an application object: two map text to text and run
// over case tables, while the guard gets a callback that records messages.
TEST(Front, TheTitleIsTheExecutablesNameUpToItsFirstDot) {
    const struct {
        // Owns its text because the last case joins the path at run time; a const char* would
        // dangle once that temporary is gone.
        std::string path;
        const char* title;
    } cases[] = {
        {"Vintorel.exe", "Vintorel"},
        {"VINTOREL.EXE", "Vintorel"},
        {"vintorel", "vintorel"},
        {"a.b.c", "a"},
        {".hidden", ""},
        {"X", "X"},
        {"\xC3\x89"
         "CRAN\xC3\x84.exe",
         "\xC3\x89"
         "cran\xC3\xA4"}, // the first stays, the rest lower
        {"Ab\xFF"
         "C",
         "Ab\xFF"
         "c"}, // a stray byte stays
        {std::string("folder") + test::kSeparator + "Game.Exe", "Game"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TitleFromExecutableName(c.path), c.title) << c.path;
}

// The last character decides, compared with '.' (0x2E): '/' (0x2F) and '2' gain a stop, while ')'
// (0x29), '-' (0x2D), a space and '.' itself don't. Empty text stays empty.
TEST(Front, TheErrorBoxAppendsAFullStopOnlyAfterHigherCharacters) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},       {"Disk full", "Disk full."}, {"ends.", "ends."},
        {"(x)", "(x)"}, {"trail ", "trail "},        {"slash/", "slash/."},
        {"42", "42."},  {"dash-", "dash-"},          {"\xC3\xA9", "\xC3\xA9."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(Front, TheGuardHandsOnWhatEscapesAndNothingElse) {
    std::vector<std::string> shown;
    const auto show = [&](const std::string& message) { shown.push_back(message); };
    int ran = 0;
    RunGuarded([&] { ++ran; }, show);
    RunGuarded([] { throw EWriteError("No space left on device"); }, show);
    // An exception outside the program's own types is still caught and reported, but with an empty
    // message instead of its what() text.
    RunGuarded([] { throw std::runtime_error("not ours"); }, show);
    EXPECT_EQ(ran, 1);
    // Two entries for three runs: the handler that returned normally reported nothing.
    EXPECT_EQ(shown, (std::vector<std::string>{"No space left on device", ""}));
}
