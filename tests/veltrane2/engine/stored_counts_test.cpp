// What one individual adds to the per-site results at a stored iteration, on
// a few sites set by hand: genotype sums from its haplotypes' allele
// probabilities, the likelihood weights, the sampled alleles kept for the
// phasing, the self-check sums, the counts of a reference-only run, the
// output window and the two fatal errors. Every expected number is worked
// by hand from the values written into the sites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_run.hpp"

namespace {

// Two study individuals; interval 1000-2000 inside the region 500-2500.
struct store_run : model_run {
    store_run() {
        run.interval_start = 1000;
        run.interval_end = 2000;
        run.region_start = 500;
        run.region_end = 2500;
        run.n_inds_panel2 = 2;
        run.n_haps_panel2 = 4;
    }
    // A site imputed from Panel 0 with genotype sums for both individuals.
    snp& imputed(long position, double q0, double q1) {
        snp& s = add(position, 0.0, 0);
        s.gt_sums.assign(2, 2, 0.0);
        s.hap_allele_probs = {q0, q1};
        return s;
    }
    int store(int ind, int h, int diploid, int p, int stored_index, bool selfcheck = false, int known_rank = -1,
              int unknown_rank = 0, bool phase_known = false) {
        return call([&](data& r) {
            r.store_counts_or_haps(ind, h, diploid, p, stored_index, selfcheck, known_rank, unknown_rank, phase_known);
        });
    }
};

// A table's entries row after row.
template <class T>
std::vector<T> by_rows(const site_rows<T>& table) {
    std::vector<T> entries;
    for (std::size_t r = 0; r < table.size(); ++r)
        for (std::size_t c = 0; c < table.cols(); ++c) entries.push_back(table[r][c]);
    return entries;
}

}  // namespace

TEST(StoredCounts, GenotypeSumsFromTheHaplotypesAlleleProbabilities) {
    // q0 = 0.2, q1 = 0.7. Two haplotypes: one copy 0.2*0.3 + 0.7*0.8 = 0.62,
    // two copies 0.2*0.7 = 0.14. One haplotype: one copy 0, two copies q0.
    // -phase sums a phase-known individual's allele probabilities by its
    // rank: q0 and q1, or the two-copy probability of a haploid one.
    struct row {
        const char* name;
        int diploid;
        bool phase, known;
        double one, two;
        std::vector<double> allele_sums;  // rows 0 and 1 of column 0
    };
    const std::vector<row> rows{
        {"diploid", 1, false, false, 0.62, 0.14, {0, 0}},
        {"haploid", 0, false, false, 0.0, 0.2, {0, 0}},
        {"diploid phase-known", 1, true, true, 0.62, 0.14, {0.2, 0.7}},
        {"haploid phase-known", 0, true, true, 0.0, 0.2, {0.2, 0}},
        {"diploid, -phase, not phase-known", 1, true, false, 0.62, 0.14, {0, 0}},
    };
    for (const row& c : rows) {
        store_run r;
        r.run.params.phase = c.phase;
        snp& s = r.imputed(1500, 0.2, 0.7);
        s.allele_prob_sums.assign(2, 1, 0.0);
        const int known_rank = c.known ? 0 : -1;
        const int unknown_rank = c.known ? -1 : 1;
        ASSERT_EQ(-1, r.store(1, 2, c.diploid, 2, 0, false, known_rank, unknown_rank, c.known)) << r.out;
        EXPECT_DOUBLE_EQ(0.0, s.gt_sums[0][0]) << c.name;
        EXPECT_NEAR(c.one, s.gt_sums[0][1], 1e-12) << c.name;
        EXPECT_NEAR(c.two, s.gt_sums[1][1], 1e-12) << c.name;
        EXPECT_NEAR(c.allele_sums[0], s.allele_prob_sums[0][0], 1e-12) << c.name;
        EXPECT_NEAR(c.allele_sums[1], s.allele_prob_sums[1][0], 1e-12) << c.name;
    }
}

