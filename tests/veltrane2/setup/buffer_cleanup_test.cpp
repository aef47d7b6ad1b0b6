// Buffer clean-up (which sites outside the interval go, and when the steps
// run) and the split of study sites that matched several reference sites.
#include <gtest/gtest.h>

#include <functional>

#include "e2e.hpp"
#include "setup_fixture.hpp"

using setup_fixture::printed;
using setup_fixture::site;

namespace {

// Positions and types of the table, one "position:type" per site.
std::string left_in(const data& run) {
    // Sites that share a position are listed in the order the table holds them, so the text fixes
    // that order as well as which sites remain. Each entry ends in a blank, which the expected
    // strings carry too.
    std::string text;
    for (const auto& [position, s] : run.snps)
        text += std::to_string(position) + ":" + std::to_string(s.type) + " ";
    return text;
}

}  // namespace

// Each row gives the options, the exact printed text and the sites that must remain. The interval
// is [1000, 2000], so 999, 2001, 2002, 2500 and 2501 lie in the buffer. Of these, 999 (type 0) and
// 2500 (type 1) have no study data and can go; the others are of type 2 or 3 and stay. The type 0
// sites at 1000 and 1500 stay because they are inside the interval.
TEST(BufferCleanUp, SitesOutsideTheIntervalThatTheRunDoesNotUse) {
    const std::string scaffold = "\n-removing non-scaffold SNPs from buffer region\n";
    const std::string reference_only = "\n-removing reference-only SNPs from buffer region\n";
    struct row {
        const char* name;
        std::function<void(parameters&)> options;
        bool empty_table;
        std::string out, left;
    };
    const std::vector<row> rows{
        {"reference-only sites of the buffer; the interval bounds are inside",
         [](parameters&) {}, false, reference_only + " --removed 2 SNPs\n",
         "1000:0 1500:0 2000:1 2001:2 2002:3 2501:3 "},
        {"-restrict_buffer_to_scaffold first removes buffer sites without study data",
         [](parameters& p) { p.restrict_buffer_to_scaffold = true; }, false,
         scaffold + " --removed 2 SNPs\n" + reference_only + " --removed 0 SNPs\n",
         "1000:0 1500:0 2000:1 2001:2 2002:3 2501:3 "},
        {"-restrict_buffer_to_scaffold also where the run keeps reference-only sites",
         [](parameters& p) {
             // The two flags act on separate steps. keep_buffer_ref_snps drops the reference-only
             // step together with its heading, while the scaffold step still runs and takes 999
             // and 2500. With the scaffold flag alone both steps run, and the second reports 0
             // because the first has already taken those two.
             p.restrict_buffer_to_scaffold = true;
             p.keep_buffer_ref_snps = true;
         },
         false, scaffold + " --removed 2 SNPs\n", "1000:0 1500:0 2000:1 2001:2 2002:3 2501:3 "},
        {"kept by the run: nothing happens", [](parameters& p) { p.keep_buffer_ref_snps = true; },
         false, "", "999:0 1000:0 1500:0 2000:1 2001:2 2002:3 2500:1 2501:3 "},
        {"no reference panel: nothing happens",
         [](parameters& p) {
             // Both panel sources have to be switched off here, because the loop puts a.hap into h
             // before it applies the row; the text NULL in g_ref stands for no file.
             p.h.clear();
             p.g_ref = "NULL";
         },
         false, "", "999:0 1000:0 1500:0 2000:1 2001:2 2002:3 2500:1 2501:3 "},
        {"a genotype reference panel counts as one", [](parameters& p) {
             p.h.clear();
             p.g_ref = "r.gen";
         },
         false, reference_only + " --removed 2 SNPs\n", "1000:0 1500:0 2000:1 2001:2 2002:3 2501:3 "},
        {"an empty table", [](parameters& p) { p.restrict_buffer_to_scaffold = true; }, true,
         scaffold + " --removed 0 SNPs\n" + reference_only + " --removed 0 SNPs\n", ""},
    };
    for (const row& r : rows) {
        data run;
        run.interval_start = 1000;
        run.interval_end = 2000;
        run.params.h = {"a.hap"};
        // This has to follow the assignment of h, or the rows that clear the panel would have it
        // put back.
        r.options(run.params);
        if (!r.empty_table) {
            run.snps.emplace(999, site(0, "A/G", "", ""));
            run.snps.emplace(1000, site(0, "A/G", "", ""));
            run.snps.emplace(1500, site(0, "A/G", "", ""));
            run.snps.emplace(2000, site(1, "A/G", "A/G", ""));
            run.snps.emplace(2001, site(2, "A/G", "", "A/G"));
            run.snps.emplace(2002, site(3, "", "", "A/G"));
            run.snps.emplace(2500, site(1, "", "A/G", ""));
            run.snps.emplace(2501, site(3, "", "", "A/G"));
        }
        EXPECT_TRUE(e2e::same_text(r.out, printed([&] { remove_buffer_snps(run); }))) << r.name;
        EXPECT_EQ(r.left, left_in(run)) << r.name;
    }
}

