// Sweeps over ordered pairs of copying states for phase-known individuals and
// the probabilities drawn from their posteriors, against brute-force sums
// over every pair of copying paths on tiny panels, with the phase-known
// step between ordered pairs (pair_fixture::ordered_rule_step).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data.h"
#include "engine/diploid_sweeps.h"
#include "pair_sweep_fixture.hpp"
#include "setup/checkpoints.h"

namespace {

using pair_fixture::site;

void expect_close(double expected, double actual, const std::string& what) {
    EXPECT_NEAR(expected, actual, 1e-12 * std::fabs(expected) + 1e-300) << what;
}

// Known alleles at sites 0 and 3; genotypes elsewhere (one missing); a type 1
// site passed over.
std::vector<site> mixed_sites() {
    std::vector<site> s{{2, {0, 1, 1}, 1, {}, 0.3, 1, 0},
                        {2, {1, 0, 1}, 1, {}, 0.05},
                        {1, {1, 1, 1}, 0, {}, 4.0},
                        {2, {0, 0, 1}, 3, {}, 1.1},
                        {2, {1, 1, 0}, 2, {}, 0.5, 0, 1}};
    return s;
}

// Panel 2 results of one individual: two genotype sums and two allele sums.
void give_result_arrays(data& run) {
    for (snp& s : run.sites) {
        s.gt_sums.assign(2, 1, 0.0);
        s.allele_prob_sums.assign(2, 1, 0.0);
    }
    run.interval_start = 0;
    run.interval_end = 1000000;
    run.output_types.assign(4, true);
}

// P(first haplotype carries x, second y) at visited site n given everything
// but the individual's own observation there, by brute force.
std::array<std::array<double, 2>, 2> leave_one_out(const std::vector<site>& sites, int K, std::size_t n) {
    const auto v = pair_fixture::visited(sites);
    const auto h = pair_fixture::allele_table();
    std::array<std::array<double, 2>, 2> d{};
    double total = 0.0;
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            pair_fixture::each_path_pair(
                sites, K, true,
                [&](std::size_t l, int i, int j) {
                    const site& t = sites[v[l]];
                    if (l != n) return pair_fixture::emission(t, i, j, false);
                    return h[t.alleles[static_cast<std::size_t>(i)]][x] * h[t.alleles[static_cast<std::size_t>(j)]][y];
                },
                [&](const std::vector<int>&, double w) {
                    d[x][y] += w;
                    total += w;
                });
    for (auto& r : d)
        for (double& z : r) z /= total;
    return d;
}

}  // namespace

TEST(PhaseKnownSweeps, ForwardValuesEqualTheSumOverAllPathPairs) {
    for (int K : {1, 2, 3}) {
        SCOPED_TRACE(K);
        std::vector<site> sites = mixed_sites();
        for (site& t : sites) t.alleles.resize(static_cast<std::size_t>(K));
        data run;
        pair_fixture::build(run, sites, K, true);
        run.forward_sweep_phasing_ordered(0, 0, 2);
        const auto brute = pair_fixture::brute_forward(sites, K, false, true);
        const auto v = pair_fixture::visited(sites);
        EXPECT_TRUE(run.sites[2].fwd_dip.empty());
        double scale = 1.0;
        for (std::size_t n = 0; n < v.size(); ++n) {
            const snp& s = run.sites[v[n]];
            if (n > 0) scale *= s.fwd_scale;
            ASSERT_EQ(square_size(K), s.fwd_dip.size());
            for (std::size_t c = 0; c < square_size(K); ++c)
                expect_close(brute[n][c], s.fwd_dip[c] * scale, "site " + std::to_string(v[n]) + " pair " + std::to_string(c));
        }
        // S[m]: row m plus column m of the last matrix.
        for (int m = 0; m < K; ++m) {
            double sum = 0.0;
            for (int k = 0; k < K; ++k)
                sum += brute.back()[static_cast<std::size_t>(m * K + k)] + brute.back()[static_cast<std::size_t>(k * K + m)];
            expect_close(sum, run.pair_state_sums[static_cast<std::size_t>(m)] * scale, "S");
        }
    }
}

