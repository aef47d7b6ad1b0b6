// The MCMC loop as a whole, on a run read and set up in process: its
// iteration lines, the surrogate-family reset at the informed start, the end
// at the last stored iteration, the progress lines and the debug-weighting
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

const std::string run_log = "\n---------\n Run log \n---------\n";
const std::string reset =
    "\nRESETTING PARAMETERS FOR \"SURROGATE FAMILY\" MODELING\n\n-setting mutation matrices\n\n"
    "-setting switch rates\n";

std::string iteration(int k, int n) {
    return "\nMCMC iteration [" + std::to_string(k) + "/" + std::to_string(n) + "]\n";
}

// Two study individuals, heterozygous at two sites; no reference panel.
const std::vector<std::pair<std::string, std::string>> study_files{
    {"s.gen", "a1 rs1 1200 A G 0 1 0 0 1 0\na2 rs2 1500 C T 0 1 0 1 0 0\n"},
    {"m.txt", "position rate cM\n1000 1 0.5\n30000 1 0.6\n"}};

strings study(const strings& extra) {
    strings args{"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000", "-seed", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Turns the informed start off after set-up, which left the model tables to
// the reset of the first iteration when that was the informed start: they
// are computed here instead, as set-up does without an informed start.
void no_informed_start(reading_run& r) {
    const bool left_to_reset = r.run.informed_start == 0;
    r.run.informed_start = -1;
    if (!left_to_reset) return;
    testing::internal::CaptureStdout();
    r.run.set_theta_panel(false);
    r.run.set_mutation_matrix(false);
    r.run.set_switch_rates(false);
    testing::internal::GetCapturedStdout();
}

// Runs the loop on a run that completed set-up; returns its standard output.
std::string loop_output(reading_run& r) {
    EXPECT_FALSE(r.ended) << r.out;
    testing::internal::CaptureStdout();
    try {
        r.run.run_mcmc();
    } catch (const run_end& end) {
        ADD_FAILURE() << "the loop ended the run with status " << end.status;
    }
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(McmcDriver, IterationLinesWithTheResetAtTheInformedStart) {
    struct row {
        int informed_start;
        std::string expected;
    };
    const std::vector<row> rows{
        {1, run_log + iteration(1, 4) + reset + iteration(2, 4) + iteration(3, 4) + iteration(4, 4)},
        {0, run_log + reset + iteration(1, 4) + iteration(2, 4) + iteration(3, 4) + iteration(4, 4)},
        // Random states throughout: no reset.
        {-1, run_log + iteration(1, 4) + iteration(2, 4) + iteration(3, 4) + iteration(4, 4)},
    };
    for (const row& c : rows) {
        reading_run r(study({"-iter", "4", "-burnin", "2"}), study_files, 0.5, true);
        r.run.informed_start = c.informed_start;
        EXPECT_EQ(c.expected, loop_output(r)) << c.informed_start;
        EXPECT_EQ(static_cast<int>(r.run.stored_iterations.size()), r.run.stored_iterations_done);
    }
}

TEST(McmcDriver, NoIterationLineWithoutIterations) {
    reading_run r(study({"-iter", "0", "-burnin", "0"}), study_files, 0.5, true);
    EXPECT_EQ(run_log, loop_output(r));
    EXPECT_EQ(0, r.run.stored_iterations_done);
}

TEST(McmcDriver, EndsAtTheLastStoredIteration) {
    reading_run r(study({"-iter", "6", "-burnin", "2"}), study_files, 0.5, true);
    no_informed_start(r);
    r.run.stored_iterations = {0, 2};
    EXPECT_EQ(run_log + iteration(1, 6) + iteration(2, 6) + iteration(3, 6), loop_output(r));
    EXPECT_EQ(2, r.run.stored_iterations_done);
}

TEST(McmcDriver, StoredIterationsCountWithoutStudyIndividuals) {
    // No stored pass runs without study individuals; the stored iterations
    // still count, so the loop runs to the last one.
    reading_run r(study({"-iter", "5", "-burnin", "1"}), study_files, 0.5, true);
    no_informed_start(r);
    r.run.n_inds_panel2 = 0;
    EXPECT_EQ(run_log + iteration(1, 5) + iteration(2, 5) + iteration(3, 5) + iteration(4, 5) + iteration(5, 5),
              loop_output(r));
    EXPECT_EQ(4, r.run.stored_iterations_done);
}

TEST(McmcDriver, VerboseProgressOverwritesItself) {
    reading_run r(study({"-iter", "2", "-burnin", "1", "-verbose"}), study_files, 0.5, true);
    no_informed_start(r);
    // Each individual's diploid forward sweep adds " [dip]" to its line.
    const std::string progress = "\r-updating inf indiv [1/2] [dip]\r-updating inf indiv [2/2] [dip]\n\r";
    EXPECT_EQ(run_log + iteration(1, 2) + progress + iteration(2, 2) + progress, loop_output(r));
}

TEST(McmcDriver, DebugWeightingFilesPerIteration) {
    reading_run r(study({"-iter", "3", "-burnin", "1", "-debug_weighting"}), study_files, 0.5, true);
    no_informed_start(r);
    loop_output(r);
    for (int k = 1; k <= 3; ++k) {
        // Every individual is diploid, updated and of unknown phase: one
        // likelihood line each.
        const std::string diploid = e2e::read_file(r.file("r_debug_wt_diploid_iter" + std::to_string(k) + ".gz"));
        EXPECT_EQ(0u, diploid.find("indiv dip_like\n0 ")) << diploid;
        EXPECT_NE(std::string::npos, diploid.find("\n1 ")) << diploid;
        EXPECT_EQ(3, std::count(diploid.begin(), diploid.end(), '\n'));
    }
    // The haploid file comes with the stored pass only (iterations 2 and 3).
    EXPECT_FALSE(e2e::file_exists(r.file("r_debug_wt_haploid_iter1.gz")));
    EXPECT_EQ(0u, e2e::read_file(r.file("r_debug_wt_haploid_iter3.gz"))
                      .find("indiv snp_type snp_pos hap1_like hap2_like pr_gt0 pr_gt1 pr_gt2\n"));
}

TEST(McmcDriver, HapSampleFilesAtTheEndOfEveryIteration) {
    reading_run r(study({"-iter", "3", "-burnin", "1", "-hap_samp_out_g", "{dir}/hs"}), study_files, 0.5, true);
    no_informed_start(r);
    loop_output(r);
    for (int k = 1; k <= 3; ++k) {
        const std::string text = e2e::read_file(r.file("hs_hapsamp" + std::to_string(k) + ".gz"));
        EXPECT_EQ(2, std::count(text.begin(), text.end(), '\n')) << k;  // one line per site
    }
    EXPECT_FALSE(e2e::file_exists(r.file("hs_hapsamp4.gz")));
}

TEST(McmcDriver, TheDistanceMatrixIsReadOnlyForInformedChoices) {
    // A matrix of the wrong size: read (and refused) unless every choice is
    // random.
    std::vector<std::pair<std::string, std::string>> files = study_files;
    files.emplace_back("d.txt", "0 1 2\n1 0 2\n2 2 0\n");
    for (const bool random : {false, true}) {
        strings extra{"-iter", "2", "-burnin", "1", "-distances", "{dir}/d.txt"};
        if (random) extra.push_back("-random_cond");
        reading_run r(study(extra), files, 0.5, true);
        ASSERT_FALSE(r.ended) << r.out;
        testing::internal::CaptureStdout();
        int status = -1;
        try {
            r.run.run_mcmc();
        } catch (const run_end& end) {
            status = end.status;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(random ? -1 : 1, status) << out;
        EXPECT_EQ(random, out.find(iteration(2, 2)) != std::string::npos) << out;
    }
}
