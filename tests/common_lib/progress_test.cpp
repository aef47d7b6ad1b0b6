#include "progress.hpp"

#include <gtest/gtest.h>

// Which counts a loop shows, worked by hand: on a terminal every new count;
// elsewhere the first, the first count of each whole percent, and the last.
TEST(progress, WhichCountsAreShown) {
    struct {
        int64_t k, n, shown;
        bool terminal, due;
    } cases[] = {
        {1, 1000, -1, false, true},    // the first line
        {2, 1000, 1, false, false},    // 0.2 %: still the first percent
        {10, 1000, 9, false, true},    // 1 %
        {11, 1000, 10, false, false},
        {999, 1000, 990, false, false}, // 99.9 %
        {1000, 1000, 990, false, true}, // the last
        {1000, 1000, 1000, false, false}, // shown already
        {1000, 1000, 1000, true, false},
        {2, 1000, 1, true, true},       // a terminal shows every count
        {3, 7, 2, false, true},         // fewer than 100 steps: every count
        {0, 0, -1, false, true},        // an empty loop shows 0/0
        {0, 0, -1, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.due, progress::due(c.k, c.n, c.shown, c.terminal))
            << c.k << "/" << c.n << " after " << c.shown << (c.terminal ? " on a terminal" : " in a file");
}

// A loop of 250 steps shows 101 lines in a file: 1, then 3, 5, 8, 10, ...
// (each count that reaches a new percent), up to 250.
TEST(progress, ALongLoopShowsOneLinePerPercent) {
    std::vector<int64_t> shown_counts;
    int64_t shown = -1;
    for (int64_t k = 1; k <= 250; k++)
        if (progress::due(k, 250, shown, false)) shown_counts.push_back(shown = k);
    ASSERT_EQ(101u, shown_counts.size());
    EXPECT_EQ((std::vector<int64_t>{1, 3, 5, 8, 10, 13}),
              std::vector<int64_t>(shown_counts.begin(), shown_counts.begin() + 6));
    EXPECT_EQ(250, shown_counts.back());
}
