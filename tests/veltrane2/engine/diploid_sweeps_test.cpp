// Forward sweeps over unordered pairs of copying states, against a brute-force
// sum over every pair of copying paths on tiny panels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data.h"
#include "engine/diploid_sweeps.h"
#include "engine/diploid_walk.h"
#include "pair_sweep_fixture.hpp"
#include "setup/checkpoints.h"
#include "setup_fixture.hpp"

namespace {

using pair_fixture::site;

// The unordered value of {i, j} (j <= i) from an ordered K x K matrix.
double folded(const std::vector<double>& m, int K, int i, int j) {
    const double a = m[static_cast<std::size_t>(i * K + j)];
    return i == j ? a : a + m[static_cast<std::size_t>(j * K + i)];
}

void expect_close(double expected, double actual, const std::string& what) {
    EXPECT_NEAR(expected, actual, 1e-12 * std::fabs(expected) + 1e-300) << what;
}

struct panel_case {
    const char* name;
    int K;
    std::vector<site> sites;
};

std::vector<panel_case> panels() {
    return {
        {"K = 1: the single pair carries every weight", 1, {{2, {1}, 1}, {2, {0}, 2, {}, 0.8}}},
        {"K = 2, one site", 2, {{2, {0, 1}, 1}}},
        {"K = 2, four sites with a missing call", 2,
         {{2, {0, 1}, 0}, {2, {1, 1}, 1, {}, 0.05}, {2, {0, 1}, 3, {}, 2.0}, {2, {1, 0}, 2, {}, 0.4}}},
        {"K = 3, a type 1 and a type 3 site passed over", 3,
         {{2, {0, 1, 1}, 1}, {1, {1, 1, 1}, 0, {}, 5.0}, {2, {1, 0, 1}, 2, {}, 0.02}, {3, {0, 0, 0}, 2},
          {2, {0, 0, 1}, 1, {}, 1.3}, {2, {1, 1, 0}, 1, {}, 0.6}}},
    };
}

}  // namespace

TEST(DiploidForwardSweep, EverySiteEqualsTheSumOverAllPathPairs) {
    // Every matrix kept, or the sweep's records (the matrices as the walks
    // get them from either).
    for (const panel_case& c : panels())
        for (const bool keep_every : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (keep_every ? ", every matrix kept" : ", records"));
            data run;
            pair_fixture::build(run, c.sites, c.K);
            run.keep_every_pair_matrix = keep_every;
            run.forward_sweep_phasing(0, 2);
            EXPECT_EQ(!keep_every, run.pair_records.on());
            const auto brute = pair_fixture::brute_forward(c.sites, c.K, false);
            const auto v = pair_fixture::visited(c.sites);
            double scale = 1.0;  // product of the rescaling sums after the starting site
            for (std::size_t l = 0; l < c.sites.size(); ++l) {
                if (c.sites[l].type != 2) {
                    EXPECT_TRUE(run.sites[l].fwd_dip.empty()) << "site " << l << " not visited";
                }
            }
            diploid::forward_matrices matrices(run, 0, 2, c.K, diploid_sites(run, 2), false,
                                               run.mutation_matrix[1][2][2]);
            for (std::size_t n = 0; n < v.size(); ++n) {
                const snp& s = run.sites[v[n]];
                if (n > 0) scale *= s.fwd_scale;
                if (keep_every) {
                    ASSERT_EQ(triangle_size(c.K), s.fwd_dip.size());
                }
                const double* F = matrices.at(v[n]);
                for (int i = 0; i < c.K; ++i)
                    for (int j = 0; j <= i; ++j)
                        expect_close(folded(brute[n], c.K, i, j), F[triangle_index(i, j)] * scale,
                                     "site " + std::to_string(v[n]) + " pair " + std::to_string(i) + "," +
                                         std::to_string(j));
            }
            // The state sums and the diagonal the samplers start from: S[m] sums
            // the pairs that contain m (the diagonal once), D[m] is F[m][m].
            const std::vector<double>& last = brute.back();
            for (int m = 0; m < c.K; ++m) {
                double sum = 0.0;
                for (int k = 0; k < c.K; ++k) sum += folded(last, c.K, std::max(m, k), std::min(m, k));
                expect_close(sum, run.pair_state_sums[static_cast<std::size_t>(m)] * scale, "S");
                expect_close(folded(last, c.K, m, m), run.pair_diagonal[static_cast<std::size_t>(m)] * scale, "D");
                expect_close(folded(last, c.K, m, m), run.pair_forward[triangle_index(m, m)] * scale, "final matrix");
            }
        }
}

