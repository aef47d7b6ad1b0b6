/*
 * Checks the run object at two moments: freshly constructed, and after freeze_sites has turned the
 * position-keyed snps map into flat arrays. The second test fills the map out of order, freezes
 * it, then reads sites and site_positions, which run in parallel by index.
 */
#include <gtest/gtest.h>

#include "data.h"

TEST(RunObject, FreshObjectHoldsItsStartingValues) {
    data run;
    EXPECT_EQ(0, run.n_haps_panel0 + run.n_inds_panel1 + run.n_haps_panel1 + run.n_inds_panel2 +
                     run.n_haps_panel2);
    EXPECT_EQ(-1, run.region_start);
    EXPECT_EQ(-1, run.region_end);
    EXPECT_EQ(-1, run.interval_start);
    EXPECT_EQ(-1, run.interval_end);
    EXPECT_EQ(-1, run.fill_source_panel);
    EXPECT_EQ(-1, run.fill_target_panel);
    // Both tables are 2 x 3 x 3 with -1 in each cell, a value no real state count can take.
    for (const auto* table : {&run.n_states, &run.n_states_family}) {
        ASSERT_EQ(2u, table->size());
        for (const auto& updated : *table) {
            ASSERT_EQ(3u, updated.size());
            for (const auto& drawn : updated) EXPECT_EQ(std::vector<int>(3, -1), drawn);
        }
    }
    EXPECT_EQ((std::vector<int>{0, 0}), run.n_haploid_inds);
    EXPECT_EQ((std::vector<int>{0, 0}), run.n_diploid_inds);
    EXPECT_EQ(2u, run.sample_ids_g.size());
    EXPECT_EQ(2u, run.sample_ids_known_haps_g.size());
    EXPECT_TRUE(run.sample_ids_g[0].empty() && run.sample_ids_known_haps_g[1].empty());
    EXPECT_EQ(0, run.n_warnings);
    EXPECT_FALSE(run.summary_log.is_open());
    run.warning("WARNING: not written while no file is open");  // counted, written nowhere
    EXPECT_EQ(1, run.n_warnings);
}

TEST(RunObject, FreezingKeepsPositionOrderAndInsertionOrderAtEqualPositions) {
    data run;
    auto add = [&](long position, const std::string& id) {
        snp site;
        site.rs_id = id;
        // The three rows must exist before row 2 is written.
        site.haps.assign(3, {});
        site.haps[2] = {0, 1, 1, 0};
        run.snps.emplace(position, site);
    };
    // Position 100 occurs three times, with 200 added in between, so ties must come out as a1, a2,
    // a3.
    add(300, "c");
    add(100, "a1");
    add(200, "b");
    add(100, "a2");
    add(100, "a3");
    run.freeze_sites();
    EXPECT_TRUE(run.sites_frozen);
    EXPECT_TRUE(run.snps.empty());
    EXPECT_EQ((std::vector<long>{100, 100, 100, 200, 300}), run.site_positions);
    std::vector<std::string> ids;
    for (const snp& s : run.sites) ids.push_back(s.rs_id);
    EXPECT_EQ((std::vector<std::string>{"a1", "a2", "a3", "b", "c"}), ids);
    // Index 4 is "c", inserted first but sorted last; its alleles must survive the transfer.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 1, 0}), run.sites[4].haps[2]);
}