TEST(PhaseKnownSweeps, BackwardSweepLeavesThePairPosteriors) {
    const std::vector<site> sites = mixed_sites();
    data run;
    pair_fixture::build(run, sites, 3, true);
    run.forward_sweep_phasing_ordered(0, 0, 2);
    const double last_scale = run.sites[4].fwd_scale;
    run.backward_sweep_phasing_ordered(0, 0, 2);
    const auto brute = pair_fixture::brute_posterior(sites, 3, false, true);
    const auto v = pair_fixture::visited(sites);
    for (std::size_t n = 0; n < v.size(); ++n) {
        const std::vector<double>& f = run.sites[v[n]].fwd_dip;
        double sum = 0.0;
        for (double x : f) sum += x;
        for (std::size_t c = 0; c < 9; ++c)
            EXPECT_NEAR(brute[n][c], f[c] / sum, 1e-12) << "site " << v[n] << " pair " << c;
    }
    EXPECT_EQ(last_scale, run.sites[4].fwd_scale);
}

TEST(PhaseKnownSweeps, UnderMemorySavingTheBackwardSweepRecomputesTheMatricesBetweenCheckpoints) {
    // Checkpoints at the first and last visited sites only; the sites between
    // hold another sweep's values when the backward sweep starts.
    const std::vector<site> sites = mixed_sites();
    data run;
    pair_fixture::build(run, sites, 3, true);
    run.params.mem_save_1 = true;
    run.sites[4].checkpoint_flags = checkpoint_bit(1, 1, 1);
    run.sites[1].fwd_dip.assign(9, 0.5);
    run.forward_sweep_phasing_ordered(0, 0, 2);
    EXPECT_EQ(std::vector<double>(9, 0.5), run.sites[1].fwd_dip);
    EXPECT_TRUE(run.sites[3].fwd_dip.empty());
    run.backward_sweep_phasing_ordered(0, 0, 2);
    const auto brute = pair_fixture::brute_posterior(sites, 3, false, true);
    const auto v = pair_fixture::visited(sites);
    for (std::size_t n = 0; n < v.size(); ++n) {
        const std::vector<double>& f = run.sites[v[n]].fwd_dip;
        ASSERT_EQ(9u, f.size());
        double sum = 0.0;
        for (double x : f) sum += x;
        for (std::size_t c = 0; c < 9; ++c) EXPECT_NEAR(brute[n][c], f[c] / sum, 1e-12) << "site " << v[n];
    }
}

