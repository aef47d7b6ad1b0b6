// The hole-filling forward pass against an enumeration of every copying path
// on a tiny panel: the sites it visits, the unobserved sites, the forward
// values it keeps per site and the rescaling it records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/hole_filling.h"
#include "model_run.hpp"

namespace {

// One visited site of the enumeration: the observed allele (2 unobserved),
// the allele of every state, and the step into it (T = chance of no switch,
// m = chance of moving to one given state).
struct step {
    int observed;
    std::vector<int> alleles;
    double T, m;
};

// Sum over all state paths ending in state `last` at site `upto` of the
// start probability 1/K, the transitions and the emissions E[allele][observed].
double paths_ending(const std::vector<step>& steps, std::size_t upto, int last,
                    const std::array<std::array<double, 3>, 2>& E) {
    const int K = static_cast<int>(steps[0].alleles.size());
    double total = 0.0;
    std::vector<int> path(upto + 1, 0);
    const long n_paths = std::lround(std::pow(K, static_cast<double>(upto + 1)));
    for (long code = 0; code < n_paths; ++code) {
        long rest = code;
        for (std::size_t x = 0; x <= upto; ++x) {
            path[x] = static_cast<int>(rest % K);
            rest /= K;
        }
        if (path[upto] != last) continue;
        double p = 1.0 / K;
        for (std::size_t x = 0; x <= upto; ++x) {
            const step& s = steps[x];
            if (x > 0) p *= (path[x] == path[x - 1] ? s.T : 0.0) + s.m;
            p *= E[static_cast<std::size_t>(s.alleles[static_cast<std::size_t>(path[x])])]
                  [static_cast<std::size_t>(s.observed)];
        }
        total += p;
    }
    return total;
}

// Panel 0 haplotype 0 filled from the two Panel 1 haplotypes (K = 2), or
// from Panel 2's two (K = 2) when `d` is 2.
struct hole_fixture : model_run {
    explicit hole_fixture(int d_) : d(d_) {
        run.n_states[0][0][static_cast<std::size_t>(d)] = 2;
        run.cond_states = {{d, d, -1}, {0, 1, -1}};
        run.hap_forward.assign(3, 0.0);
    }
    // A site of `type` where the filled haplotype has `own` and the two
    // states `a`, `b`, stepped into with no-switch chance T.
    snp& put(long position, int type, int own, int a, int b, double T) {
        snp& s = add(position, 0.0, type);
        s.haps[0] = {static_cast<std::uint8_t>(own)};
        s.haps[static_cast<std::size_t>(d)] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
        s.trans_haploid[0][static_cast<std::size_t>(d)] = {T + (1 - T) / 2, (1 - T) / 2};
        s.no_switch_haploid[0][static_cast<std::size_t>(d)] = T;
        return s;
    }
    void set_emission(const std::array<std::array<double, 3>, 2>& E) {
        for (std::size_t a = 0; a < 2; ++a)
            for (std::size_t o = 0; o < 3; ++o) run.mutation_matrix[0][0][static_cast<std::size_t>(d)][a][o] = E[a][o];
    }
    int d;
};

}  // namespace

