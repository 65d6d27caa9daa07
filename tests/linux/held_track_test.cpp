// The track the game plays: while another process holds it open (or maps
// it) across many steps, it keeps its name and its bytes at
// every step, the other files go on being shuffled, and every number from
// 0.mp3 to (n-1).mp3 is a track after each step.
#include "core_support.h"
#include "file_holder_support.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/random.h"
#include "shuffle/test_seams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sys/stat.h>

using test::FileHolder;
using test::TempDir;

namespace {
using Files = std::map<std::string, std::string>;

bool IsRotation(const Files& files, int n) {
    if (files.size() != static_cast<std::size_t>(n))
        return false;
    for (int j = 0; j < n; ++j)
        if (!files.count(NumberedName(j)))
            return false;
    return true;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

TEST(HeldTrack, KeepsItsNameAndBytesAtEveryStep) {
    constexpr int n = 400;
    constexpr int steps = 150;
    const struct {
        const char* label;
        FileHolder::Mode mode;
    } holders[] = {
        {"open", FileHolder::Mode::Open},
        {"mapped", FileHolder::Mode::Mapped},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.label);
        TempDir dir;
        std::multiset<std::string> contents;
        for (int k = 0; k < n; ++k) {
            const std::string bytes =
                "track " + std::to_string(k) + std::string(static_cast<std::size_t>(k % 13), '~');
            dir.Write("t" + std::to_string(k) + ".mp3", bytes);
            contents.insert(bytes);
        }
        SeedRandom(7);
        TFileListBox box;
        ShuffleFolderForTests(box, dir.Path());
        ASSERT_TRUE(IsRotation(test::Snapshot(dir.Path()), n));

        const std::string held = dir / "7.mp3";
        const std::string heldBytes = test::ReadFile(held);
        const ino_t heldInode = Inode(held);
        std::set<std::string> atZero; // what 0.mp3 held after each step
        {
            FileHolder holder(held, h.mode);
            for (int s = 0; s < steps; ++s) {
                ShuffleFolderForTests(box, dir.Path());
                const Files files = test::Snapshot(dir.Path());
                ASSERT_EQ(files.count("7.mp3"), 1u) << "step " << s;
                ASSERT_EQ(files.at("7.mp3"), heldBytes) << "step " << s;
                ASSERT_EQ(Inode(held), heldInode) << "step " << s;
                ASSERT_EQ(test::Contents(files), contents) << "step " << s;
                // Every number a track, none at a temporary name.
                ASSERT_TRUE(IsRotation(files, n)) << "step " << s;
                if (files.count("0.mp3"))
                    atZero.insert(files.at("0.mp3"));
            }
        }
        // The rest went on being shuffled.
        EXPECT_GT(atZero.size(), static_cast<std::size_t>(steps / 2));

        int back = 0;
        while (!IsRotation(test::Snapshot(dir.Path()), n) && back < 50) {
            ShuffleFolderForTests(box, dir.Path());
            ++back;
        }
        EXPECT_TRUE(IsRotation(test::Snapshot(dir.Path()), n));
        EXPECT_EQ(test::Contents(test::Snapshot(dir.Path())), contents);
        std::printf("held %s over %d steps: kept its name and bytes; rotation back %d step(s) "
                    "after release\n",
                    h.label, steps, back);
    }
}