TEST(PhaseKnownSweeps, GenotypeAndAlleleProbabilitiesLeaveTheOwnObservationOut) {
    const std::vector<site> sites = mixed_sites();
    data run;
    pair_fixture::build(run, sites, 3, true);
    give_result_arrays(run);
    run.params.pgs = true;
    run.params.print_allele_probs = true;
    run.forward_sweep_phasing_ordered(0, 0, 2);
    run.backward_sweep_phasing_ordered(0, 0, 2);
    run.calculate_genotype_probs_ordered(0, 0, 1, 2, 2, 0);
    const auto v = pair_fixture::visited(sites);
    for (std::size_t n = 0; n < v.size(); ++n) {
        const snp& s = run.sites[v[n]];
        SCOPED_TRACE(v[n]);
        if (sites[v[n]].known_a >= 0) {
            // Known alleles count as they stand.
            const int a = sites[v[n]].known_a, b = sites[v[n]].known_b;
            EXPECT_EQ(a + b == 1 ? 1.0 : 0.0, s.gt_sums[0][0]);
            EXPECT_EQ(a + b == 2 ? 1.0 : 0.0, s.gt_sums[1][0]);
            EXPECT_EQ(static_cast<double>(a), s.allele_prob_sums[0][0]);
            EXPECT_EQ(static_cast<double>(b), s.allele_prob_sums[1][0]);
            continue;
        }
        const auto d = leave_one_out(sites, 3, n);
        EXPECT_NEAR(d[0][1] + d[1][0], s.gt_sums[0][0], 1e-12);
        EXPECT_NEAR(d[1][1], s.gt_sums[1][0], 1e-12);
        EXPECT_NEAR(d[1][0] + d[1][1], s.allele_prob_sums[0][0], 1e-12);
        EXPECT_NEAR(d[0][1] + d[1][1], s.allele_prob_sums[1][0], 1e-12);
    }
    EXPECT_EQ(0.0, run.sites[2].gt_sums[1][0]);  // type 1: not a typed study site

    // Typed sites of a type "-os" leaves out have no sums to add to (with
    // -known_haps_g alone nothing puts type 2 back): they are passed over.
    data unwritten;
    pair_fixture::build(unwritten, sites, 3, true);
    give_result_arrays(unwritten);
    unwritten.output_types[2] = false;
    for (snp& s : unwritten.sites)
        if (s.type == 2) s.gt_sums = {};
    unwritten.params.pgs = true;
    unwritten.forward_sweep_phasing_ordered(0, 0, 2);
    unwritten.backward_sweep_phasing_ordered(0, 0, 2);
    unwritten.calculate_genotype_probs_ordered(0, 0, 1, 2, 2, 0);
    for (const snp& s : unwritten.sites) EXPECT_EQ(s.type == 2, s.gt_sums.empty());
}

TEST(PhaseKnownSweeps, WithoutPgsCalledGenotypesGiveAlleleProbabilitiesOnly) {
    // A homozygous call is certain, a heterozygous one splits between the two
    // phases, a call of no copies adds nothing.
    std::vector<site> sites{{2, {0, 1}, 2}, {2, {1, 0}, 1, {}, 0.4}, {2, {0, 1}, 0, {}, 0.2}};
    data run;
    pair_fixture::build(run, sites, 2, true);
    give_result_arrays(run);
    run.params.print_allele_probs = true;
    run.forward_sweep_phasing_ordered(0, 0, 2);
    run.backward_sweep_phasing_ordered(0, 0, 2);
    run.calculate_genotype_probs_ordered(0, 0, 1, 2, 2, 0);
    EXPECT_EQ(1.0, run.sites[0].allele_prob_sums[0][0]);
    EXPECT_EQ(1.0, run.sites[0].allele_prob_sums[1][0]);
    const auto d = leave_one_out(sites, 2, 1);
    const double first = d[1][0] / (d[1][0] + d[0][1]);
    EXPECT_NEAR(first, run.sites[1].allele_prob_sums[0][0], 1e-12);
    EXPECT_NEAR(1.0 - first, run.sites[1].allele_prob_sums[1][0], 1e-12);
    EXPECT_EQ(0.0, run.sites[2].allele_prob_sums[0][0] + run.sites[2].allele_prob_sums[1][0]);
    for (const snp& s : run.sites) EXPECT_EQ(0.0, s.gt_sums[0][0] + s.gt_sums[1][0]);
}

