// The unordered forward sweep keeps full matrices only at every spacing-th
// site and the inputs of every step: the matrices and single pair values
// rebuilt from them equal those of a sweep that keeps every matrix (to the
// bit where the sweep steps pair by pair, to rounding where it steps by
// groups of states), and every backward walk draws and sums the same with
// either.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "diploid_fixture.hpp"
#include "engine/diploid_walk.h"
#include "setup_fixture.hpp"

namespace {

using namespace diploid_fixture;

// 150 sites (five stretches between kept sites and a short last one), K
// states, genotype weights that are tiny at every seventh site so that the
// sweep rescales there, and short distances with a few long ones, so that
// the drawn path mostly stays but switches now and then.
problem records_problem(int K = 4) {
    problem pr;
    pr.K = K;
    pr.lambda = 0.03;
    MT gen(0.8125);
    for (int x = 0; x < 150; ++x) {
        std::vector<int> a(static_cast<std::size_t>(K));
        for (int& v : a) v = gen.Next() < 0.4 ? 1 : 0;
        pr.alleles.push_back(a);
        pr.rho.push_back(x == 0 ? 0.0 : gen.Next() < 0.1 ? 2.0 : 0.02);
        const double u = gen.Next();
        const int g = u < 0.3 ? 0 : u < 0.7 ? 1 : u < 0.9 ? 2 : 3;
        pr.genotypes.push_back(g);
        const double scale = x % 7 == 3 ? 1e-60 : 1.0;
        pr.weights.push_back({genotype_emission(pr, 0, g) * scale, genotype_emission(pr, 1, g) * scale,
                              genotype_emission(pr, 2, g) * scale});
    }
    return pr;
}

// The same shape with states that copy a few haplotypes: state m copies
// pattern m % patterns, so that the sweep runs its stretches by groups of
// states where it may for so few states (K 24 and 3 patterns: 3 groups, at
// most a quarter of the states).
problem grouped_problem(int K, int patterns) {
    problem pr = records_problem(K);
    for (auto& a : pr.alleles)
        for (int m = patterns; m < K; ++m) a[static_cast<std::size_t>(m)] = a[static_cast<std::size_t>(m % patterns)];
    return pr;
}

std::size_t pairs(int K) { return static_cast<std::size_t>(K * (K + 1) / 2); }

void sweep(data& run, const problem& pr, bool keep_every) {
    build(run, pr);
    run.keep_every_pair_matrix = keep_every;
    run.forward_sweep_phasing(0, 2);
}

diploid::forward_matrices walk_of(data& run, const problem& pr) {
    return diploid::forward_matrices(run, 0, 2, pr.K, diploid_sites(run, 2), true, run.mutation_matrix[1][2][2]);
}

}  // namespace

TEST(PairRecords, RebuildEveryMatrixAndPairValueToTheBit) {
    // 4 states; 13 and 40, whose rows run over whole vector blocks, rows in
    // pairs and an odd last row.
    for (const int K : {4, 13, 40}) {
        SCOPED_TRACE("K = " + std::to_string(K));
        const problem pr = records_problem(K);
        data every, kept;
        sweep(every, pr, true);
        sweep(kept, pr, false);
        ASSERT_TRUE(kept.pair_records.on());
        ASSERT_EQ(150u, kept.pair_records.visits());
        int rescaled = 0;
        for (int x = 0; x < pr.L(); ++x) {
            const snp& s = kept.sites[static_cast<std::size_t>(x)];
            EXPECT_EQ(every.sites[static_cast<std::size_t>(x)].fwd_scale, s.fwd_scale) << x;
            rescaled += x > 0 && s.fwd_scale < 1e-50;
            // Matrices are kept at visits 0, 32, 64, 96, 128 and the last.
            const bool kept_here = x % 32 == 0 || x == pr.L() - 1;
            EXPECT_EQ(kept_here, !s.fwd_dip.empty()) << x;
            if (kept_here) {
                EXPECT_EQ(every.sites[static_cast<std::size_t>(x)].fwd_dip, s.fwd_dip) << x;
            }
        }
        EXPECT_GT(rescaled, 10);

        // Whole matrices, asked for right to left (as the walks do), left to
        // right, and one site of each stretch out of order.
        const auto same_matrix = [&](diploid::forward_matrices& m, int x, const std::string& order) {
            const double* F = m.at(static_cast<std::size_t>(x));
            const std::vector<double>& expected = every.sites[static_cast<std::size_t>(x)].fwd_dip;
            for (std::size_t k = 0; k < pairs(pr.K); ++k)
                ASSERT_EQ(expected[k], F[k]) << order << ": site " << x << " pair " << k;
        };
        {
            diploid::forward_matrices m = walk_of(kept, pr);
            for (int x = pr.L(); x-- > 0;) same_matrix(m, x, "right to left");
        }
        {
            diploid::forward_matrices m = walk_of(kept, pr);
            for (int x = 0; x < pr.L(); ++x) same_matrix(m, x, "left to right");
        }
        {
            diploid::forward_matrices m = walk_of(kept, pr);
            for (int x : {40, 33, 63, 31, 1, 148, 100}) same_matrix(m, x, "out of order");
        }
        // Single pairs, each rebuilt alone from its stretch's kept matrix.
        diploid::forward_matrices m = walk_of(kept, pr);
        for (int x = pr.L(); x-- > 0;)
            for (int o = 0; o < pr.K; ++o)
                for (int q = 0; q <= o; ++q)
                    ASSERT_EQ(every.sites[static_cast<std::size_t>(x)].fwd_dip[triangle_index(o, q)],
                              m.value(static_cast<std::size_t>(x), o, q))
                        << "site " << x << " pair " << o << "," << q;
    }
}

