/*
 * Checks the vector and genotype helpers of autils on small literal inputs, then the cutting of
 * item lists into overlapping runs. The fixed cases pin exact results, while longer lists are held
 * only to the properties that a valid cut must have. A local helper turns plain numbers into the
 * nested vectors that decompose takes and flattens its runs again, so expectations can be written
 * as lists of numbers.
 */
#include "utils/autils.h"
#include "utils/putils.h"

#include <gtest/gtest.h>

TEST(autils, ArgmaxTakesTheFirstOfEqualMaxima) {
    EXPECT_EQ(1, autils::max(std::vector<double>{3, 7, 7}));
    EXPECT_EQ(0, autils::max(std::vector<double>{-2e300, -3e300}));
    // An empty vector also gives 0, so the result is a usable index only when the vector has
    // elements.
    EXPECT_EQ(0, autils::max(std::vector<double>{}));
    EXPECT_EQ(2, autils::max(std::vector<int>{-5, 0, 4, 4}));
}

TEST(autils, DuoAndTrioChecks) {
    EXPECT_EQ(-1, autils::checkDuo(0, 0, 1, 1));
    EXPECT_EQ(1, autils::checkDuo(0, 1, 0, 0));
    EXPECT_EQ(0, autils::checkDuo(0, 0, 0, 1));
    // A value other than 0 and 1 gives 0, even beside a pair that would otherwise conflict; the 9
    // in the last trio has the same effect.
    EXPECT_EQ(0, autils::checkDuo(2, 0, 1, 1));
    EXPECT_EQ(2, autils::checkTrio(0, 1, 0, 1, 0, 0));
    EXPECT_EQ(0, autils::checkTrio(0, 1, 0, 1, 0, 1));
    EXPECT_EQ(-1, autils::checkTrio(0, 0, 0, 1, 1, 1));
    EXPECT_EQ(0, autils::checkTrio(0, 0, 1, 1, 0, 1));
    EXPECT_EQ(1, autils::checkTrio(0, 1, 1, 1, 0, 1));
    EXPECT_EQ(0, autils::checkTrio(0, 1, 1, 1, 0, 9));
    std::vector<int> out = {7};
    // The 7 already in out must vanish: the result holds only the positions of the true entries.
    autils::findUniqueSet(std::vector<bool>{false, true, true, false, true}, out);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), out);
}

namespace {

// Items 0 .. n-1 cut by decompose; returns each run as its list of item values.
std::vector<std::vector<int>> cut(int min, int n) {
    std::vector<std::vector<int>> items;
    for (int i = 0; i < n; i++) items.push_back({i});
    std::vector<std::vector<std::vector<int>>> runs;
    autils::decompose(min, items, runs);
    std::vector<std::vector<int>> out;
    for (auto& run : runs) {
        out.emplace_back();
        for (auto& item : run) out.back().push_back(item[0]);
    }
    return out;
}

}  // namespace

TEST(autils, DecomposeCutsIntoOverlappingRuns) {
    // Fixes the shared generator, so that any draws made while cutting repeat from run to run.
    putils::initRandom(5);
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2}}), cut(2, 3));
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2}, {1, 2, 3}}), cut(2, 4));
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}), cut(2, 5));
    // A min below 2 would never shorten three items; it is taken as 2.
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2}}), cut(1, 3));
    // With min 3 a run holds 4 or 5 items and shares its first two with the end of the previous
    // run. Six items therefore fit only as 0 to 3 and 2 to 5: two runs of 4 make 8, less the 2
    // shared.
    for (int n = 6; n < 60; n++) {
        auto runs = cut(3, n);
        ASSERT_EQ(0, runs.front().front());
        ASSERT_EQ(n - 1, runs.back().back());
        for (size_t r = 0; r < runs.size(); r++) {
            ASSERT_GE((int)runs[r].size(), 4);
            ASSERT_LE((int)runs[r].size(), 5);
            if (r > 0) {
                auto& prev = runs[r - 1];
                ASSERT_EQ(prev[prev.size() - 2], runs[r][0]);
                ASSERT_EQ(prev[prev.size() - 1], runs[r][1]);
            }
        }
    }
}