TEST(DiploidForwardSweep, LikelihoodThroughRescalingEqualsTheBruteForceTotal) {
    // Genotype-probability weights near 1e-60 force a rescaling at every site
    // after the first; the starting site's scale keeps its old value.
    std::vector<site> sites{{2, {0, 1, 1}, 3, {{1e-60, 2e-60, 5e-61}}},
                            {2, {1, 0, 1}, 3, {{3e-61, 1e-60, 1e-60}}, 0.2},
                            {2, {0, 0, 1}, 3, {{1e-60, 1e-61, 4e-60}}, 0.9},
                            {2, {1, 1, 0}, 3, {{2e-60, 1e-60, 1e-62}}, 0.1}};
    data run;
    pair_fixture::build(run, sites, 3);
    run.params.prob_g = true;
    run.sites[0].fwd_scale = 7.0;
    const double L = run.forward_sweep_phasing_store_prob(0, 2);
    const auto brute = pair_fixture::brute_forward(sites, 3, true);
    double total = 0.0;
    for (double x : brute.back()) total += x;
    EXPECT_NEAR(std::log10(total), L, 1e-10);
    EXPECT_EQ(7.0, run.sites[0].fwd_scale);
    for (std::size_t l = 1; l < sites.size(); ++l) EXPECT_LT(run.sites[l].fwd_scale, 1e-50) << l;

    // Without rescaling the likelihood is log10 of the final sum.
    std::vector<site> plain{{2, {0, 1}, 1}, {2, {1, 1}, 2, {{1.0, 1.0, 1.0}}, 0.5}};
    data other;
    pair_fixture::build(other, plain, 2);
    const double L2 = other.forward_sweep_phasing_store_prob(0, 2);
    double sum = 0.0;
    const auto brute_plain = pair_fixture::brute_forward(plain, 2, false);
    for (double x : brute_plain.back()) sum += x;
    EXPECT_NEAR(std::log10(sum), L2, 1e-12);
    EXPECT_EQ(1.0, other.sites[1].fwd_scale);
}

TEST(DiploidForwardSweep, LocalRecomputationMatchesTheFullSweep) {
    const std::vector<site> sites = panels()[3].sites;  // visited: sites 0, 2, 4, 5
    data run;
    pair_fixture::build(run, sites, 3);
    run.keep_every_pair_matrix = true;
    run.forward_sweep_phasing(0, 2);
    run.pair_forward_buffer.assign(3, std::vector<double>(triangle_size(3), -1.0));
    struct stretch {
        std::size_t start;
        int n;
        std::vector<std::size_t> expected;  // sites recomputed, in order
    };
    for (const stretch& t : {stretch{0, 3, {2, 4, 5}}, stretch{2, 1, {4}}, stretch{4, 3, {5}}}) {
        SCOPED_TRACE(t.start);
        std::fill(run.pair_forward_buffer.begin(), run.pair_forward_buffer.end(),
                  std::vector<double>(triangle_size(3), -1.0));
        const std::vector<double> kept = run.sites[2].fwd_dip;
        run.forward_sweep_phasing_local(0, 2, 1, 3, true, false, t.start, t.n, run.mutation_matrix[1][2][2]);
        for (std::size_t c = 0; c < t.expected.size(); ++c)
            for (std::size_t k = 0; k < triangle_size(3); ++k)
                expect_close(run.sites[t.expected[c]].fwd_dip[k], run.pair_forward_buffer[c][k],
                             "buffer " + std::to_string(c));
        for (std::size_t c = t.expected.size(); c < 3; ++c) EXPECT_EQ(-1.0, run.pair_forward_buffer[c][0]);
        EXPECT_EQ(kept, run.sites[2].fwd_dip);  // the stored matrices are not written
    }
}

TEST(DiploidForwardSweep, MemorySavingKeepsTheStartAndTheCheckpointsOnly) {
    const std::vector<site> sites = panels()[2].sites;
    data run;
    pair_fixture::build(run, sites, 2);
    run.params.mem_save_1 = true;
    run.sites[3].checkpoint_flags = checkpoint_bit(1, 1, 1);
    run.sites[1].checkpoint_flags = checkpoint_bit(1, 0, 0);  // another kind's checkpoint
    run.sites[2].fwd_dip = {5.0};                            // an earlier sweep's values stay
    run.forward_sweep_phasing(0, 2);
    const auto brute = pair_fixture::brute_forward(sites, 2, false);
    EXPECT_EQ(3u, run.sites[0].fwd_dip.size());
    EXPECT_TRUE(run.sites[1].fwd_dip.empty());
    EXPECT_EQ(std::vector<double>{5.0}, run.sites[2].fwd_dip);
    ASSERT_EQ(3u, run.sites[3].fwd_dip.size());
    expect_close(folded(brute[3], 2, 1, 0), run.sites[3].fwd_dip[triangle_index(1, 0)], "last checkpoint");
}

