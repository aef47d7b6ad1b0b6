// Consensus phasing of the study individuals of unknown phase: the genotype
// of each site, the orientation of each heterozygote relative to the previous
// one and its certainty, on hand-made sample bits (numbers worked by hand, or
// an enumeration of every orientation), with the ties, the option variants
// and the edges (no heterozygote, haploid individuals, "-nind" below the
// panel, sites outside the window).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data.h"
#include "phasing_fixture.hpp"
#include "setup_fixture.hpp"
#include "state_fixture.hpp"

namespace {

using state_fixture::installed;
using state_fixture::scripted;

// One study individual per entry of `known` (haplotype rows 2i, 2i + 1),
// phase-known where it is true, and `stored` stored iterations; a reference
// panel (type bound 3), every type written, interval [100, 900] inside
// region [0, 1000].
void prepare(data& run, const std::vector<bool>& known, int stored) {
    phasing_fixture::study(run, known);
    run.stored_iterations.clear();
    for (int k = 0; k < stored; ++k) run.stored_iterations.push_back(10 + k);
}

int unknown_count(const data& run) {
    int n = 0;
    for (int i = 0; i < run.n_inds_panel2; ++i) n += !run.phase_known_panel2[static_cast<std::size_t>(i)];
    return n;
}

// A typed site (type 2) with these study calls, the study haplotypes all 0,
// samples for `slots` slots (every individual of unknown phase by default)
// and certainties -1.
snp& add_site(data& run, long position, std::vector<std::uint8_t> calls, int type = 2, int slots = -1) {
    snp s = setup_fixture::site(type, "A/G", "", "A/G");
    s.snp_id = "s" + std::to_string(position);
    s.rs_id = "rs" + std::to_string(position);
    s.gen_calls[1] = std::move(calls);
    s.haps[2].assign(static_cast<std::size_t>(run.n_haps_panel2), 0);
    s.phase_samples.resize(static_cast<std::size_t>(slots >= 0 ? slots : unknown_count(run)),
                           run.stored_iterations.size());
    s.phase_certainty.assign(static_cast<std::size_t>(unknown_count(run)), -1.0);
    return run.snps.emplace(position, std::move(s))->second;
}

// Sets the samples of one slot: the character k of `first` / `second` is the
// allele of the first / second haplotype at stored iteration k.
void set_samples(snp& s, std::size_t slot, const std::string& first, const std::string& second) {
    for (std::size_t k = 0; k < first.size(); ++k) {
        s.phase_samples.set(slot, 0, k, first[k] == '1');
        s.phase_samples.set(slot, 1, k, second[k] == '1');
    }
}

std::string pair(const snp& s, std::size_t row) {
    return std::to_string(s.haps[2][row]) + std::to_string(s.haps[2][row + 1]);
}

std::string phase(data& run, int& status) {
    return setup_fixture::printed([&] { run.phase_pairwise(); }, status);
}

const std::string heading = "\n-generating consensus haplotype estimates (minimizing switch error)\n";

}  // namespace