TEST(StoredCounts, DrawnGenotypesAreCountedUnderMonteCarloImputation) {
    // -mc_vazuri: the copies of allele 1 the samplers drew (1 or 2 over two
    // haplotypes, 1 for a haploid individual's allele 1) count in row
    // copies - 1 (a haploid allele 1 in row 1); nothing drawn counts nothing.
    struct row {
        int diploid, drawn;
        int count_row;  // -1: no count
    };
    for (const row& c : std::vector<row>{{1, 1, 0}, {1, 2, 1}, {0, 1, 1}, {1, 0, -1}}) {
        store_run r;
        r.run.params.mc_vazuri = true;
        snp& s = r.add(1500, 0.0, 1);
        s.gt_counts.assign(2, 2, 0);
        s.sampled_allele_sum = c.drawn;
        ASSERT_EQ(-1, r.store(1, 2, c.diploid, 2, 0));
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(k == c.count_row ? 1 : 0, s.gt_counts[k][1]) << c.diploid << " " << c.drawn << " row " << k;
        EXPECT_EQ(0, s.gt_counts[0][0] + s.gt_counts[1][0]);
        EXPECT_EQ(0, s.sampled_allele_sum);
    }
}

TEST(StoredCounts, LikelihoodWeights) {
    // Two stored iterations of individual 1. The current value per reference
    // panel k is, by mode: 0 the sum of its two haplotypes' log10
    // likelihoods, 1 the larger, 2 the smaller, 3 the individual's diploid
    // value for both panels. The first stored iteration fixes the baseline
    // (weight 1); the second weighs 10^(current - baseline). The site of
    // hap type 0 takes panel 0's weight, the one of type 1 panel 1's.
    // Iteration 1: panel 0 {-3, -2}, panel 1 {-5, -1}, diploid -7.
    // Iteration 2: panel 0 {-2, -2}, panel 1 {-5, -3}, diploid -6.
    struct row {
        int mode;
        double w0, w1;  // weights of the second iteration
    };
    // Mode 0: panel 0 -5 then -4 (x10), panel 1 -6 then -8 (x0.01).
    // Mode 1: -2 then -2 (x1), -1 then -3 (x0.01).
    // Mode 2: -3 then -2 (x10), -5 then -5 (x1).
    // Mode 3: -7 then -6 for both (x10).
    for (const row& c : std::vector<row>{{0, 10, 0.01}, {1, 1, 0.01}, {2, 10, 1}, {3, 10, 10}}) {
        store_run r;
        r.run.params.weight_vazurid_gt = c.mode;
        r.run.terminal_fwd_diploid.assign(2, 0.0);
        r.run.terminal_fwd_sums.assign(2, std::vector<double>(2, 0.0));
        r.run.terminal_fwd_baseline.assign(2, std::vector<double>(2, 0.0));
        snp& s0 = r.imputed(1200, 0.5, 0.5);  // one copy 0.5, two copies 0.25
        snp& s1 = r.imputed(1300, 0.5, 0.5);
        s1.type = s1.hap_type = 1;

        r.run.terminal_fwd_current = {{-3, -2}, {-5, -1}};
        r.run.terminal_fwd_diploid[1] = -7;
        ASSERT_EQ(-1, r.store(1, 2, 1, 2, 0)) << r.out;
        r.run.terminal_fwd_current = {{-2, -2}, {-5, -3}};
        r.run.terminal_fwd_diploid[1] = -6;
        ASSERT_EQ(-1, r.store(1, 2, 1, 2, 1)) << r.out;

        const std::string mode = "mode " + std::to_string(c.mode);
        EXPECT_NEAR(1 + c.w0, r.run.terminal_fwd_sums[0][1], 1e-9) << mode;
        EXPECT_NEAR(1 + c.w1, r.run.terminal_fwd_sums[1][1], 1e-9) << mode;
        EXPECT_EQ(0.0, r.run.terminal_fwd_sums[0][0]);
        EXPECT_NEAR(0.5 * (1 + c.w0), s0.gt_sums[0][1], 1e-9) << mode;
        EXPECT_NEAR(0.25 * (1 + c.w0), s0.gt_sums[1][1], 1e-9) << mode;
        EXPECT_NEAR(0.5 * (1 + c.w1), s1.gt_sums[0][1], 1e-9) << mode;
        EXPECT_NEAR(0.25 * (1 + c.w1), s1.gt_sums[1][1], 1e-9) << mode;
    }
}