TEST(BufferCleanUp, MultiplyMatchedStudySitesSplitAfterTheOthersOfTheirPosition) {
    data run;
    run.params.h = {"a.hap"};
    snp other = site(0, "C/T", "", "");
    other.rs_id = "other";
    snp matched = site(2, "A/G", "", "A/G");
    matched.rs_id = "matched";
    matched.haps[0] = {0, 1};
    matched.ref_input_haps = {0, 1};
    matched.haps[2] = {1, 1};
    matched.gen_calls[1] = {2};
    matched.missing_slot = 1;
    // The matched site goes in ahead of the other one, and equal keys keep their insertion order.
    // Finding both halves behind the other site afterwards shows that they were inserted anew
    // instead of being changed in place.
    run.snps.emplace(100, matched);
    run.snps.emplace(100, other);
    run.snps.emplace(200, site(3, "", "", "A/G"));  // no reference labels: not converted
    run.snps.emplace(300, site(2, "A/G", "", "A/G"));
    run.multi_match_posns = {100, 200, 250};  // 250: no site there
    EXPECT_EQ("\n-converting Panel 2 SNPs that match multiple reference SNPs to Type 3 (will not "
              "inform the imputation)\n --converted 1 SNPs\n",
              printed([&] { convert_multi_match_snps(run); }));
    // The type 2 site at 100 became a study half of type 3 followed by a reference half of type 0.
    // The site at 300 has the same labels but is not listed in multi_match_posns, so it keeps type
    // 2.
    EXPECT_EQ("100:0 100:3 100:0 200:3 300:2 ", left_in(run));

    auto at = run.snps.equal_range(100).first;
    EXPECT_EQ("other", at->second.rs_id);
    const snp& study = (++at)->second;
    EXPECT_EQ("matched", study.rs_id);
    EXPECT_EQ("*", study.p0_a0);
    EXPECT_EQ("A", study.p2_a0);
    EXPECT_TRUE(study.haps[0].empty());
    EXPECT_TRUE(study.ref_input_haps.empty());
    EXPECT_EQ((std::vector<std::uint8_t>{1, 1}), study.haps[2]);
    EXPECT_EQ(1, study.missing_slot);
    const snp& reference = (++at)->second;
    EXPECT_EQ("matched", reference.rs_id);
    EXPECT_EQ("A", reference.p0_a0);
    EXPECT_EQ("*", reference.p2_a0);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1}), reference.ref_input_haps);
    EXPECT_TRUE(reference.haps[2].empty());
    EXPECT_TRUE(reference.gen_calls[1].empty());
    EXPECT_EQ(0, reference.missing_slot);  // no study calls left to count

    // Without listed positions not even the heading is printed.
    data quiet;
    EXPECT_EQ("", printed([&] { convert_multi_match_snps(quiet); }));
}
