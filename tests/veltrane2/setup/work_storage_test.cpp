// "-setting storage space": the shapes of the HMM work arrays.
#include <gtest/gtest.h>

#include "data.h"
#include "e2e.hpp"
#include "setup/work_storage.h"
#include "setup_fixture.hpp"

namespace {

// Fills the baseline run that both tests start from. The panel sizes all differ (6, 4 and 40
// haplotypes; 2 and 20 individuals), so an array sized from the wrong panel or the wrong unit
// shows up as a wrong length. The two masks need their 20 entries here, because some option rows
// write to entry 3 directly.
void prepare(data& run, const e2e::TempDir& dir) {
    run.summary_log.open(dir.file("log"));
    run.n_haps_panel0 = 6;
    run.n_inds_panel1 = 2;
    run.n_haps_panel1 = 4;
    run.n_inds_panel2 = 20;
    run.n_haps_panel2 = 40;
    run.max_hap_states = 7;
    run.max_dip_states = 4;
    run.to_update_panel2.assign(20, true);
    run.phase_known_panel2.assign(20, false);
}


}  // namespace

TEST(WorkStorage, ShapesOfTheSweepArrays) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    const std::string out = setup_fixture::printed([&] { set_storage_space(run); });
    // Closing flushes the buffered log, so the read below sees the whole text.
    run.summary_log.close();
    EXPECT_EQ("\n-setting storage space\n", out);
    EXPECT_EQ(out, e2e::read_file(dir.file("log")));
    EXPECT_EQ(20, run.params.nind);  // 0 becomes the study individual count
    // With i <= j, 4 states give 4 * 5 / 2 = 10 unordered pairs; a square table would hold 16.
    EXPECT_EQ(10u, run.pair_forward.size());  // a triangle of 4 states
    EXPECT_EQ(4u, run.pair_state_sums.size());
    EXPECT_EQ(4u, run.pair_diagonal_next.size());
    // Compares length and content: 7 entries, from max_hap_states and not the 4 diploid states,
    // all starting at zero.
    EXPECT_EQ(std::vector<double>(7, 0.0), run.hap_forward);
    EXPECT_TRUE(run.terminal_fwd_sums.empty());  // no weighting
    EXPECT_EQ((std::vector<std::size_t>{6, 4, 40}), std::vector<std::size_t>({run.mismatches_first[0].size(),
                                                                             run.mismatches_first[1].size(),
                                                                             run.mismatches_first[2].size()}));
    EXPECT_EQ(run.mismatches_first, run.mismatches_best);
    EXPECT_TRUE(run.distance_matrix.empty());
}

TEST(WorkStorage, OptionsThatChangeTheShapes) {
    // One option set and the array lengths expected after it; a length of 0 means the array stays
    // empty.
    struct row {
        const char* name;
        void (*change)(data&);
        std::size_t pair_values;
        std::size_t weighting, distances, mismatch_rows;
    };
    const std::vector<row> rows{
        {"a phase-known study individual to update: square pairs",
         [](data& r) { r.phase_known_panel2[3] = true; }, 16, 0, 0, 3},
        {"phase-known but not updated: triangle",
         [](data& r) {
             // Both masks change for the same individual: phase known calls for square pairs only
             // if that individual is also updated, so the expected length stays 10.
             r.phase_known_panel2[3] = true;
             r.to_update_panel2[3] = false;
         },
         10, 0, 0, 3},
        {"-nind 5 sizes the weighting arrays",
         [](data& r) {
             // The preset 5 must survive; the 20 study individuals replace only a zero.
             r.params.nind = 5;
             r.params.weight_vazurid_gt = 1;
         },
         10, 5, 0, 3},
        {"-distances: Panel 0 haplotypes and the individuals of the other panels",
         [](data& r) { r.params.distances = "d.txt"; }, 10, 0, 6 + 2 + 20, 0},
        {"-distances_by_hap: haplotypes of every panel",
         [](data& r) { r.params.distances_by_hap = "d.txt"; }, 10, 0, 6 + 4 + 40, 0},
        {"-random_cond: neither distances nor mismatches",
         [](data& r) {
             r.params.random_cond = true;
             r.params.distances = "d.txt";
         },
         10, 0, 0, 0},
    };
    // Each row gets a fresh run, so an option set by one row cannot leak into the next.
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        c.change(run);
        setup_fixture::printed([&] { set_storage_space(run); });
        EXPECT_EQ(c.pair_values, run.pair_forward.size());
        EXPECT_EQ(c.weighting, run.terminal_fwd_diploid.size());
        // The baseline is indexed only when weighting is on, since element 1 of an empty vector
        // must not be touched.
        if (c.weighting > 0) {
            EXPECT_EQ(2u, run.terminal_fwd_baseline.size());
            EXPECT_EQ(c.weighting, run.terminal_fwd_baseline[1].size());
        }
        EXPECT_EQ(c.distances, run.distance_matrix.size());
        if (c.distances > 0) {
            // The last row is as long as the matrix has rows, 28 by individuals (6 + 2 + 20) or 50
            // by haplotypes (6 + 4 + 40), which rules out a triangle with shorter last rows.
            EXPECT_EQ(c.distances, run.distance_matrix.back().size());
        }
        // Three rows, one per panel, or none when distances or random conditioning take the place
        // of mismatch counts.
        EXPECT_EQ(c.mismatch_rows, run.mismatches_first.size());
    }
}
