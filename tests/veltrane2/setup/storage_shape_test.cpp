// Every work and result array keeps the shape set-up gave it: the shapes taken
// at the end of set-up hold after the MCMC loop has run on the arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading_run.hpp"
#include "setup/storage_shape.h"

namespace {

using strings = std::vector<std::string>;

// A reference panel of six haplotypes over five sites and three study
// individuals typed at three of them (heterozygous and missing calls).
const std::vector<std::pair<std::string, std::string>> panel_files{
    {"s.gen",
     "s1 rs1 1200 A G 0 1 0 1 0 0 0 0 0\n"
     "s3 rs3 1400 A G 0 0 1 0 1 0 0 1 0\n"
     "s5 rs5 1600 A G 1 0 0 0 1 0 0 1 0\n"},
    {"r.hap", "0 1 0 1 1 0\n0 0 1 1 0 1\n1 0 0 1 0 1\n0 1 1 0 1 0\n1 1 0 0 0 1\n"},
    {"r.legend", "id position a0 a1\nrs1 1200 A G\nrs2 1300 A G\nrs3 1400 A G\nrs4 1500 A G\nrs5 1600 A G\n"},
    {"m.txt", "position rate cM\n1000 1 0.5\n30000 1 0.6\n"}};

// Builds a short run of six iterations, two of them burn-in, on an interval that takes in all five
// sites. The extra options go last, after the shared ones.
strings with_panel(const strings& extra) {
    strings args{"-g", "{dir}/s.gen", "-h", "{dir}/r.hap", "-l", "{dir}/r.legend", "-m", "{dir}/m.txt",
                 "-int", "1000", "2000", "-seed", "5", "-iter", "6", "-burnin", "2", "-k", "3", "-k_hap", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

// Compares two snapshots of the shapes, one taken after set-up and one after the loop. The option
// sets differ in the arrays they call for, and each gets a run of its own.
TEST(StorageShape, NoArrayChangesShapeAfterSetUp) {
    const std::vector<strings> option_sets{
        {},
        {"-pgs", "-selfcheck", "0.5"},
        {"-phase", "-mem_save_1"},
        {"-phase", "-mc_vazuri", "-show_diploid_copy_states"},
        {"-pgs_miss", "-weight_vazurid_gt", "1", "-show_haploid_copy_states"},
        {"-random_cond", "-pgs_prob", "-prob_g"},
    };
    for (const strings& options : option_sets) {
        std::string name;
        for (const auto& o : options) name += o + " ";
        SCOPED_TRACE(name);
        reading_run r(with_panel(options), panel_files, 0.5, true);
        // A run that ended during set-up has no finished shapes to compare, so the test stops here
        // and shows the run's output.
        ASSERT_FALSE(r.ended) << r.out;
        const auto after_setup = storage_shape(r.run);
        testing::internal::CaptureStdout();
        // Catching the end of the run here turns it into a test failure with its status and lets
        // control reach the line that releases the captured output.
        try {
            r.run.run_mcmc();
        } catch (const run_end& end) {
            ADD_FAILURE() << "the loop ended the run with status " << end.status;
        }
        testing::internal::GetCapturedStdout();
        const auto after_loop = storage_shape(r.run);
        // Equal lengths come first and are fatal, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(after_setup.size(), after_loop.size());
        for (std::size_t i = 0; i < after_setup.size(); ++i)
            EXPECT_EQ(after_setup[i], after_loop[i]) << "entry " << i << " of the shape list";
    }
}

// The counterpart of the test above: it proves that storage_shape notices a change, both in a
// plain vector of the run and in an array inside a site.
TEST(StorageShape, SeesAResizedArray) {
    reading_run r(with_panel({"-pgs"}), panel_files, 0.5, true);
    ASSERT_FALSE(r.ended) << r.out;
    const auto before = storage_shape(r.run);
    r.run.hap_forward.push_back(0.0);
    EXPECT_NE(before, storage_shape(r.run));
    // Undoes the first change, so the second comparison starts from a fresh snapshot and can
    // differ through the site's array alone.
    r.run.hap_forward.pop_back();
    const auto again = storage_shape(r.run);
    for (auto& [position, s] : r.run.snps)
        if (!s.gt_sums.empty()) {
            // One more column on the first site that has sums, which -pgs provides, is enough. If
            // no site had sums, nothing would change and the last check would fail.
            s.gt_sums.assign(2, s.gt_sums.cols() + 1, 0.0);
            break;
        }
    EXPECT_NE(again, storage_shape(r.run));
}
