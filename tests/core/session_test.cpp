// A tick over the folders of a list, with each way a front lets a failing
// folder go: the error ends the tick and goes to the caller, or the folder is
// reported once and the tick goes on; and a tick stopped between folders.
#include "core_support.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "shuffle/former_names.h"
#include "shuffle/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using test::TempDir;

namespace {
// Puts a folder that doesn't exist between two that do, so a test can see what happened before the
// failure and after it. The order of the members matters: folders is built from root, and the
// session is given listing and names, so all three must be constructed first.
struct Fixture : ::testing::Test {
    TempDir root;
    std::vector<std::string> folders{root / "a", root / "missing", root / "b"};
    TFileListBox listing;
    TFormerNames names;
    TShuffleSession session{listing, names};

    void SetUp() override {
        for (const std::string& name : {std::string("a"), std::string("b")}) {
            std::filesystem::create_directory(test::NativePath(root / name));
            test::WriteFile(root / name + test::kSeparator + "x.mp3", "x");
            test::WriteFile(root / name + test::kSeparator + "y.mp3", "y");
        }
    }
    // SetUp writes x.mp3 and y.mp3 alone, so a 0.mp3 can come from nothing but a tick that renamed
    // the folder's files.
    bool Numbered(const std::string& folder) const {
        return test::Exists(folder + test::kSeparator + "0.mp3");
    }
    // Both callables look into folders when they are called, so a test may change the list before
    // a tick. The default policy holds no functions: nothing stops the tick and nothing takes
    // reports.
    void Tick(const TTickPolicy& policy = {}) {
        session.Tick([&] { return folders.size(); }, [&](std::size_t i) { return folders[i]; },
                     policy);
    }
};
} // namespace

TEST_F(Fixture, WithoutReportAnErrorEndsTheTick) {
    EXPECT_THROW(Tick(), EInOutError);
    EXPECT_TRUE(Numbered(folders[0]));
    EXPECT_FALSE(Numbered(folders[2])) << "folders after the failing one wait for the next tick";
}

TEST_F(Fixture, WithReportAFailingFolderIsToldOnceUntilItSteps) {
    std::vector<std::string> said;
    const TTickPolicy policy{{}, [&](const std::string& message) { said.push_back(message); }};
    Tick(policy);
    EXPECT_TRUE(Numbered(folders[0]));
    EXPECT_TRUE(Numbered(folders[2]));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(folders[1]), std::string::npos) << said[0];

    Tick(policy);
    EXPECT_EQ(said.size(), 1u) << "still failing: not told again";

    // An empty folder is enough for a step without error, and being empty is also what lets the
    // remove below succeed.
    std::filesystem::create_directory(test::NativePath(folders[1]));
    Tick(policy);
    EXPECT_EQ(said.size(), 1u);
    std::filesystem::remove(test::NativePath(folders[1]));
    Tick(policy);
    EXPECT_EQ(said.size(), 2u) << "failing again after a step without error: told again";
}

TEST_F(Fixture, StopIsAskedBeforeEachFolder) {
    folders.erase(folders.begin() + 1);
    int asked = 0;
    // The first question, before a, gets false and the second, before b, gets true, so a is
    // numbered and b is not.
    Tick({[&] { return ++asked == 2; }, [](const std::string&) {}});
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Numbered(folders[0]));
    EXPECT_FALSE(Numbered(folders[1]));

    // Two folders raise the count from -10 to -8. Stopping would take ten questions, so this tick
    // runs to its end and the count shows how often it asked.
    asked = -10;
    Tick({[&] { return ++asked == 0; }, [](const std::string&) {}});
    EXPECT_EQ(asked, -8) << "not asked after the last folder";
}