TEST(PhaseKnownSweeps, MissingGenotypeSlotsAreFilledInTurnAndWrap) {
    // Under -pgs_miss only missing calls are taken, each into the site's
    // next slot; a called genotype neither adds nor moves the slot.
    std::vector<site> sites{{2, {0, 1}, 3}, {2, {1, 0}, 1, {}, 0.4}};
    data run;
    pair_fixture::build(run, sites, 2, true);
    give_result_arrays(run);
    for (snp& s : run.sites) s.gt_sums.assign(2, 2, 0.0);
    run.params.pgs_miss = true;
    run.vazuri_missing_typed = true;
    run.forward_sweep_phasing_ordered(0, 0, 2);
    run.backward_sweep_phasing_ordered(0, 0, 2);
    run.sites[0].missing_slot = 1;
    run.calculate_genotype_probs_ordered(0, 0, 1, 2, 2, -1);
    const auto d = leave_one_out(sites, 2, 0);
    EXPECT_EQ(0.0, run.sites[0].gt_sums[0][0]);
    EXPECT_NEAR(d[0][1] + d[1][0], run.sites[0].gt_sums[0][1], 1e-12);
    EXPECT_NEAR(d[1][1], run.sites[0].gt_sums[1][1], 1e-12);
    EXPECT_EQ(0, run.sites[0].missing_slot);  // wrapped after the last slot
    EXPECT_EQ(0, run.sites[1].missing_slot);
    EXPECT_EQ((std::vector<double>{0.0, 0.0, 0.0, 0.0}), run.sites[1].gt_sums.values());
    for (const snp& s : run.sites) EXPECT_EQ(0.0, s.allele_prob_sums[0][0]);  // pk -1: no allele slot
}

TEST(PhaseKnownSweeps, HaploidIndividualFromItsStatePosteriors) {
    // A haploid individual (dip 0) with K = 2 haploid states over two sites:
    // its state posteriors by brute force over the single chain are put in
    // fwd_hap, as the haploid backward sweep leaves them. Under -prob_g the
    // "two copies" entry stands for allele 1.
    const int K = 2;
    const auto h = pair_fixture::allele_table();
    const std::vector<std::vector<std::uint8_t>> alleles{{0, 1}, {1, 1}, {1, 0}};
    const std::vector<std::array<double, 3>> probs{{{0.7, 0.0, 0.3}}, {{0.1, 0.5, 0.9}}, {{0.2, 0.0, 0.8}}};
    const double rho = 0.6;
    auto weight = [&](const std::vector<int>& path, int skip, int x) {
        double w = 1.0 / K;
        for (std::size_t l = 0; l < path.size(); ++l) {
            if (l > 0) w *= pair_fixture::chain_step(rho, K, path[l - 1], path[l]);
            const int a = alleles[l][static_cast<std::size_t>(path[l])];
            w *= static_cast<int>(l) == skip ? h[a][x] : probs[l][static_cast<std::size_t>(2 * a)];
        }
        return w;
    };
    data run;
    std::vector<site> sites;
    for (std::size_t l = 0; l < 3; ++l) sites.push_back({2, alleles[l], 3, probs[l], rho});
    pair_fixture::build(run, sites, K);
    give_result_arrays(run);
    run.n_states[0][2][2] = K;
    run.params.prob_g = true;
    run.params.pgs = true;
    run.params.print_allele_probs = true;
    run.phase_known_panel2 = {false};
    for (std::size_t l = 0; l < 3; ++l) {
        std::vector<double> post(K, 0.0);
        for (int code = 0; code < 8; ++code) {
            const std::vector<int> path{code & 1, (code >> 1) & 1, (code >> 2) & 1};
            post[static_cast<std::size_t>(path[l])] += weight(path, -1, 0);
        }
        run.sites[l].fwd_hap = {3.0 * post[0], 3.0 * post[1]};  // any scale
    }
    run.calculate_genotype_probs_ordered(0, 0, 0, 2, 2, 0);  // another individual's rank
    for (int l = 0; l < 3; ++l) {
        double d[2] = {0.0, 0.0};
        for (int code = 0; code < 8; ++code)
            for (int x = 0; x < 2; ++x) d[x] += weight({code & 1, (code >> 1) & 1, (code >> 2) & 1}, l, x);
        EXPECT_NEAR(d[1] / (d[0] + d[1]), run.sites[static_cast<std::size_t>(l)].gt_sums[1][0], 1e-12) << l;
        EXPECT_EQ(0.0, run.sites[static_cast<std::size_t>(l)].gt_sums[0][0]);
        // Not phase-known: no allele probabilities are accumulated.
        EXPECT_EQ(0.0, run.sites[static_cast<std::size_t>(l)].allele_prob_sums[0][0]);
    }
}