TEST(PairwisePhasing, AHeterozygoteFollowsTheMajorityOfIterationsHeterozygousAtBothSites) {
    // Ten stored iterations; the first site heterozygous in all of them with
    // allele 0 on the first haplotype.
    struct row {
        const char* name;
        std::string first, second;  // the second site's samples
        std::string rows;           // its consensus pair
        double certainty;
    };
    const std::vector<row> rows{
        {"7 same, 3 switched: same orientation, 7/10", "0000000111", "1111111000", "01", 0.7},
        {"3 same, 7 switched: opposite orientation, 7/10", "0001111111", "1110000000", "10", 0.7},
        // Iterations 0-3 homozygous here do not count: of the other six, 2
        // keep allele 0 on the first haplotype and 4 switch.
        {"homozygous iterations left out: 4 of 6 switched", "0011001111", "0011110000", "10", 4.0 / 6.0},
        {"all ten same", "0000000000", "1111111111", "01", 1.0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        data run;
        prepare(run, {false}, 10);
        snp& a = add_site(run, 200, {1});
        snp& b = add_site(run, 300, {1});
        set_samples(a, 0, "0000000000", "1111111111");
        set_samples(b, 0, c.first, c.second);
        scripted none({});
        installed use(none);
        int status;
        EXPECT_EQ(heading, phase(run, status));
        EXPECT_EQ(-1, status);
        EXPECT_EQ("01", pair(a, 0));
        EXPECT_EQ(1.0, a.phase_certainty[0]);
        EXPECT_EQ(c.rows, pair(b, 0));
        EXPECT_DOUBLE_EQ(c.certainty, b.phase_certainty[0]);
        EXPECT_EQ(0u, none.used);
    }
}

TEST(PairwisePhasing, EachHeterozygoteIsPlacedRelativeToThePreviousOneAsPlaced) {
    // Sites 200 (het), 300 (hom 2), 400 (het, switched against 200 in 3 of
    // 4 iterations), 500 (het, same as 400 in 2 of 3 usable iterations):
    // 400 flips to (1, 0), and 500 keeps 400's orientation, so it is (1, 0)
    // too; the homozygote in between does not break the chain.
    data run;
    prepare(run, {false}, 4);
    snp& a = add_site(run, 200, {1});
    snp& hom = add_site(run, 300, {2});
    snp& b = add_site(run, 400, {1});
    snp& c = add_site(run, 500, {1});
    set_samples(a, 0, "0000", "1111");
    set_samples(hom, 0, "1111", "1111");
    set_samples(b, 0, "1101", "0010");
    set_samples(c, 0, "1100", "0011");
    // b vs c, iterations het at both: 0 (1 vs 1 same), 1 (same), 2 (0 vs 0
    // same), 3 (1 vs 0 switched): 3 same, 1 switched.
    scripted none({});
    installed use(none);
    int status;
    phase(run, status);
    EXPECT_EQ("01", pair(a, 0));
    EXPECT_EQ("11", pair(hom, 0));
    EXPECT_EQ(-1.0, hom.phase_certainty[0]);
    EXPECT_EQ("10", pair(b, 0));
    EXPECT_DOUBLE_EQ(0.75, b.phase_certainty[0]);
    EXPECT_EQ("10", pair(c, 0));
    EXPECT_DOUBLE_EQ(0.75, c.phase_certainty[0]);
}

TEST(PairwisePhasing, OrientationsAndCertaintiesMatchAnEnumerationOfEveryOrientation) {
    // Random samples over 70 iterations (rows straddle the packed words) for
    // three individuals of unknown phase around a phase-known one, at six
    // sites with heterozygous, homozygous and missing calls. The expected
    // consensus comes from brute force: the genotype from counting the
    // sampled pairs one by one, and, over all 2^(H-1) orientations of an
    // individual's H heterozygotes (the first fixed at (0, 1)), the one that
    // maximises the iterations agreeing with each consecutive pair's
    // relative phase; configurations with a tie are drawn again.
    const int n = 70, sites = 6, inds = 4;
    const std::vector<bool> known{false, true, false, false};
    std::mt19937 engine(7);
    int checked = 0;
    for (int attempt = 0; attempt < 200 && checked < 5; ++attempt) {
        data run;
        prepare(run, known, n);
        std::vector<snp*> site(sites);
        for (int x = 0; x < sites; ++x) {
            std::vector<std::uint8_t> calls(inds);
            for (auto& g : calls) g = static_cast<std::uint8_t>(engine() % 4 == 0 ? 3 : engine() % 4 == 0 ? 0 : 1);
            site[static_cast<std::size_t>(x)] = &add_site(run, 200 + 100 * x, calls);
            for (std::size_t slot = 0; slot < 3; ++slot)
                for (int k = 0; k < n; ++k)
                    for (int h = 0; h < 2; ++h)
                        site[static_cast<std::size_t>(x)]->phase_samples.set(slot, h, static_cast<std::size_t>(k),
                                                                            engine() % 3 != 0);
        }
        // Expected values by enumeration.
        bool tie = false;
        std::vector<std::vector<std::string>> expected_rows(3, std::vector<std::string>(sites));
        std::vector<std::vector<double>> expected_cert(3, std::vector<double>(sites, -1.0));
        const std::size_t individual[3] = {0, 2, 3};
        for (std::size_t r = 0; r < 3; ++r) {
            std::vector<int> hets;
            for (int x = 0; x < sites; ++x) {
                const snp& s = *site[static_cast<std::size_t>(x)];
                int g = s.gen_calls[1][individual[r]];
                if (g == 3) {
                    int c[3] = {0, 0, 0};
                    for (int k = 0; k < n; ++k)
                        ++c[s.phase_samples.get(r, 0, static_cast<std::size_t>(k)) +
                            s.phase_samples.get(r, 1, static_cast<std::size_t>(k))];
                    g = c[1] > c[0] && c[1] > c[2] ? 1 : c[2] > c[0] && c[2] > c[1] ? 2 : c[0] > c[1] && c[0] > c[2] ? 0 : -1;
                    if (g < 0) tie = true;
                }
                if (g == 1) hets.push_back(x);
                else expected_rows[r][static_cast<std::size_t>(x)] = g == 2 ? "11" : "00";
            }
            if (hets.empty()) continue;
            // agree[j][o]: iterations het at hets[j-1] and hets[j] whose
            // relative phase is o (0 same first-haplotype allele, 1 switched).
            const std::size_t H = hets.size();
            std::vector<std::array<int, 2>> agree(H, {0, 0});
            for (std::size_t j = 1; j < H; ++j) {
                const snp& p = *site[static_cast<std::size_t>(hets[j - 1])];
                const snp& s = *site[static_cast<std::size_t>(hets[j])];
                for (int k = 0; k < n; ++k) {
                    const auto kk = static_cast<std::size_t>(k);
                    if (p.phase_samples.get(r, 0, kk) == p.phase_samples.get(r, 1, kk)) continue;
                    if (s.phase_samples.get(r, 0, kk) == s.phase_samples.get(r, 1, kk)) continue;
                    ++agree[j][p.phase_samples.get(r, 0, kk) == s.phase_samples.get(r, 0, kk) ? 0 : 1];
                }
            }
            int best = -1, best_count = 0;
            std::uint32_t best_mask = 0;
            for (std::uint32_t mask = 0; mask < (1u << (H - 1)); ++mask) {
                // bit j-1 of mask: first-haplotype allele of hets[j]
                int score = 0;
                int prev = 0;
                for (std::size_t j = 1; j < H; ++j) {
                    const int a = (mask >> (j - 1)) & 1u;
                    score += agree[j][a == prev ? 0 : 1];
                    prev = a;
                }
                if (score > best) best = score, best_count = 1, best_mask = mask;
                else if (score == best) ++best_count;
            }
            if (best_count > 1) tie = true;
            int prev = 0;
            for (std::size_t j = 0; j < H; ++j) {
                const int a = j == 0 ? 0 : static_cast<int>((best_mask >> (j - 1)) & 1u);
                expected_rows[r][static_cast<std::size_t>(hets[j])] = a == 0 ? "01" : "10";
                expected_cert[r][static_cast<std::size_t>(hets[j])] =
                    j == 0 ? 1.0 : static_cast<double>(agree[j][a == prev ? 0 : 1]) / (agree[j][0] + agree[j][1]);
                prev = a;
            }
        }
        if (tie) continue;
        ++checked;
        scripted none({});
        installed use(none);
        int status;
        phase(run, status);
        ASSERT_EQ(-1, status);
        for (std::size_t r = 0; r < 3; ++r)
            for (int x = 0; x < sites; ++x) {
                SCOPED_TRACE("individual " + std::to_string(individual[r]) + " site " + std::to_string(x));
                const snp& s = *site[static_cast<std::size_t>(x)];
                EXPECT_EQ(expected_rows[r][static_cast<std::size_t>(x)], pair(s, 2 * individual[r]));
                EXPECT_DOUBLE_EQ(expected_cert[r][static_cast<std::size_t>(x)], s.phase_certainty[r]);
            }
        // The phase-known individual's rows are not touched.
        for (int x = 0; x < sites; ++x) EXPECT_EQ("00", pair(*site[static_cast<std::size_t>(x)], 2));
    }
    EXPECT_EQ(5, checked);
}

TEST(PairwisePhasing, EqualCountsDrawTheOrientationAndTheNextHeterozygoteFollowsIt) {
    // Two equal counts at site 300 (2 same, 2 switched); site 400 agrees with
    // 300 in all four iterations. u > 0.5 gives (1, 0), else (0, 1).
    struct row {
        double u;
        std::string at300, at400;
    };
    for (const row& c : std::vector<row>{{0.7, "10", "10"}, {0.3, "01", "01"}, {0.5, "01", "01"}}) {
        SCOPED_TRACE(c.u);
        data run;
        prepare(run, {false}, 4);
        snp& a = add_site(run, 200, {1});
        snp& b = add_site(run, 300, {1});
        snp& d = add_site(run, 400, {1});
        set_samples(a, 0, "0000", "1111");
        set_samples(b, 0, "0011", "1100");
        set_samples(d, 0, "0011", "1100");
        scripted draws({c.u});
        installed use(draws);
        int status;
        phase(run, status);
        EXPECT_EQ(1u, draws.used);
        EXPECT_EQ(c.at300, pair(b, 0));
        EXPECT_EQ(0.5, b.phase_certainty[0]);
        EXPECT_EQ(c.at400, pair(d, 0));
        EXPECT_EQ(1.0, d.phase_certainty[0]);
    }
    // No iteration heterozygous at both sites (and a run without stored
    // iterations) ties as well.
    for (int stored : {2, 0}) {
        SCOPED_TRACE(stored);
        data run;
        prepare(run, {false}, stored);
        snp& a = add_site(run, 200, {1});
        snp& b = add_site(run, 300, {1});
        if (stored == 2) {
            set_samples(a, 0, "01", "11");  // heterozygous only in iteration 0
            set_samples(b, 0, "00", "01");  // only in iteration 1
        }
        scripted draws({0.9});
        installed use(draws);
        int status;
        phase(run, status);
        EXPECT_EQ(-1, status);
        EXPECT_EQ("10", pair(b, 0));
        EXPECT_EQ(0.5, b.phase_certainty[0]);
    }
}

TEST(PairwisePhasing, GenotypeSourcesAndTheirTies) {
    // One individual at one typed site; the stored sums (as -pgs leaves them,
    // four iterations) or the samples give the probabilities; ties between
    // genotypes take one draw: index j for the smallest j with
    // u <= (j + 1) / ties.
    struct row {
        const char* name;
        int call;
        bool prob_g, pgs;
        double het_sum, hom_sum;  // -pgs sums over four iterations
        std::string first, second;  // samples
        std::vector<double> draws;
        std::string rows;
    };
    const std::vector<row> rows{
        {"a call is used as it stands", 2, false, false, 0, 0, "0000", "0000", {}, "11"},
        {"a missing call falls back to the samples", 3, false, false, 0, 0, "0111", "0011", {}, "11"},
        {"-prob_g reads the samples even with a call", 0, true, false, 0, 0, "1111", "1111", {}, "11"},
        {"-pgs: (0.5, 0.5, 0) ties 0 and 1, u = 0.5 takes 0", 3, false, true, 2.0, 0.0, "", "", {0.5}, "00"},
        {"-pgs: (0.5, 0.5, 0) ties 0 and 1, u = 0.51 takes 1", 3, false, true, 2.0, 0.0, "", "", {0.51}, "01"},
        {"-pgs: (0.2, 0.4, 0.4) ties 1 and 2, u = 0.6 takes 2", 3, false, true, 1.6, 1.6, "", "", {0.6}, "11"},
        {"-pgs: (0.1, 0.2, 0.7) takes 2 without a draw", 3, false, true, 0.8, 2.8, "", "", {}, "11"},
        {"samples: (1/2, 0, 1/2) ties 0 and 2, u = 0.9 takes 2", 3, false, false, 0, 0, "0011", "0011", {0.9},
         "11"},
        {"samples: (1/2, 0, 1/2) ties 0 and 2, u = 0.2 takes 0", 3, false, false, 0, 0, "0011", "0011", {0.2},
         "00"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        data run;
        prepare(run, {false}, 4);
        run.params.prob_g = c.prob_g;
        run.params.pgs = c.pgs;
        snp& s = add_site(run, 200, {static_cast<std::uint8_t>(c.call)});
        if (c.pgs) {
            s.gt_sums.assign(2, 1, 0.0);
            s.gt_sums[0][0] = c.het_sum;
            s.gt_sums[1][0] = c.hom_sum;
        }
        if (!c.first.empty()) set_samples(s, 0, c.first, c.second);
        scripted draws(c.draws);
        installed use(draws);
        int status;
        phase(run, status);
        EXPECT_EQ(-1, status);
        EXPECT_EQ(c.draws.size(), draws.used);
        EXPECT_EQ(c.rows, pair(s, 0));
    }
}

TEST(PairwisePhasing, GenotypeProbabilitiesThatDoNotSumToOneEndTheRun) {
    // Without stored iterations a missing call has no probabilities at all.
    data run;
    prepare(run, {true, false}, 0);
    add_site(run, 200, {1, 1});
    add_site(run, 345, {1, 3});
    scripted none({});
    installed use(none);
    int status;
    const std::string out = phase(run, status);
    EXPECT_EQ(1, status);
    EXPECT_EQ(heading +
                  "\nERROR: The imputed genotype probabilities for individual 2 (1-indexed) at SNP position 345 do "
                  "not sum to 1.0 in the phase_pairwise() function; this implies that there was a problem with the "
                  "imputation. Please contact the authors for assistance.\n\n",
              out);
}

TEST(PairwisePhasing, MissingGenotypeEntriesAreReadInIndividualOrderAcrossPhaseKnownIndividuals) {
    // -pgs_miss: the site's sums hold one entry per missing genotype, in
    // individual order: individual 0's, then the phase-known individual 1's,
    // then individual 2's. Individual 0 reads entry 0 (homozygous 1),
    // individual 2 entry 2 (heterozygous); the cursor ends where it began.
    for (const bool mc : {false, true}) {
        SCOPED_TRACE(mc ? "-mc_vazuri counts" : "summed probabilities");
        data run;
        prepare(run, {false, true, false}, 4);
        run.params.pgs_miss = true;
        run.params.mc_vazuri = mc;
        snp& s = add_site(run, 200, {3, 3, 3}, 2, mc ? 3 : 2);
        const double het[3] = {0, 0, 4}, hom[3] = {4, 4, 0};
        if (mc) {
            s.gt_counts.assign(2, 3, 0);
            for (std::size_t j = 0; j < 3; ++j) s.gt_counts[0][j] = static_cast<int>(het[j]), s.gt_counts[1][j] = static_cast<int>(hom[j]);
        } else {
            s.gt_sums.assign(2, 3, 0.0);
            for (std::size_t j = 0; j < 3; ++j) s.gt_sums[0][j] = het[j], s.gt_sums[1][j] = hom[j];
        }
        s.haps[2] = {0, 0, 1, 0, 0, 0};
        scripted none({});
        installed use(none);
        int status;
        phase(run, status);
        EXPECT_EQ(-1, status);
        EXPECT_EQ("11", pair(s, 0));
        EXPECT_EQ("10", pair(s, 2));  // untouched
        EXPECT_EQ("01", pair(s, 4));
        EXPECT_EQ(0, s.missing_slot);
    }
}

TEST(PairwisePhasing, ImputedSitesAreTakenWithMcVazuriFromTheCountsAndSlotsByIndividual) {
    // -mc_vazuri: sites of types 0 and 1 join, their genotype from the
    // counts (column = individual); the samples sit in slot i, so
    // individual 1 (rank 0) reads slot 1.
    data run;
    prepare(run, {true, false}, 4);
    run.params.mc_vazuri = true;
    snp& imputed = add_site(run, 200, {}, 1, 2);
    imputed.gt_counts.assign(2, 2, 0);
    imputed.gt_counts[0][1] = 3;  // heterozygous in 3 of 4
    set_samples(imputed, 1, "0001", "1111");
    snp& typed = add_site(run, 300, {1, 1}, 2, 2);
    set_samples(typed, 1, "1110", "0001");  // switched in all three usable iterations
    set_samples(typed, 0, "0000", "1111");  // slot 0 (phase-known individual 0) would say the contrary
    scripted none({});
    installed use(none);
    int status;
    phase(run, status);
    EXPECT_EQ("01", pair(imputed, 2));
    EXPECT_EQ(1.0, imputed.phase_certainty[0]);
    EXPECT_EQ("10", pair(typed, 2));
    EXPECT_EQ(1.0, typed.phase_certainty[0]);
    EXPECT_EQ("00", pair(typed, 0));
}

TEST(PairwisePhasing, WhoAndWhereIsPhased) {
    struct row {
        const char* name;
        void (*change)(data&);
        std::string output;
        std::string haps;  // the study rows at the site at 500
    };
    const std::vector<row> rows{
        {"every individual of unknown phase", [](data&) {}, heading, "010001"},
        {"every individual phase-known: no message, nothing changes",
         [](data& r) { r.phase_known_panel2.assign(3, true); }, "", "000000"},
        {"-haploid_g (everyone phase-known by set-up)",
         [](data& r) {
             r.params.haploid_g = true;
             r.phase_known_panel2.assign(3, true);
         },
         "", "000000"},
        {"-nind 1: only the first individual", [](data& r) { r.params.nind = 1; }, heading, "010000"},
        {"no study individual", [](data& r) { r.n_inds_panel2 = 0; }, "", "000000"},
        {"-nind above the panel: the panel's individuals", [](data& r) { r.params.nind = 7; }, heading, "010001"},
        {"chromosome X: the male is phase-known, the females phased at their own rows",
         [](data& r) {
             r.chrx_haploid_males = true;
             r.sex = {{}, {2, 1, 2}};
             r.hap_index = {{}, {0, 2, 3}};
             r.phase_known_panel2 = {false, true, false};
         },
         heading, "010010"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        data run;
        prepare(run, {false, false, false}, 2);
        snp& s = add_site(run, 500, {1, 0, 1});
        c.change(run);
        // Every case keeps the site's arrays as set-up would shape them.
        s.phase_certainty.assign(3, -1.0);
        s.phase_samples.resize(3, 2);
        scripted none({});
        installed use(none);
        int status;
        EXPECT_EQ(c.output, phase(run, status));
        EXPECT_EQ(-1, status);
        std::string haps;
        for (auto a : s.haps[2]) haps += std::to_string(a);
        EXPECT_EQ(c.haps, haps);
    }
}

TEST(PairwisePhasing, OnlySitesOfTheWindowAndOfPhasedTypesChange) {
    struct row {
        const char* name;
        void (*change)(data&);
        std::string changed;  // positions whose rows became the call's
    };
    const std::vector<row> rows{
        {"interval only; type 3 (the type bound) and imputed types left", [](data&) {}, "100 500 900"},
        {"-include_buffer_in_output: the region", [](data& r) { r.params.include_buffer_in_output = true; },
         "50 100 500 900 950"},
        {"type 2 not written", [](data& r) { r.output_types[2] = false; }, ""},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        data run;
        prepare(run, {false}, 2);
        for (long position : {50L, 100L, 500L, 900L, 950L, 1100L}) add_site(run, position, {2});
        add_site(run, 600, {2}, 3);
        add_site(run, 700, {2}, 1);
        c.change(run);
        scripted none({});
        installed use(none);
        int status;
        phase(run, status);
        std::string changed;
        for (const auto& [position, s] : run.snps)
            if (s.haps[2][0] == 1) changed += (changed.empty() ? "" : " ") + std::to_string(position);
        EXPECT_EQ(c.changed, changed);
    }
}

TEST(PairwisePhasing, AFrozenTableIsPhasedAsTheMap) {
    data run;
    prepare(run, {false}, 2);
    set_samples(add_site(run, 200, {1}), 0, "00", "11");
    set_samples(add_site(run, 300, {1}), 0, "11", "00");
    set_samples(add_site(run, 1200, {1}), 0, "11", "00");
    run.freeze_sites();
    scripted none({});
    installed use(none);
    int status;
    phase(run, status);
    EXPECT_EQ("01", pair(run.sites[0], 0));
    EXPECT_EQ("10", pair(run.sites[1], 0));
    EXPECT_EQ("00", pair(run.sites[2], 0));
}