TEST(StoredCounts, SampledAllelesKeptForThePhasing) {
    // A typed site (hap type 2) with three phased slots of two rows over
    // three stored iterations; individual 1 carries alleles 1 and 0 in rows
    // 2 and 3. Its slot is its rank among the individuals that are not
    // phase-known, or its index under -mc_vazuri, where only phase-known
    // individuals are kept without -phase.
    struct row {
        const char* name;
        bool phase, mc, known, tmp_files;
        int unknown_rank;
        int slot;  // -1: nothing kept
    };
    const std::vector<row> rows{
        {"-phase, not phase-known: by rank", true, false, false, false, 2, 2},
        {"-phase, phase-known: not kept", true, false, true, false, 0, -1},
        {"-phase, no rank yet", true, false, false, false, -1, -1},
        {"-mc_vazuri, phase-known: by index", false, true, true, false, 0, 1},
        {"-mc_vazuri, not phase-known: not kept", false, true, false, false, 0, -1},
        {"-phase -mc_vazuri, not phase-known: by index", true, true, false, false, 2, 1},
        {"temporary sample files keep nothing here", true, false, false, true, 2, -1},
    };
    for (const row& c : rows) {
        store_run r;
        r.run.params.phase = c.phase;
        r.run.params.mc_vazuri = c.mc;
        r.run.tmp_sample_files = c.tmp_files;
        snp& s = r.add(1500, 0.0, 2);
        s.haps[2] = {0, 0, 1, 0};
        s.phase_samples.resize(3, 2, 3);
        ASSERT_EQ(-1, r.store(1, 2, 1, 2, 1, false, c.known ? 0 : -1, c.unknown_rank, c.known)) << c.name;
        for (std::size_t slot = 0; slot < 3; ++slot)
            for (int hap = 0; hap < 2; ++hap)
                for (std::size_t k = 0; k < 3; ++k) {
                    const bool expected = static_cast<int>(slot) == c.slot && hap == 0 && k == 1;
                    EXPECT_EQ(expected, s.phase_samples.get(slot, hap, k))
                        << c.name << ": slot " << slot << " hap " << hap << " iteration " << k;
                }
    }
    // At an imputed site under -mc_vazuri -phase every individual keeps its
    // alleles in its own slot, a haploid one in its first row only.
    store_run r;
    r.run.params.phase = r.run.params.mc_vazuri = true;
    snp& s = r.add(1500, 0.0, 0);
    s.haps[2] = {1, 1, 1};
    s.phase_samples.resize(2, 2, 2);
    ASSERT_EQ(-1, r.store(1, 2, 0, 2, 1));
    EXPECT_TRUE(s.phase_samples.get(1, 0, 1));
    EXPECT_FALSE(s.phase_samples.get(1, 1, 1));
    EXPECT_FALSE(s.phase_samples.get(0, 0, 1));
}

TEST(StoredCounts, SelfCheckSumsOnlyForTheTypesWritten) {
    // A type 2 site imputed as type 0 (probabilities 0.1, 0.4) and as type 1
    // (0.3, 0.5). Diploid, as type 0: one copy 0.1*0.6 + 0.4*0.9 = 0.42, two
    // copies 0.04; as type 1: 0.3*0.5 + 0.5*0.7 = 0.5, 0.15. Haploid: two
    // copies = the first probability.
    struct row {
        const char* name;
        std::vector<bool> output_types;
        int diploid;
        bool selfcheck, mc;
        double sums[2][2];  // [as type][copies - 1] of individual 1
    };
    const std::vector<row> rows{
        {"both types", {true, true, true, false}, 1, true, false, {{0.42, 0.04}, {0.5, 0.15}}},
        {"type 0 only", {true, false, true, false}, 1, true, false, {{0.42, 0.04}, {0, 0}}},
        {"type 1 only, haploid", {false, true, true, false}, 0, true, false, {{0, 0}, {0, 0.3}}},
        {"neither", {false, false, true, true}, 1, true, false, {{0, 0}, {0, 0}}},
        {"not a self-check iteration", {true, true, true, false}, 1, false, false, {{0, 0}, {0, 0}}},
        {"-mc_vazuri", {true, true, true, false}, 1, true, true, {{0, 0}, {0, 0}}},
    };
    for (const row& c : rows) {
        store_run r;
        r.run.output_types = c.output_types;
        r.run.params.mc_vazuri = c.mc;
        snp& s = r.add(1500, 0.0, 2);
        s.selfcheck_hap_probs = {{{0.1, 0.4}, {0.3, 0.5}}};
        for (auto& sums : s.selfcheck_gt_sums) sums.assign(2, 2, 0.0);
        ASSERT_EQ(-1, r.store(1, 2, c.diploid, 2, 0, c.selfcheck));
        for (std::size_t k = 0; k < 2; ++k)
            for (std::size_t copies = 0; copies < 2; ++copies) {
                EXPECT_NEAR(c.sums[k][copies], s.selfcheck_gt_sums[k][copies][1], 1e-12) << c.name;
                EXPECT_EQ(0.0, s.selfcheck_gt_sums[k][copies][0]) << c.name;
            }
    }
}