TEST(PairRecords, EveryWalkDrawsAndSumsAsWithEveryMatrixKept) {
    struct way {
        const char* name;
        std::function<void(data&)> update;
    };
    const std::vector<way> ways{
        {"recursive walk, draws only", [](data& r) { r.infer_recursive_diploid(true, false, false, 0, 0, 2); }},
        {"recursive walk with posteriors and genotypes",
         [](data& r) { r.infer_recursive_diploid(true, true, true, 0, 0, 2); }},
        {"sampler, then the backward sweep and genotype pass",
         [](data& r) {
             r.sample_diplotype(0, 0, 2);
             r.backward_sweep_phasing(0, 2);
             r.calculate_genotype_probs(0, 1, 2, 2);
         }},
    };
    const problem pr = records_problem();
    for (const way& w : ways) {
        SCOPED_TRACE(w.name);
        std::vector<data> runs(2);
        for (int keep_every = 0; keep_every < 2; ++keep_every) {
            installed rng(0.4375);
            sweep(runs[static_cast<std::size_t>(keep_every)], pr, keep_every == 1);
            w.update(runs[static_cast<std::size_t>(keep_every)]);
        }
        const data &kept = runs[0], &every = runs[1];
        EXPECT_GT(every.dip_sampling_failures, 5) << "the path should switch now and then";
        EXPECT_EQ(every.dip_sampling_successes, kept.dip_sampling_successes);
        EXPECT_EQ(every.dip_sampling_failures, kept.dip_sampling_failures);
        for (std::size_t x = 0; x < every.sites.size(); ++x) {
            const snp &a = every.sites[x], &b = kept.sites[x];
            ASSERT_EQ(a.dip_state_1, b.dip_state_1) << x;
            ASSERT_EQ(a.dip_state_2, b.dip_state_2) << x;
            ASSERT_EQ(a.haps[2], b.haps[2]) << x;
            ASSERT_EQ(a.gt_sums[0][0], b.gt_sums[0][0]) << x;
            ASSERT_EQ(a.gt_sums[1][0], b.gt_sums[1][0]) << x;
        }
    }
}

TEST(PairRecords, SweepByGroupsOfStatesKeepsTheMatricesAndDrawsOfThePairwiseSweep) {
    // With few groups of states the sweep steps by groups between kept
    // visits and rebuilds the kept matrices: they and the step inputs equal
    // the pairwise sweep's to rounding (the sums run in another order), and
    // the walk draws the same path.
    const problem pr = grouped_problem(24, 3);
    data every, kept;
    kept.pair_group_work.min_states = 1;
    sweep(every, pr, true);
    sweep(kept, pr, false);
    ASSERT_TRUE(kept.pair_records.on());
    const auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(a); };
    int rescaled = 0;
    for (int x = 0; x < pr.L(); ++x) {
        const snp &a = every.sites[static_cast<std::size_t>(x)], &b = kept.sites[static_cast<std::size_t>(x)];
        EXPECT_TRUE(close(a.fwd_scale, b.fwd_scale)) << x << ": " << a.fwd_scale << " " << b.fwd_scale;
        rescaled += x > 0 && b.fwd_scale < 1e-50;
        const bool kept_here = x % 32 == 0 || x == pr.L() - 1;
        ASSERT_EQ(kept_here, !b.fwd_dip.empty()) << x;
        for (std::size_t k = 0; k < b.fwd_dip.size(); ++k)
            ASSERT_TRUE(close(a.fwd_dip[k], b.fwd_dip[k])) << "site " << x << " pair " << k;
    }
    EXPECT_GT(rescaled, 10);
    diploid::forward_matrices m = walk_of(kept, pr);
    for (int x = pr.L(); x-- > 0;) {
        const double* F = m.at(static_cast<std::size_t>(x));
        for (std::size_t k = 0; k < pairs(pr.K); ++k)
            ASSERT_TRUE(close(every.sites[static_cast<std::size_t>(x)].fwd_dip[k], F[k])) << "site " << x << " pair " << k;
    }

    std::vector<data> runs(2);
    for (int keep_every = 0; keep_every < 2; ++keep_every) {
        installed rng(0.4375);
        data& run = runs[static_cast<std::size_t>(keep_every)];
        run.pair_group_work.min_states = 1;
        sweep(run, pr, keep_every == 1);
        run.sample_diplotype(0, 0, 2);
    }
    EXPECT_GT(runs[1].dip_sampling_failures, 0) << "the path should switch now and then";
    for (std::size_t x = 0; x < runs[0].sites.size(); ++x) {
        ASSERT_EQ(runs[1].sites[x].dip_state_1, runs[0].sites[x].dip_state_1) << x;
        ASSERT_EQ(runs[1].sites[x].dip_state_2, runs[0].sites[x].dip_state_2) << x;
    }
}

TEST(PairRecords, AWalkAfterAnotherIndividualsSweepEndsTheRun) {
    const problem pr = records_problem();
    data run;
    build(run, pr, 2);
    run.forward_sweep_phasing(0, 2);
    int status = 0;
    const std::string out =
        setup_fixture::printed([&] { run.infer_recursive_diploid(true, false, false, 1, 2, 2); }, status);
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, out.find("does not follow its own forward sweep")) << out;
}
