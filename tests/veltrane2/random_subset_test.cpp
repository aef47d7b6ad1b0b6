// The random-subset helpers: the partial shuffle's draws, exclusions and
// uniformity, and the ascending sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "random.h"
#include "random_subset.h"
#include "state_fixture.hpp"

using state_fixture::installed;

TEST(RandomSubset, ShuffleTakesOneDrawPerValueInAFixedOrder) {
    // Worked by hand: candidates 100 .. 109 less offset 3; draw k takes
    // position k + trunc((9 - k) u) of the running array and swaps it out.
    state_fixture::scripted script({0.5, 0.0001, 0.9999, 0.3});
    installed use(script);
    RandomPermutation2 shuffle;
    int p[4] = {-7, -7, -7, -7};
    shuffle.Next(10, 4, p, 100, 3, -1);
    EXPECT_EQ((std::vector<int>{105, 101, 109, 100}), std::vector<int>(p, p + 4));
    EXPECT_EQ(4u, script.used);
}

TEST(RandomSubset, DrawsDistinctValuesOutsideTheExclusionsWithEveryOrderEquallyLikely) {
    // Offsets 1 and 4 of 0 .. 5 are left out: 12 ordered pairs of {0, 2, 3, 5}.
    state_fixture::counting generator(0.125);
    installed use(generator);
    RandomPermutation2 shuffle;
    std::map<std::pair<int, int>, int> seen;
    const int n = 60000;
    for (int t = 0; t < n; ++t) {
        int p[2];
        shuffle.Next(6, 2, p, 10, 1, 4);
        ASSERT_NE(p[0], p[1]);
        for (const int v : p) ASSERT_TRUE(v == 10 || v == 12 || v == 13 || v == 15) << v;
        ++seen[{p[0], p[1]}];
    }
    EXPECT_EQ(2u * n, generator.used);
    ASSERT_EQ(12u, seen.size());
    double chi2 = 0;
    const double expected = n / 12.0;
    for (const auto& [pair, count] : seen) chi2 += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chi2, 31.26);  // 11 degrees of freedom, p = 0.001
}

TEST(RandomSubset, DrawingEveryCandidateGivesAPermutation) {
    state_fixture::counting generator(0.75);
    installed use(generator);
    RandomPermutation2 shuffle;
    int p[5];
    shuffle.Next(6, 5, p, 0, -1, 2);
    std::vector<int> v(p, p + 5);
    std::sort(v.begin(), v.end());
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4, 5}), v);
    EXPECT_EQ(5u, generator.used);
    shuffle.Next(6, 0, p, 0, -1, -1);  // nothing to draw
    EXPECT_EQ(5u, generator.used);
}

TEST(RandomSubset, AnExclusionOutsideTheRangeLeavesNothingOut) {
    // Offset 7 of 0 .. 4 counts as an exclusion for the check but removes no
    // candidate: the draws range over all five, never beyond them.
    state_fixture::counting generator(0.9);
    installed use(generator);
    RandomPermutation2 shuffle;
    std::set<int> seen;
    for (int t = 0; t < 200; ++t) {
        int p[4];
        shuffle.Next(5, 4, p, 0, 7, -1);
        ASSERT_EQ(4u, std::set<int>(p, p + 4).size());
        for (const int v : p) {
            ASSERT_GE(v, 0);
            ASSERT_LE(v, 4);
            seen.insert(v);
        }
    }
    EXPECT_EQ(5u, seen.size());
    int p[5];
    EXPECT_THROW(shuffle.Next(5, 5, p, 0, 7, -1), Logic_error);
}

TEST(RandomSubset, FewerCandidatesThanDrawsIsALogicErrorBeforeAnyDraw) {
    state_fixture::counting generator(0.5);
    installed use(generator);
    RandomPermutation2 shuffle;
    int p[5];
    try {
        shuffle.Next(5, 5, p, 0, 1, -1);
        FAIL() << "no error";
    } catch (const Logic_error& e) {
        EXPECT_STREQ("Newran: N - n_immune < M in RandomPermutation2", e.what());
    }
    EXPECT_THROW(shuffle.Next(5, 4, p, 0, 1, 3), Logic_error);
    EXPECT_EQ(0u, generator.used);
}

TEST(RandomSubset, SortLeavesValuesAscending) {
    int one = 42;
    RandomCombination2::SortAscending(0, &one);
    RandomCombination2::SortAscending(1, &one);
    EXPECT_EQ(42, one);
    MT generator(0.3);
    for (int n = 2; n <= 300; n += 7) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i) v.push_back(static_cast<int>(generator.Next() * 50) - 10);  // repeats too
        std::vector<int> expected = v;
        std::sort(expected.begin(), expected.end());
        RandomCombination2::SortAscending(n, v.data());
        EXPECT_EQ(expected, v) << n;
    }
    std::vector<int> descending;
    for (int i = 100; i > 0; --i) descending.push_back(i);
    RandomCombination2::SortAscending(100, descending.data());
    EXPECT_TRUE(std::is_sorted(descending.begin(), descending.end()));
}
