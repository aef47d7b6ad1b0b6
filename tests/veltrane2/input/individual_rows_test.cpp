// Haplotype rows of the individuals of a genotype panel.
#include <gtest/gtest.h>

#include "data.h"
#include "input/individual_rows.h"

namespace {

// Turns the two slots into a plain pair, so that one comparison checks both.
std::pair<long, long> rows(const data& run, std::size_t panel_row, std::size_t i) {
    const hap_slots h = individual_rows(run, panel_row, i);
    return {h.first, h.second};
}

}  // namespace

// Without a sex index, individual 3 owns rows 2*3 and 2*3+1, that is 6 and 7.
TEST(IndividualRows, DiploidHaploidAndChromosomeX) {
    data run;
    EXPECT_EQ(std::make_pair(6L, 7L), rows(run, 1, 3));
    EXPECT_EQ(std::make_pair(6L, 7L), rows(run, 0, 3));
    run.params.haploid_g = true;  // the study panel only
    // One row per individual; -1 says there is no second.
    EXPECT_EQ(std::make_pair(3L, -1L), rows(run, 1, 3));
    EXPECT_EQ(std::make_pair(6L, 7L), rows(run, 0, 3));
    run.params.haploid_g = false;
    run.chrx_haploid_males = true;
    run.sex = {{2, 1}, {1, 2, 1}};
    // Each entry is an individual's first row: sexes 1, 2, 1 take one, two and one rows, hence 0,
    // 1, 3.
    run.hap_index = {{0, 2}, {0, 1, 3}};
    EXPECT_EQ(std::make_pair(0L, -1L), rows(run, 1, 0));
    EXPECT_EQ(std::make_pair(1L, 2L), rows(run, 1, 1));
    EXPECT_EQ(std::make_pair(3L, -1L), rows(run, 1, 2));
    EXPECT_EQ(std::make_pair(0L, 1L), rows(run, 0, 0));
    EXPECT_EQ(std::make_pair(2L, -1L), rows(run, 0, 1));
}
