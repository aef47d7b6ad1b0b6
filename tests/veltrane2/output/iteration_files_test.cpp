// The per-iteration count, copy-probability and copy-state files of a whole
// MCMC loop on a tiny run read and set up in process: which iterations write
// which files, and the invariants of their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "input_edits.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

// Three study individuals typed at three of five sites; a reference panel of
// six haplotypes at every site.
const std::vector<std::pair<std::string, std::string>> files{
    {"s.gen", "s1 rs1 1200 A G 0 1 0 1 0 0 0 0 1\n"
              "s2 rs2 1400 A G 0 1 0 0 1 0 1 0 0\n"
              "s4 rs4 1800 A G 1 0 0 0 1 0 0 1 0\n"},
    {"r.hap", "0 1 0 1 1 0\n1 1 0 0 1 0\n0 0 0 1 1 1\n1 0 1 0 0 1\n0 1 1 0 0 0\n"},
    {"r.legend", "id position a0 a1\nrs1 1200 A G\nrs2 1400 A G\nrs3 1600 A G\nrs4 1800 A G\nrs5 1900 A G\n"},
    {"m.txt", "position rate cM\n1000 1 0.5\n30000 1 0.6\n"}};

strings args(const strings& extra) {
    strings a{"-g", "{dir}/s.gen", "-h", "{dir}/r.hap", "-l", "{dir}/r.legend", "-m", "{dir}/m.txt", "-int",
              "1000", "2000", "-seed", "5", "-iter", "4", "-burnin", "2", "-outdp", "6"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

void run_loop(reading_run& r) {
    ASSERT_FALSE(r.ended) << r.out;
    testing::internal::CaptureStdout();
    try {
        r.run.run_mcmc();
    } catch (const run_end& end) {
        ADD_FAILURE() << "the loop ended the run with status " << end.status;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    (void)out;
}

double sum_from(const std::vector<std::string>& f, std::size_t first) {
    double sum = 0;
    for (std::size_t k = first; k < f.size(); ++k) sum += std::atof(f[k].c_str());
    return sum;
}

}  // namespace

TEST(IterationFiles, CountsReferenceCopyProbabilitiesAndHaploidCopyStates) {
    reading_run r(args({"-counts_wt_per_iter", "-show_ref_copy_probs", "-show_haploid_copy_states"}), files, 0.5,
                  true);
    run_loop(r);
    const int K = r.run.n_states[0][2][0];
    // Iterations 3 and 4 are stored; the copy states come every iteration.
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("iteration " + std::to_string(n));
        const std::string it = std::to_string(n);
        const bool stored = n >= 3;
        EXPECT_EQ(stored, e2e::file_exists(r.file("r_gtcounts_wt_iter" + it))) << "counts";
        EXPECT_EQ(stored, e2e::file_exists(r.file("r_ref_copy_probs_iter" + it + ".gz"))) << "copy probabilities";
        EXPECT_FALSE(e2e::file_exists(r.file("r_haploid_copy_states_type1snps_iter" + it + ".gz")));
        const auto states = edits::rows_of(e2e::read_file(r.file("r_haploid_copy_states_type0snps_iter" + it + ".gz")));
        ASSERT_EQ(6u, states.size());  // one line per study haplotype
        for (const auto& f : states) {
            ASSERT_EQ(static_cast<std::size_t>(K), f.size());
            for (const std::string& slot : f) EXPECT_EQ(0, slot.rfind("0.", 0)) << slot;  // Panel 0 states
        }
        if (!stored) continue;
        // Every individual's three amounts add up to the stored iterations.
        const auto counts = edits::rows_of(e2e::read_file(r.file("r_gtcounts_wt_iter" + it)));
        EXPECT_FALSE(counts.empty());
        for (const auto& f : counts) {
            ASSERT_EQ(5u + 9u, f.size());
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(n - 2, sum_from({f[5 + 3 * i], f[6 + 3 * i], f[7 + 3 * i]}, 0), 3e-6);
        }
        // Each study haplotype's line per site: its probabilities add to 1.
        std::set<std::string> haplotypes;
        const auto probs = edits::rows_of(e2e::read_file(r.file("r_ref_copy_probs_iter" + it + ".gz")));
        ASSERT_EQ(6u * 5u, probs.size());
        for (const auto& f : probs) {
            ASSERT_EQ(2u + 6u, f.size());
            haplotypes.insert(f[0]);
            EXPECT_NEAR(1.0, sum_from(f, 2), 1e-5);
        }
        EXPECT_EQ((std::set<std::string>{"0", "1", "2", "3", "4", "5"}), haplotypes);
    }
}

TEST(IterationFiles, AllCopyProbabilitiesAndDiploidCopyStates) {
    reading_run r(args({"-show_all_copy_probs", "-show_diploid_copy_states", "-use_old_code", "-counts_per_iter"}),
                  files, 0.5, true);
    run_loop(r);
    const int K = r.run.n_states[1][2][2];
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("iteration " + std::to_string(n));
        const std::string it = std::to_string(n);
        const bool stored = n >= 3;
        EXPECT_EQ(stored, e2e::file_exists(r.file("r_gtcounts_iter" + it)));
        const auto states = edits::rows_of(e2e::read_file(r.file("r_diploid_copy_states_type2snps_iter" + it + ".gz")));
        ASSERT_EQ(3u, states.size());  // one line per study individual
        for (const auto& f : states) {
            ASSERT_EQ(static_cast<std::size_t>(K), f.size());
            for (const std::string& slot : f) EXPECT_EQ(3, std::count(slot.begin(), slot.end(), '.')) << slot;
        }
        EXPECT_EQ(stored, e2e::file_exists(r.file("r_all_copy_probs_iter" + it + ".gz")));
        if (!stored) continue;
        // Lines at the typed sites only, per individual; all haplotypes of
        // the panels, the individual's own at 0.
        const auto probs = edits::rows_of(e2e::read_file(r.file("r_all_copy_probs_iter" + it + ".gz")));
        ASSERT_EQ(3u * 3u, probs.size());
        for (std::size_t l = 0; l < probs.size(); ++l) {
            const auto& f = probs[l];
            const std::size_t ind = l / 3;
            ASSERT_EQ(1u + 6u + 6u, f.size());
            EXPECT_EQ(std::to_string(ind) + "-", f[0].substr(0, 2));
            EXPECT_NEAR(1.0, sum_from(f, 1), 1e-5);
            EXPECT_EQ("0", f[1 + 6 + 2 * ind]);
            EXPECT_EQ("0", f[1 + 6 + 2 * ind + 1]);
        }
    }
}