TEST(DiploidForwardSweep, SitesTheSweepPassesOver) {
    struct row {
        const char* name;
        int p;
        void (*change)(data&);
        std::vector<bool> kept;  // which of the three sites the sweep visits
    };
    const std::vector<row> rows{
        {"Panel 2 with a reference: types 2 only", 2, [](data&) {}, {true, false, true}},
        {"Panel 2 without a reference: type 3 too", 2, [](data& r) { r.type_bound = 4; }, {true, true, true}},
        {"Panel 2: a hole is passed over when Panel 2 is filled", 2,
         [](data& r) {
             r.params.fill_holes = true;
             r.fill_target_panel = 2;
             r.sites[2].ref_masked = true;
         },
         {true, false, false}},
        {"Panel 2: holes of another panel's filling stay", 2,
         [](data& r) {
             r.params.fill_holes = true;
             r.fill_target_panel = 1;
             r.sites[2].ref_masked = true;
         },
         {true, false, true}},
        {"Panel 1: type 1 and 2 sites, not a Panel 1 gap", 1,
         [](data& r) {
             r.sites[1].type = 1;
             r.sites[2].p1_masked = true;
         },
         {true, true, false}},
    };
    for (const row& c : rows)
        for (const bool keep_every : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (keep_every ? ", every matrix kept" : ", records"));
            data run;
            pair_fixture::build(run, {{2, {0, 1}, 1}, {3, {1, 0}, 1}, {2, {1, 1}, 2}}, 2);
            run.n_states[1][1][1] = 2;
            run.mutation_matrix[1][1][1] = pair_fixture::genotype_table();
            for (snp& s : run.sites) {
                s.gen_calls[0] = {1};
                s.trans_diploid[0] = s.trans_diploid[1];
            }
            c.change(run);
            // Every matrix kept: at the visited sites; the records: their steps.
            run.keep_every_pair_matrix = keep_every;
            run.forward_sweep_phasing(0, c.p);
            for (std::size_t l = 0; l < 3; ++l) {
                if (keep_every)
                    EXPECT_EQ(c.kept[l], !run.sites[l].fwd_dip.empty()) << l;
                else
                    EXPECT_EQ(c.kept[l], run.pair_records.visit_at(l) < run.pair_records.visits()) << l;
            }
        }
}

TEST(DiploidForwardSweep, NoInformativeSiteWritesNothing) {
    data run;
    pair_fixture::build(run, {{3, {0, 1}, 1}, {1, {1, 1}, 2}}, 2);
    run.pair_forward.assign(3, 9.0);
    EXPECT_EQ(0.0, run.forward_sweep_phasing_store_prob(0, 2));
    EXPECT_EQ(std::vector<double>(3, 9.0), run.pair_forward);
    for (const snp& s : run.sites) EXPECT_TRUE(s.fwd_dip.empty());
}

TEST(DiploidForwardSweep, AllPairsWithoutWeightEndTheRun) {
    // Weights of zero for every pair at the second site (or at the first).
    for (std::size_t zero : {1u, 0u}) {
        data run;
        std::vector<site> sites{{2, {0, 1}, 3}, {2, {1, 0}, 3}};
        sites[zero].probs = {{0.0, 0.0, 0.0}};
        pair_fixture::build(run, sites, 2);
        run.params.prob_g = true;
        int status = 0;
        const std::string out = setup_fixture::printed([&] { run.forward_sweep_phasing(0, 2); }, status);
        EXPECT_EQ(1, status);
        EXPECT_NE(std::string::npos, out.find("ERROR: Every pair of copying states has weight zero")) << out;
        EXPECT_NE(std::string::npos, out.find(zero == 1 ? "position 200" : "position 100")) << out;
        EXPECT_NE(std::string::npos, out.find("Please contact the authors for assistance.")) << out;
    }
}

TEST(DiploidForwardSweep, TheSiteMapAndTheFrozenTableGiveTheSameSweep) {
    const std::vector<site> sites = panels()[3].sites;
    data frozen, mapped;
    pair_fixture::build(frozen, sites, 3);
    pair_fixture::build(mapped, sites, 3);
    for (std::size_t k = 0; k < mapped.sites.size(); ++k) mapped.snps.emplace(mapped.site_positions[k], mapped.sites[k]);
    mapped.sites.clear();
    mapped.site_positions.clear();
    mapped.sites_frozen = false;
    frozen.forward_sweep_phasing(0, 2);
    mapped.forward_sweep_phasing(0, 2);
    std::size_t k = 0;
    for (const auto& [position, s] : mapped.snps) {
        EXPECT_EQ(frozen.site_positions[k], position);
        EXPECT_EQ(frozen.sites[k].fwd_dip, s.fwd_dip) << k;
        ++k;
    }
    // Freezing the map afterwards: the next sweep walks the frozen records.
    mapped.freeze_sites();
    for (snp& s : mapped.sites) s.fwd_dip.clear();
    mapped.forward_sweep_phasing(0, 2);
    for (std::size_t l = 0; l < sites.size(); ++l) EXPECT_EQ(frozen.sites[l].fwd_dip, mapped.sites[l].fwd_dip) << l;
}

