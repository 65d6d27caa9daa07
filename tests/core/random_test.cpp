#include "shuffle/random.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Random, SeedZeroGivesKnownDraws) {
    SeedRandom(0);
    const int expected[] = {346, 130, 10982, 1090, 11656, 7117};
    for (int e : expected)
        EXPECT_EQ(NextRandom(), e);
}

TEST(Random, SeedOneSkipsTheFirstDrawOfSeedZero) {
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 130);
    EXPECT_EQ(NextRandom(), 10982);
    EXPECT_EQ(NextRandom(), 1090);
}

TEST(Random, ShuffleIndicesOfFiveAfterSeedZero) {
    SeedRandom(0);
    EXPECT_EQ(ShuffleIndices(5), (std::vector<std::int32_t>{4, 2, 3, 0, 1}));
    // Four draws were used: the fifth is next.
    EXPECT_EQ(NextRandom(), 11656);
}

TEST(Random, SmallCountsDrawNothing) {
    SeedRandom(0);
    EXPECT_TRUE(ShuffleIndices(0).empty());
    EXPECT_EQ(ShuffleIndices(1), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(ShuffleIndices(-3).size(), 0u);
    EXPECT_EQ(NextRandom(), 346);
}

TEST(Random, TwoFilesFollowTheParityOfOneDraw) {
    SeedRandom(0); // first draw 346, even
    EXPECT_EQ(ShuffleIndices(2), (std::vector<std::int32_t>{1, 0}));
    // Next draw is 130, even again; then 10982, even; then 1090; then 11656; then 7117, odd.
    SeedRandom(0);
    for (int i = 0; i < 5; ++i)
        NextRandom();
    EXPECT_EQ(ShuffleIndices(2), (std::vector<std::int32_t>{0, 1}));
}

// Finds a seed whose first draw is the wanted value, by walking the states.
static std::uint32_t StateBeforeDraw(int wanted) {
    for (std::uint64_t s = 0; s < (1ull << 32); s += 1) {
        const auto next = static_cast<std::uint32_t>(s) * 22695477u + 1u;
        if (static_cast<int>((next >> 16) & 0x7FFF) == wanted)
            return static_cast<std::uint32_t>(s);
    }
    return 0;
}

// SeedRandom advances once, so seeding with x sets state f(x); we need a seed
// whose advanced state is the wanted state.
static void SetStateBeforeDraw(int wanted) {
    const std::uint32_t target = StateBeforeDraw(wanted);
    // Inverse of the step: state = (target - 1) * inverse(22695477).
    std::uint32_t inv = 1;
    for (int i = 0; i < 5; ++i)
        inv *= 2u - 22695477u * inv;
    SeedRandom((target - 1u) * inv);
}

TEST(Random, RandomBelowDiscardsTheIncompleteLastGroup) {
    struct Case {
        std::uint32_t bound;
        int firstDraw;
        bool discarded;
    };
    const Case cases[] = {
        {3, 32766, true},  {3, 32767, true},  {3, 32765, false}, {5, 32765, true},
        {5, 32764, false}, {2, 32767, false}, {4, 32767, false}, {32768, 32767, false},
    };
    for (const auto& c : cases) {
        SetStateBeforeDraw(c.firstDraw);
        NextRandom();
        const auto second = static_cast<std::uint32_t>(NextRandom());
        const std::uint32_t expected =
            c.discarded ? second % c.bound : static_cast<std::uint32_t>(c.firstDraw) % c.bound;
        SetStateBeforeDraw(c.firstDraw);
        EXPECT_EQ(RandomBelow(c.bound), expected)
            << "bound " << c.bound << " first draw " << c.firstDraw;
    }
}

TEST(Random, BoundsAbove32768CombineTwoDraws) {
    SeedRandom(0);
    const auto a = static_cast<std::uint32_t>(NextRandom());
    const auto b = static_cast<std::uint32_t>(NextRandom());
    const std::uint32_t ret = (a << 15) | b; // 346, 130: well inside the complete groups
    SeedRandom(0);
    EXPECT_EQ(RandomBelow(40000), ret % 40000);
    EXPECT_EQ(NextRandom(), 10982);
}

TEST(Random, EachThreadStartsFromStateOne) {
    SeedRandom(12345);
    int first = -1;
    std::thread([&] { first = NextRandom(); }).join();
    // State 1 advanced once is the state after seeding 0: the first draw is 346.
    EXPECT_EQ(first, 346);
}

TEST(Random, ShuffleIndicesIsAPermutationForLargeCounts) {
    SeedRandom(7);
    const auto v = ShuffleIndices(70000);
    std::vector<bool> seen(v.size());
    for (auto x : v) {
        ASSERT_GE(x, 0);
        ASSERT_LT(static_cast<std::size_t>(x), v.size());
        ASSERT_FALSE(seen[static_cast<std::size_t>(x)]);
        seen[static_cast<std::size_t>(x)] = true;
    }
}
