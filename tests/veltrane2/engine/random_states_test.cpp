// Random copying states: the pool of each kind of update, exclusions, the
// number of draws and the pool order of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data.h"
#include "state_fixture.hpp"

using state_fixture::installed;
using state_fixture::panels;

namespace {

// Sets K for one ploidy and pair of panels, and gives the state rows a length of their own. With
// rows above K there is an entry at index K, where the tests look for the -1 end marker; with rows
// equal to K there is none.
void set_k(data& run, int ploidy, int c, int d, int K, std::size_t rows) {
    run.n_states[static_cast<std::size_t>(ploidy)][static_cast<std::size_t>(c)][static_cast<std::size_t>(d)] = K;
    run.cond_states.assign(2, std::vector<int>(rows, 0));
    run.state_draws.assign(rows, 0);
}

// The global numbers of the chosen states.
std::vector<int> global(const data& run, int K) {
    std::vector<int> out;
    for (int m = 0; m < K; ++m) {
        // Row 0 of cond_states holds the panel and row 1 the haplotype within it, so adding the
        // panel's offset gives one number that rises in pool order.
        const int p = run.cond_states[0][static_cast<std::size_t>(m)];
        out.push_back(run.panel_offset(p) + run.cond_states[1][static_cast<std::size_t>(m)]);
    }
    return out;
}

}  // namespace

TEST(RandomStates, PanelZeroHaplotypeLeavesItselfOut) {
    data run;
    panels(run, 10, 0, 0, 0, 0);
    set_k(run, 0, 0, 0, 4, 80);
    state_fixture::counting generator(0.25);
    installed use(generator);
    std::vector<int> counts(10, 0);
    const int n = 20000;
    for (int t = 0; t < n; ++t) {
        run.choose_random_conditioning_states(3, 0, 0, 0);
        const std::vector<int> g = global(run, 4);
        ASSERT_TRUE(std::is_sorted(g.begin(), g.end()));
        ASSERT_EQ(4u, std::set<int>(g.begin(), g.end()).size());
        for (int m = 0; m < 4; ++m) ASSERT_EQ(0, run.cond_states[0][static_cast<std::size_t>(m)]);
        for (const int v : g) ++counts[static_cast<std::size_t>(v)];
        // The end marker stands in both rows, straight after the last of the four states.
        ASSERT_EQ(-1, run.cond_states[0][4]);
        ASSERT_EQ(-1, run.cond_states[1][4]);
    }
    // One draw per chosen state: 4 for each of the 20000 updates, 80000 in all.
    EXPECT_EQ(4u * n, generator.used);
    EXPECT_EQ(0, counts[3]);
    double chi2 = 0;
    // Four of nine candidates per update gives 20000 * 4 / 9, about 8889 for each.
    const double expected = n * 4.0 / 9.0;  // each of the 9 others
    for (std::size_t i = 0; i < 10; ++i)
        if (i != 3) chi2 += (counts[i] - expected) * (counts[i] - expected) / expected;
    // The nine counts always add up to 80000, so only eight of them are free.
    EXPECT_LT(chi2, 26.12);  // 8 degrees of freedom, p = 0.001
}

// The pool is Panel 0's 100 haplotypes and Panel 2's 20 less the individual's own two, 118
// candidates for 50 places. Panel 1 is empty, so Panel 2 starts at global number 100.
TEST(RandomStates, DiploidStudyIndividualLeavesOutBothHaplotypes) {
    data run;
    panels(run, 100, 0, 0, 10, 20);
    set_k(run, 1, 2, 2, 50, 80);
    state_fixture::counting generator(0.5);
    installed use(generator);
    // The first, a middle and the last individual, so that the pair left out lies at either end of
    // the panel as well as inside it: 100 and 101, 108 and 109, 118 and 119.
    for (int i : {0, 4, 9}) {
        run.choose_random_conditioning_states(2 * i, 1, 2, 2);
        const std::vector<int> g = global(run, 50);
        EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));
        EXPECT_EQ(50u, std::set<int>(g.begin(), g.end()).size());
        EXPECT_EQ(0, std::count(g.begin(), g.end(), 100 + 2 * i));
        EXPECT_EQ(0, std::count(g.begin(), g.end(), 101 + 2 * i));
        for (int m = 0; m < 50; ++m) {
            const int p = run.cond_states[0][static_cast<std::size_t>(m)];
            const int r = run.cond_states[1][static_cast<std::size_t>(m)];
            EXPECT_EQ(g[static_cast<std::size_t>(m)] < 100 ? 0 : 2, p);
            EXPECT_EQ(p == 0 ? g[static_cast<std::size_t>(m)] : g[static_cast<std::size_t>(m)] - 100, r);
        }
    }
    // Three updates of 50 draws each; leaving out the pair costs no extra draw.
    EXPECT_EQ(150u, generator.used);
}

