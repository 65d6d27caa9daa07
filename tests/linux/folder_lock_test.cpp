// Several real processes stepping one folder at the same time, as two
// Vintorels listing the same folder do. The folder lock keeps their steps
// apart: a step never sees another's renames between its listings (no index
// error, ever), and every file is there exactly once afterwards, also where
// renames fall back to a check and a plain rename (a file system with
// neither a no-replace rename nor hard links) and to a link and an unlink.
#include "driver_support.h"
#include "rotation_support.h"
#include "shuffle/random.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using test::DriverProcess;
using test::Files;

namespace {
constexpr auto kBound = std::chrono::seconds(120);
} // namespace

TEST(FolderLock, ProcessesSteppingOneFolderTakeTurns) {
    constexpr int n = 1000;
    constexpr int kStepsEach = 5;
    const struct {
        const char* method;
        int processes;
    } cases[] = {{"rename2", 3}, {"link", 2}, {"check", 2}, {"check", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processes << " processes, " << c.method);
        test::TempDir dir(test::FastBase());
        std::multiset<std::string> contents;
        for (int k = 0; k < n; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "track%04d.mp3", k);
            const std::string bytes = std::string(name) + "|" + std::string(k % 83, 'z');
            dir.Write(name, bytes);
            contents.insert(bytes);
        }

        std::vector<std::unique_ptr<DriverProcess>> drivers;
        for (int p = 0; p < c.processes; ++p)
            drivers.push_back(std::make_unique<DriverProcess>(
                std::vector<std::string>{"tick", dir.Path(), std::to_string(p + 1), c.method}));
        // Until each has finished some steps of its own.
        const auto done = [](const std::string& out) {
            return std::count(out.begin(), out.end(), '.');
        };
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        bool enough = false;
        while (!enough && std::chrono::steady_clock::now() < deadline) {
            enough = true;
            for (auto& d : drivers)
                enough = enough && done(d->Output()) >= kStepsEach;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (auto& d : drivers)
            d->Kill();

        long steps = 0, busy = 0;
        for (auto& d : drivers) {
            const std::string& out = d->Output();
            EXPECT_EQ(std::count(out.begin(), out.end(), 'e'), 0) << "a step ended in an error";
            EXPECT_GE(done(out), kStepsEach) << "a process never got its turn";
            steps += done(out);
            busy += std::count(out.begin(), out.end(), 'b');
        }
        const Files files = test::Snapshot(dir.Path());
        ASSERT_EQ(test::FileContents(dir.Path(), files), contents) << "a file went missing";

        // The last kills may have cut steps short; the steps after bring
        // every file back under one number of its own.
        SeedRandom(7);
        std::string stuck;
        const test::UseMethod sameMethodHere(
            dir.Path(), std::string(c.method) == "link"    ? TNoReplaceMethod::LinkUnlink
                        : std::string(c.method) == "check" ? TNoReplaceMethod::CheckThenRename
                                                           : TNoReplaceMethod::Rename2);
        EXPECT_GE(test::Recover(dir.Path(), n, contents, stuck), 0) << stuck;
        std::printf("%d processes, %s: %ld steps done, %ld times the folder was busy\n",
                    c.processes, c.method, steps, busy);
    }
}
