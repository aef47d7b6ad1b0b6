// The -mem_save_1 checkpoint plan, its buffers and the checkpoint sites.
#include <gtest/gtest.h>

#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "setup/checkpoints.h"
#include "setup/site_storage.h"
#include "setup/work_storage.h"
#include "setup_fixture.hpp"

using setup_fixture::printed;
using setup_fixture::site;

namespace {

// A run with a reference panel (type bound 3), two study individuals to
// update, output types 2 and 3, -mem_save_1, region [0, 1e6], and `types`
// as sites at positions 1, 2, ...
void prepare(data& run, const e2e::TempDir& dir, const std::vector<int>& types) {
    run.summary_log.open(dir.file("log"));
    run.params.mem_save_1 = true;
    run.params.h = {"a.hap"};
    run.type_bound = 3;
    run.output_types = {false, false, true, true};
    run.region_start = 0;
    run.region_end = 1000000;
    run.n_haps_panel0 = 4;
    run.n_inds_panel2 = 2;
    run.n_haps_panel2 = 4;
    run.update_panel2 = true;
    run.to_update_panel2 = {true, true};
    run.phase_known_panel2 = {false, false};
    run.max_hap_states = 3;
    run.max_dip_states = 2;
    long position = 1;
    for (const int t : types) run.snps.emplace(position++, site(t, "A/G", "", t >= 2 ? "A/G" : ""));
}

// Positions (1-based) of the sites whose flags hold bit (d, c, k).
std::vector<long> checkpoints_of(const data& run, int d, int c, int k) {
    std::vector<long> found;
    for (const auto& [position, s] : run.snps)
        if (s.checkpoint_flags & checkpoint_bit(d, c, k)) found.push_back(position);
    return found;
}

checkpoint_plan plan_and_mark(data& run) {
    checkpoint_plan plan;
    printed([&] { plan = set_storage_space(run); });
    set_site_storage(run, plan);
    return plan;
}

}  // namespace

TEST(Checkpoints, HundredStudySitesWithDiploidStudyUpdates) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, std::vector<int>(100, 2));
    const checkpoint_plan plan = plan_and_mark(run);
    ASSERT_EQ(1u, plan.rows.size());
    EXPECT_EQ(10, plan.rows[0].spacing);
    EXPECT_FALSE(plan.layout.entry[0]);
    EXPECT_TRUE(plan.layout.entry[1]);
    EXPECT_EQ(2, plan.layout.bits[1][1]);
    EXPECT_EQ(0, plan.layout.bits[1][0]);
    EXPECT_EQ((std::vector<long>{1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 100}), checkpoints_of(run, 1, 1, 1));
    EXPECT_TRUE(checkpoints_of(run, 1, 1, 0).empty());
    // Nine matrices of the pair array's (triangular) shape.
    ASSERT_EQ(9u, run.pair_forward_buffer.size());
    for (const auto& m : run.pair_forward_buffer) EXPECT_EQ(run.pair_forward, m);
    EXPECT_TRUE(run.hap_forward_buffer.empty());
}

TEST(Checkpoints, FewSitesMakeEverySiteACheckpointWithoutBuffer) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, {2, 2, 2});
    plan_and_mark(run);
    EXPECT_EQ((std::vector<long>{1, 2, 3}), checkpoints_of(run, 1, 1, 1));
    EXPECT_TRUE(run.pair_forward_buffer.empty());
}

TEST(Checkpoints, HaploidStudyIndividualsUseTheirOwnBitOnly) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, std::vector<int>(9, 2));
    run.params.haploid_g = true;
    const checkpoint_plan plan = plan_and_mark(run);
    EXPECT_TRUE(plan.layout.entry[0]);
    EXPECT_FALSE(plan.layout.entry[1]);
    EXPECT_EQ(3, plan.layout.bits[0][2]);
    EXPECT_EQ((std::vector<long>{1, 4, 7, 9}), checkpoints_of(run, 0, 2, 2));
    EXPECT_TRUE(checkpoints_of(run, 0, 2, 0).empty());
    EXPECT_TRUE(checkpoints_of(run, 0, 2, 1).empty());
    EXPECT_EQ(2u, run.hap_forward_buffer.size());
    EXPECT_TRUE(run.pair_forward_buffer.empty());
}

TEST(Checkpoints, SitesOfOtherTypesCarryDefinedFlags) {
    // Panel 0 haplotypes are updated (sweeps over types 0 to 2), but type 0
    // is not an output type: the forward marking skips type 0 sites, and the
    // last site, of type 0, gets its bit from the backward completion.
    e2e::TempDir dir;
    data run;
    prepare(run, dir, {2, 0, 2, 2, 0});
    run.update_panel0 = true;
    run.update_panel2 = false;
    run.to_update_panel2 = {false, false};
    plan_and_mark(run);
    EXPECT_EQ((std::vector<long>{1, 4, 5}), checkpoints_of(run, 0, 0, 0));
    EXPECT_EQ(0u, run.snps.find(2)->second.checkpoint_flags);
}

TEST(Checkpoints, KindsWithoutSitesCannotSizeTheirBuffer) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, {0, 0});  // no study site for the diploid study sweeps
    int status = 0;
    const std::string out = printed([&] { set_storage_space(run); }, status);
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos,
              out.find("\nERROR: The program could not allocate buffer space for memory-saving "
                       "calculations. Please contact the authors for assistance.\n\n"));
}

TEST(Checkpoints, NoPlanWithoutMemorySaving) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir, std::vector<int>(100, 2));
    run.params.mem_save_1 = false;
    const checkpoint_plan plan = plan_and_mark(run);
    EXPECT_TRUE(plan.rows.empty());
    EXPECT_TRUE(checkpoints_of(run, 1, 1, 1).empty());
    EXPECT_TRUE(run.pair_forward_buffer.empty());
}