TEST(RandomStates, KindsWithFewerOrAllCandidates) {
    struct row {
        const char* what;
        // The haplotype left out is a, numbered within its panel, or -1 for nobody; with ploidy 1
        // the one after it goes too. The pools of the last three rows are thus 3 + 4 - 2 = 5, 3 +
        // 4 = 7 and 3 + 4 + 3 - 1 = 9, each equal to its K.
        int ploidy, c, d, a, K;
        std::size_t draws;
        std::vector<std::string> expected;  // empty: only the shape is checked
    };
    // P0 = 3, Panel 1: 2 individuals (4 haplotypes), Panel 2: 3 haplotypes.
    const std::vector<row> rows{
        {"Panel 1 copying Panel 2: that panel alone", 0, 1, 2, -1, 2, 2, {}},
        {"K equal to the pool: all in pool order, no draw", 1, 1, 1, 0, 5, 0, {"0:0", "0:1", "0:2", "1:2", "1:3"}},
        {"Panel 2 copying Panel 1: Panels 0 and 1, nobody left out", 0, 2, 1, -1, 7, 0,
         {"0:0", "0:1", "0:2", "1:0", "1:1", "1:2", "1:3"}},
        {"a chrX male of Panel 2 (ploidy 0) leaves out one row", 0, 2, 2, 1, 9, 0,
         {"0:0", "0:1", "0:2", "1:0", "1:1", "1:2", "1:3", "2:0", "2:2"}},
    };
    for (const row& r : rows) {
        data run;
        panels(run, 3, 2, 4, 3, 3);
        // Twelve entries leave room for the end marker even after the largest K, 9.
        set_k(run, r.ploidy, r.c, r.d, r.K, 12);
        state_fixture::counting generator(0.5);
        installed use(generator);
        run.choose_random_conditioning_states(r.a, r.ploidy, r.c, r.d);
        EXPECT_EQ(r.draws, generator.used) << r.what;
        if (!r.expected.empty()) {
            EXPECT_EQ(r.expected, state_fixture::states(run, r.K)) << r.what;
        }
        for (int m = 0; m < r.K; ++m) {
            if (r.c < r.d) {
                EXPECT_EQ(r.d, run.cond_states[0][static_cast<std::size_t>(m)]) << r.what;
            }
        }
        EXPECT_EQ(-1, run.cond_states[0][static_cast<std::size_t>(r.K)]) << r.what;
    }
}

TEST(RandomStates, OneOfTwoTakesOneDrawEachHalfTheTime) {
    data run;
    panels(run, 3, 0, 0, 0, 0);
    set_k(run, 0, 0, 0, 1, 1);  // rows as long as K: no end marker
    // Haplotype 1 is left out, so 0 and 2 remain: a draw below one half takes the first and one
    // above it the second.
    state_fixture::scripted script({0.49, 0.51});
    installed use(script);
    run.choose_random_conditioning_states(1, 0, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"0:0"}), state_fixture::states(run, 1));
    run.choose_random_conditioning_states(1, 0, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"0:2"}), state_fixture::states(run, 1));
    EXPECT_EQ(2u, script.used);
    // The row still has its single entry: a full row is not extended for a marker.
    EXPECT_EQ(1u, run.cond_states[0].size());
}

TEST(RandomStates, NoStatesWithKZero) {
    data run;
    panels(run, 3, 0, 0, 0, 0);
    set_k(run, 0, 0, 0, 0, 4);
    // The fives show which entries are written: with no states the marker goes to index 0 and the
    // rest stay as they were.
    run.cond_states[0] = {5, 5, 5, 5};
    run.choose_random_conditioning_states(1, 0, 0, 0);  // no generator needed: no draw
    EXPECT_EQ((std::vector<int>{-1, 5, 5, 5}), run.cond_states[0]);
}