TEST(HoleFillingForward, MatchesEveryCopyingPathAtTheSitesItVisits) {
    hole_fixture f(1);
    const std::array<std::array<double, 3>, 2> E{{{0.9, 0.1, 1.0}, {0.2, 0.8, 1.0}}};
    f.set_emission(E);
    f.put(100, 1, 0, 0, 1, 0.0);            // visited first: no step into it
    f.put(200, 0, 1, 1, 1, 0.3);            // Panel 0 only: below the filling panel
    snp& masked_p1 = f.put(300, 2, 1, 1, 0, 0.3);
    masked_p1.p1_masked = true;             // absent from Panel 1: not visited
    snp& hole = f.put(400, 1, 1, 1, 0, 0.6);
    hole.ref_masked = true;                 // a hole: unobserved whatever haps holds
    f.put(500, 2, 1, 0, 1, 0.8);
    f.put(600, 3, 0, 0, 0, 0.5);            // study only: not visited
    const int status = f.call([](data& run) { hole_filling_forward(run, 0, 0, 1); });
    ASSERT_EQ(-1, status) << f.out;

    const std::vector<step> steps{{0, {0, 1}, 0.0, 0.0}, {2, {1, 0}, 0.6, 0.2}, {1, {0, 1}, 0.8, 0.1}};
    const std::size_t visited[] = {0, 3, 4};
    for (std::size_t x = 0; x < steps.size(); ++x) {
        const snp& s = f.site(visited[x]);
        ASSERT_EQ(2u, s.fwd_hap.size()) << x;
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(paths_ending(steps, x, k, E), s.fwd_hap[static_cast<std::size_t>(k)], 1e-15) << x << k;
        if (x > 0) {
            EXPECT_EQ(1.0, s.fwd_scale);
        }
    }
    for (std::size_t skipped : {1u, 2u, 5u}) EXPECT_TRUE(f.site(skipped).fwd_hap.empty()) << skipped;
    // Worked by hand at the first site: E[0][0] / 2 and E[1][0] / 2.
    EXPECT_DOUBLE_EQ(0.45, f.site(0).fwd_hap[0]);
    EXPECT_DOUBLE_EQ(0.1, f.site(0).fwd_hap[1]);
}

TEST(HoleFillingForward, RescalesTinySumsAndRecordsTheFactor) {
    hole_fixture f(2);
    const std::array<std::array<double, 3>, 2> E{{{1e-20, 3e-21, 1.0}, {2e-21, 1e-20, 1.0}}};
    f.set_emission(E);
    f.put(100, 2, 0, 0, 1, 0.0);
    f.put(200, 2, 1, 1, 0, 0.5);
    f.put(300, 2, 1, 1, 1, 0.4);
    f.put(400, 2, 0, 1, 0, 0.9);
    ASSERT_EQ(-1, f.call([](data& run) { hole_filling_forward(run, 0, 0, 2); })) << f.out;

    const std::vector<step> steps{
        {0, {0, 1}, 0.0, 0.0}, {1, {1, 0}, 0.5, 0.25}, {1, {1, 1}, 0.4, 0.3}, {0, {1, 0}, 0.9, 0.05}};
    // The first sums stay above 1e-50; by the third site they fall below it.
    EXPECT_EQ(1.0, f.site(1).fwd_scale);
    const double third = paths_ending(steps, 2, 0, E) + paths_ending(steps, 2, 1, E);
    ASSERT_LT(third, 1e-50);
    EXPECT_NEAR(1.0, f.site(2).fwd_scale / third, 1e-12);
    EXPECT_NEAR(1.0, f.site(2).fwd_hap[0] + f.site(2).fwd_hap[1], 1e-12);
    // Undoing the recorded factors gives the likelihood of the observations.
    const double likelihood = paths_ending(steps, 3, 0, E) + paths_ending(steps, 3, 1, E);
    double scaled = (f.site(3).fwd_hap[0] + f.site(3).fwd_hap[1]);
    for (std::size_t x = 1; x < 4; ++x) scaled *= f.site(x).fwd_scale;
    EXPECT_NEAR(1.0, scaled / likelihood, 1e-12);
}

TEST(HoleFillingForward, ASumOfZeroEndsTheRun) {
    hole_fixture f(1);
    f.set_emission({{{1.0, 0.0, 1.0}, {1.0, 0.0, 1.0}}});
    f.put(100, 1, 0, 0, 1, 0.0);
    f.put(200, 1, 1, 0, 1, 0.5);  // no state can emit allele 1
    EXPECT_EQ(1, f.call([](data& run) { hole_filling_forward(run, 0, 0, 1); }));
    EXPECT_NE(std::string::npos, f.out.find("ERROR: The hole-filling forward probabilities of haplotype 0 of "
                                             "Panel 0 sum to zero at position 200"))
        << f.out;
}
