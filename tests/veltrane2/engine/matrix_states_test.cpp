// Copying states chosen from the user's distance matrix: the rows and
// columns each unit reads, exclusions, haploid individuals and NaN entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data.h"
#include "setup_fixture.hpp"
#include "state_fixture.hpp"

using state_fixture::installed;
using state_fixture::panels;
using state_fixture::states;

namespace {

using matrix = std::vector<std::vector<double>>;
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

void set_k(data& run, int ploidy, int c, int d, int K) {
    run.n_states[static_cast<std::size_t>(ploidy)][static_cast<std::size_t>(c)][static_cast<std::size_t>(d)] = K;
}

}  // namespace

TEST(MatrixStates, HaplotypeMatrixReadsTheUnitsRowInTheCandidatesColumns) {
    // Panel 1 haplotype 1 copying the study panel: row P0 + 1 = 3, columns
    // P0 + P1 + j = 4 .. 7, nobody left out.
    data run;
    panels(run, 2, 1, 2, 2, 4);
    run.params.distances_by_hap = "d.txt";
    run.distance_matrix.assign(8, std::vector<double>(8, 0.0));
    run.distance_matrix[3] = {9, 9, 9, 9, 5, 1, 3, 2};
    set_k(run, 0, 1, 2, 2);
    state_fixture::scripted none({});
    installed use(none);
    run.choose_conditioning_states_from_dist_matrix(1, 0, 1, 2, true);
    EXPECT_EQ((std::vector<std::string>{"2:1", "2:3"}), states(run, 2));
}

TEST(MatrixStates, IndividualMatrixGivesEachOtherIndividualTwoTiedHaplotypes) {
    // Study individual 1: its row, its own column skipped; individual 2's
    // haplotypes at 1, then four tied at 3 for the last place.
    data run;
    panels(run, 0, 0, 0, 4, 8);
    run.params.distances = "d.txt";
    run.distance_matrix = {{0, 0, 0, 0}, {3, 100, 1, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    set_k(run, 1, 2, 2, 3);
    state_fixture::scripted script({0.3});  // tie slot trunc(4 * 0.3) = 1: haplotype 1
    installed use(script);
    run.choose_conditioning_states_from_dist_matrix(1, 1, 2, 2, false);
    EXPECT_EQ(1u, script.used);
    EXPECT_EQ((std::vector<std::string>{"2:1", "2:4", "2:5"}), states(run, 3));
}

TEST(MatrixStates, HaploidIndividualIsOneHaplotype) {
    // Chromosome X: individual 0 (male, row 0), 1 (female, rows 1-2), 2
    // (male, row 3).
    data run;
    panels(run, 0, 0, 0, 3, 4);
    run.chrx_haploid_males = true;
    run.sex = {{}, {1, 2, 1}};
    run.hap_index = {{}, {0, 1, 3}};
    run.params.distances = "d.txt";
    run.distance_matrix = {{0, 5, 1}, {4, 0, 2}, {0, 0, 0}};
    set_k(run, 0, 2, 2, 2);
    set_k(run, 1, 2, 2, 1);
    state_fixture::scripted script({0.7});
    installed use(script);

    // The male leaves out row 0 only and takes the haploid count, 2: row 3 at
    // distance 1, then one of the female's rows tied at 5 (slot 1: row 2).
    run.choose_conditioning_states_from_dist_matrix(0, 1, 2, 2, false);
    EXPECT_EQ((std::vector<std::string>{"2:2", "2:3"}), states(run, 2));
    EXPECT_EQ(1u, script.used);

    // The female leaves out rows 1 and 2; the male at row 3 is nearer.
    run.choose_conditioning_states_from_dist_matrix(1, 1, 2, 2, false);
    EXPECT_EQ((std::vector<std::string>{"2:3"}), states(run, 1));
}

TEST(MatrixStates, HaplotypeMatrixForAnIndividualTakesTheNearerRowAndNaNRanksLast) {
    data run;
    panels(run, 0, 0, 0, 3, 6);
    run.params.distances_by_hap = "d.txt";
    run.distance_matrix.assign(6, std::vector<double>(6, 0.0));
    run.distance_matrix[0] = {0, 0, 5, not_a_number, 4, not_a_number};
    run.distance_matrix[1] = {0, 0, 6, 2, not_a_number, not_a_number};
    set_k(run, 1, 2, 2, 3);
    state_fixture::scripted none({});
    installed use(none);
    run.choose_conditioning_states_from_dist_matrix(0, 1, 2, 2, false);
    EXPECT_EQ((std::vector<std::string>{"2:2", "2:3", "2:4"}), states(run, 3));
}

TEST(MatrixStates, AMatrixOfAnotherSizeEndsTheRun) {
    data run;
    panels(run, 0, 0, 0, 3, 6);
    run.params.distances = "d.txt";
    run.distance_matrix.assign(6, std::vector<double>(6, 0.0));  // read by haplotype
    set_k(run, 1, 2, 2, 1);
    int status = 0;
    const std::string out = setup_fixture::printed(
        [&] { run.choose_conditioning_states_from_dist_matrix(0, 1, 2, 2, false); }, status);
    EXPECT_EQ(1, status);
    EXPECT_EQ("\nERROR: The distance matrix has 6 rows where the panels need 3. Please contact the authors for "
              "assistance.\n\n",
              out);
}