TEST(DiploidForwardSweep, EachRuleKeepsItsOwnListOfSites) {
    data run;
    pair_fixture::build(run, {{2, {0, 1}, 1}, {3, {1, 0}, 1}, {2, {1, 1}, 2}}, 2);
    run.sites[2].ref_masked = true;
    diploid_site_rule all, no_holes;
    all.type_bound = no_holes.type_bound = 3;
    no_holes.skip_holes = true;
    const std::vector<std::size_t>& first = visited_sites(run, all);
    EXPECT_EQ((std::vector<std::size_t>{0, 2}), first);
    EXPECT_EQ(std::vector<std::size_t>{0}, visited_sites(run, no_holes));
    // The frozen table's list is kept (same list, not made again), and a
    // rule added later leaves it in place.
    EXPECT_EQ(&first, &visited_sites(run, all));
    all.type_bound = 4;
    EXPECT_EQ((std::vector<std::size_t>{0, 1, 2}), visited_sites(run, all));
    EXPECT_EQ((std::vector<std::size_t>{0, 2}), first);
}

TEST(DiploidForwardSweep, AStateNamingNoRowOfASiteEndsTheRun) {
    // Panel 0 holds only two haplotypes at one site (the first, a middle or
    // the last one) while the third state copies haplotype 2.
    for (std::size_t short_site : {0u, 1u, 2u}) {
        SCOPED_TRACE("site " + std::to_string(short_site));
        std::vector<site> sites{{2, {0, 1, 1}, 1}, {2, {1, 0, 1}, 2}, {2, {0, 0, 1}, 0}};
        sites[short_site].alleles.pop_back();
        data run;
        pair_fixture::build(run, sites, 3);
        int status = 0;
        const std::string out = setup_fixture::printed([&] { run.forward_sweep_phasing(0, 2); }, status);
        EXPECT_EQ(1, status);
        EXPECT_NE(std::string::npos,
                  out.find("ERROR: Copying state 3 names haplotype 2 of Panel 0, which a site of the sweep does not "
                           "hold."))
            << out;
    }
}

// With the panels' packed copies built, the sweep reads its states' alleles
// at the study sites from them: the same likelihood and kept matrices, to
// the bit, as from the site rows, over sites that span several words of
// the copies. A state's row rewritten and remembered, or holding a code
// above 1 at a study site (the site rows say allele 0, the copy's bit 1), is
// read from the site rows again; rewritten without being remembered, it is
// not (which shows that the copies are read at all).
TEST(DiploidForwardSweep, PackedCopiesGiveTheSiteRowsAlleles) {
    const int K = 9;
    std::mt19937 rng(17);
    std::vector<site> sites;
    for (int l = 0; l < 150; ++l) {
        site t;
        t.type = l % 7 == 3 ? 1 : 2;
        for (int m = 0; m < K; ++m) t.alleles.push_back(static_cast<std::uint8_t>(rng() % 3 == 0));
        t.genotype = static_cast<int>(rng() % 4);
        t.rho = 0.01 * static_cast<double>(rng() % 50);
        sites.push_back(t);
    }
    enum change { none, remembered, unknown_code, unremembered };
    for (const change c : {none, remembered, unknown_code, unremembered}) {
        SCOPED_TRACE("change " + std::to_string(c));
        data rows, packed;
        for (data* run : {&rows, &packed}) {
            pair_fixture::build(*run, sites, K);
            run->n_haps_panel0 = K;
            run->n_haps_panel2 = 2;
        }
        if (c == unknown_code)
            for (data* run : {&rows, &packed}) run->sites[130].haps[0][4] = 2;
        packed.packed_haps.build(packed);
        // State 6's allele flipped at study sites of the second and third
        // words of the copies.
        if (c == remembered || c == unremembered)
            for (data* run : {&rows, &packed})
                for (std::size_t l : {70u, 71u, 140u}) run->sites[l].haps[0][6] ^= 1;
        if (c == remembered) packed.packed_haps.remember(0, 6);
        const double expected = rows.forward_sweep_phasing_store_prob(0, 2);
        const double got = packed.forward_sweep_phasing_store_prob(0, 2);
        if (c == unremembered) {
            EXPECT_NE(expected, got);
            continue;
        }
        EXPECT_EQ(expected, got);
        for (std::size_t l = 0; l < sites.size(); ++l) EXPECT_EQ(rows.sites[l].fwd_dip, packed.sites[l].fwd_dip) << l;
    }
}
