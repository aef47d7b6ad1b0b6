// The ranking shared by the informed choosers: every candidate below the
// K-th distance, a random subset of those tied at it; and the end of a run
// when a subset draw asks for more values than there are.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "setup_fixture.hpp"
#include "state_fixture.hpp"

namespace {

// The indices of the candidates taken for these distances.
std::vector<int> taken(data& run, const std::vector<double>& distances, int K) {
    run.state_candidate_distance = distances;
    run.select_nearest_candidates(K);
    std::vector<int> out;
    for (std::size_t i = 0; i < run.state_candidate_taken.size(); ++i)
        if (run.state_candidate_taken[i]) out.push_back(static_cast<int>(i));
    return out;
}

const double not_a_number = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(StateRanking, TiesAtTheKthDistanceAreDrawnAndNoneElsewhere) {
    struct row {
        const char* what;
        std::vector<double> distances;
        int K;
        std::vector<double> script;
        std::vector<int> expected;
    };
    const std::vector<row> rows{
        {"no tie: the two at distance 1, no draw", {3, 1, 4, 1, 5}, 2, {}, {1, 3}},
        // Three tied at 2 for two places: the draws 0.9 then 0.1 pick tie
        // slots 2 and 1 (worked by hand through the shuffle).
        {"ties across the boundary: two draws", {0, 2, 2, 2, 5}, 3, {0.9, 0.1}, {0, 2, 3}},
        {"ties only inside the K smallest: no draw", {1, 1, 1, 7}, 3, {}, {0, 1, 2}},
        {"K at least the candidates: all, no draw", {4, 3}, 2, {}, {0, 1}},
        {"NaN ranks after every number", {not_a_number, 2, not_a_number, 1, 3}, 3, {}, {1, 3, 4}},
        {"NaNs tie among themselves", {not_a_number, 2, not_a_number, 1, 3}, 4, {0.7}, {1, 2, 3, 4}},
        {"infinity before NaN", {not_a_number, std::numeric_limits<double>::infinity(), 0}, 2, {}, {1, 2}},
        {"K of 0 takes nothing", {1, 2}, 0, {}, {}},
    };
    for (const row& r : rows) {
        data run;
        state_fixture::scripted script(r.script);
        state_fixture::installed use(script);
        EXPECT_EQ(r.expected, taken(run, r.distances, r.K)) << r.what;
        EXPECT_EQ(r.script.size(), script.used) << r.what;
    }
}

TEST(StateRanking, AllTiedTakesKWithKDrawsEachSubsetEquallyLikely) {
    data run;
    state_fixture::counting generator(0.0625);
    state_fixture::installed use(generator);
    const std::vector<double> zeros(10, 0.0);
    std::vector<int> chosen(10, 0);
    const int n = 20000;
    for (int t = 0; t < n; ++t) {
        const std::vector<int> got = taken(run, zeros, 4);
        ASSERT_EQ(4u, got.size());
        for (const int i : got) ++chosen[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(4u * n, generator.used);
    // Each candidate is in a draw with probability 4/10.
    double chi2 = 0;
    const double expected = n * 0.4;
    for (const int c : chosen) chi2 += (c - expected) * (c - expected) / expected;
    EXPECT_LT(chi2, 27.88);  // 9 degrees of freedom, p = 0.001
}

TEST(StateRanking, TooFewCandidatesForTheDrawsEndsTheRun) {
    e2e::TempDir dir;
    data run;
    run.summary_log.open(dir.file("log"));
    state_fixture::counting generator(0.5);
    state_fixture::installed use(generator);
    int status = 0;
    const std::string out =
        setup_fixture::printed([&] { run.draw_state_numbers(5, 5, 0, 1, -1); }, status);
    run.summary_log.close();
    EXPECT_EQ(1, status);
    EXPECT_EQ("\nERROR: Newran: N - n_immune < M in RandomPermutation2\n\n", out);
    EXPECT_EQ(out, e2e::read_file(dir.file("log")));
    EXPECT_EQ(0u, generator.used);
}

TEST(StateRanking, DrawnNumbersComeBackAscending) {
    data run;
    state_fixture::scripted script({0.5, 0.0001, 0.9999, 0.3});
    state_fixture::installed use(script);
    run.draw_state_numbers(10, 4, 100, 3, -1);
    EXPECT_EQ((std::vector<int>{100, 101, 105, 109}), std::vector<int>(run.state_draws.begin(), run.state_draws.begin() + 4));
}