TEST(StoredCounts, ReferenceOnlyRunCountsTheHolesInTurn) {
    // Panel 0 haplotypes 0 and 2 miss their allele at the site (two slots);
    // the sampler counted a drawn allele 1 as 2. Haplotype 0 drew allele 1,
    // haplotype 1 has its own allele, haplotype 2 drew allele 0; the slot
    // moves on with each hole and wraps after the last one.
    store_run r;
    r.run.reference_only_run = true;
    r.run.params.mc_vazuri = true;
    r.run.n_inds_panel2 = 0;
    snp& s = r.add(1500, 0.0, 0);
    s.ref_input_haps = {2, 0, 2};
    s.gt_counts.assign(2, 2, 0);

    s.sampled_allele_sum = 2;
    ASSERT_EQ(-1, r.store(0, 0, 0, 0, 0, false, -1, -1, false));
    EXPECT_EQ(1, s.gt_counts[1][0]);
    EXPECT_EQ(1, s.missing_slot);
    EXPECT_EQ(0, s.sampled_allele_sum);

    ASSERT_EQ(-1, r.store(1, 1, 0, 0, 0, false, -1, -1, false));
    EXPECT_EQ(1, s.missing_slot);

    ASSERT_EQ(-1, r.store(2, 2, 0, 0, 0, false, -1, -1, false));
    EXPECT_EQ(0, s.missing_slot);
    EXPECT_EQ((std::vector<int>{0, 0, 1, 0}), by_rows(s.gt_counts));

    // The next stored iteration starts again at slot 0: haplotype 0 drew 1.
    s.sampled_allele_sum = 2;
    ASSERT_EQ(-1, r.store(0, 0, 0, 0, 1, false, -1, -1, false));
    EXPECT_EQ((std::vector<int>{0, 0, 2, 0}), by_rows(s.gt_counts));
}

TEST(StoredCounts, OnlySitesOfTheOutputWindow) {
    // Sites just outside and exactly at the interval's ends, and a site of
    // the type bound inside; with -include_buffer_in_output the window is
    // the region with its buffer.
    for (const bool buffer : {false, true}) {
        store_run r;
        r.run.params.include_buffer_in_output = buffer;
        const std::vector<long> positions{499, 500, 999, 1000, 2000, 2001, 2500, 2501};
        std::vector<snp*> sites;
        for (long position : positions) sites.push_back(&r.imputed(position, 1.0, 1.0));
        snp& bound = r.imputed(1500, 1.0, 1.0);
        bound.type = r.run.type_bound;
        ASSERT_EQ(-1, r.store(0, 0, 1, 2, 0));
        const long lo = buffer ? 500 : 1000, hi = buffer ? 2500 : 2000;
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const bool inside = positions[k] >= lo && positions[k] <= hi;
            EXPECT_EQ(inside ? 1.0 : 0.0, sites[k]->gt_sums[1][0]) << positions[k] << " buffer " << buffer;
        }
        EXPECT_EQ(0.0, bound.gt_sums[1][0]);
    }
}

TEST(StoredCounts, FatalErrors) {
    struct row {
        const char* name;
        int weight_mode;
        int panel;
        std::string message;
    };
    const std::vector<row> rows{
        {"weighting mode 4", 4, 2,
         "\nERROR: There was a problem with params.weight_vazurid_gt in store_counts_or_haps().\n\n"},
        {"Panel 0 outside a reference-only run", -1, 0,
         "\nERROR: The update_panel should not be zero unless you are performing sporadic haploid imputation.\n\n"},
    };
    for (const row& c : rows) {
        store_run r;
        r.run.params.weight_vazurid_gt = c.weight_mode;
        r.run.terminal_fwd_current.assign(2, std::vector<double>(2, 0.0));
        r.run.terminal_fwd_diploid.assign(2, 0.0);
        r.run.terminal_fwd_sums.assign(2, std::vector<double>(2, 0.0));
        r.run.terminal_fwd_baseline.assign(2, std::vector<double>(2, 0.0));
        snp& s = r.imputed(1500, 0.5, 0.5);
        EXPECT_EQ(1, r.store(0, 0, 1, c.panel, 0)) << c.name;
        EXPECT_EQ(c.message, r.out) << c.name;
        EXPECT_EQ(0.0, s.gt_sums[1][0]) << c.name;
    }
}
