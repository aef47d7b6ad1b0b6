// The walk that enforces the panel hierarchy on the finished site table:
// which sites stay, which change type and what the run reports.
#include <gtest/gtest.h>

#include <functional>

#include "data.h"

namespace {

// The type is given separately from the panels, so a row can start from a combination the walk has
// to change, such as "02" with type 3.
struct fixture_site {
    long position;
    std::string panels;  // the panels with labels, e.g. "02"
    int type;
};

// Fills in data only for the panels named in the string; the others keep "*" labels and empty
// slots. Both names come from the position, so site 1800 is "rs1800", the form one of the
// inclusion lists uses.
snp make_site(const fixture_site& f) {
    snp s;
    s.snp_id = "s" + std::to_string(f.position);
    s.rs_id = "rs" + std::to_string(f.position);
    s.p0_a0 = s.p0_a1 = s.p0_strand = s.p1_a0 = s.p1_a1 = s.p1_strand = "*";
    s.p2_a0 = s.p2_a1 = s.p2_strand = "*";
    s.haps.assign(3, {});
    s.gen_calls.assign(2, {});
    s.gen_probs.assign(2, {});
    // Each panel gets its own frequency, 0.3, 0.4 or 0.5, so a test can tell which panel a copied
    // value came from.
    if (f.panels.find('0') != std::string::npos) {
        s.p0_a0 = "A";
        s.p0_a1 = "G";
        s.p0_freq = 0.3;
        s.haps[0] = {0, 1, 1, 0};
        s.ref_input_haps = {0, 1, 1, 0};
    }
    if (f.panels.find('1') != std::string::npos) {
        s.p1_a0 = "A";
        s.p1_a1 = "G";
        s.p1_freq = 0.4;
        s.haps[1] = {2, 2};
        s.gen_calls[0] = {1};
    }
    if (f.panels.find('2') != std::string::npos) {
        s.p2_a0 = "A";
        s.p2_a1 = "G";
        s.p2_freq = 0.5;
        s.haps[2] = {2, 2};
        s.gen_calls[1] = {1};
        s.gen_probs[1] = {0, 1, 0};
        s.p2_in_known_haps = {true};
    }
    s.type = s.hap_type = f.type;
    return s;
}

// The options function runs on a fresh run object just before the sites are added. Sites missing
// from left must have been removed, and the report has to match to the letter, so a silent removal
// shows in left but not in the report.
struct row {
    std::string name;
    std::function<void(data&)> options;
    std::vector<fixture_site> sites;
    std::vector<std::pair<long, int>> left;  // position and type of every site left
    std::string report;                      // after the walk's opening lines
};

const std::string opening = "\n-removing SNPs that violate the hierarchical data requirements\n";
const std::string none_removed = " --no SNPs removed\n";

// Run options: "-h" files, a "-g_ref" file, output types.
void reference_files(data& run, int h_files, bool g_ref) {
    run.params.h.assign(static_cast<std::size_t>(h_files), "ref.hap");
    // The text "NULL" stands for an option that was not given; it is not a null pointer.
    run.params.g_ref = g_ref ? "ref.gen" : "NULL";
    run.n_haps_panel1 = 2;
}

}  // namespace

TEST(SiteHierarchy, SitesEndAsTheirTypeOrAreRemoved) {
    // The rows starting with "..." vary the second one, where a site has study and Panel 0 data
    // but lacks Panel 1 although two -h files are set. By default it turns into type 3; the
    // options decide whether it becomes type 0, stays type 2 or goes altogether.
    const std::vector<row> rows{
        {"one -h pair: scaffold and study-only sites stay",
         [](data& run) { reference_files(run, 1, false); },
         {{100, "02", 2}, {200, "2", 3}, {300, "0", 0}},
         {{100, 2}, {200, 3}, {300, 0}},
         none_removed},
        {"two -h pairs: a study site Panel 1 lacks loses its Panel 0 data",
         [](data& run) { reference_files(run, 2, false); },
         {{100, "02", 3}, {200, "012", 2}},
         {{100, 3}, {200, 2}},
         " --converted 1 genotyped SNPs with ref panel data to type 3 (these will not inform the "
         "imputation)\n"},
        {"... or becomes type 0 with -pgs",
         [](data& run) {
             reference_files(run, 2, false);
             run.params.pgs = true;
         },
         {{100, "02", 3}},
         {{100, 0}},
         " --converted 1 genotyped SNPs with ref panel data to type 0 (these will be imputed)\n"},
        {"... or stays a scaffold site with the donut options",
         [](data& run) {
             // Both donut options are set here. The last check of the next test shows what this
             // does to the site: it is given Panel 1 data and marked as masked.
             reference_files(run, 2, false);
             run.params.use_panel1_for_type0_imputation = true;
             run.params.keep_donut_snps = true;
         },
         {{100, "02", 3}},
         {{100, 2}},
         none_removed +
             " --found 1 SNPs with data in Panel 0 and Panel 2 but not Panel 1; these will be used "
             "for inference, but the quality may diminish if there are too many of these SNPs\n"},
        {"... and is dropped when type 3 is not output",
         [](data& run) {
             // Site 100 is first converted to type 3, which is reported, and then dropped because
             // that type is not output. Site 200 was type 3 from the start and goes without a line
             // in the report.
             reference_files(run, 2, false);
             run.output_types[3] = false;
         },
         {{100, "02", 3}, {200, "2", 3}},
         {},
         " --converted 1 genotyped SNPs with ref panel data to type 3 (these will not inform the "
         "imputation)\n"},
        {"a site with Panel 1 data only is removed; with study data it loses Panel 1",
         [](data& run) { reference_files(run, 1, true); },
         {{100, "1", 3}, {200, "12", 3}},
         {{200, 3}},
         " --converted 1 genotyped SNPs with ref panel data to type 3 (these will not inform the "
         "imputation)\n --removed 1 SNPs with genotypes in Panel 1 but not Panel 0 or Panel 2\n"},
        {"-stage_two removes study sites no reference panel has",
         [](data& run) {
             reference_files(run, 1, false);
             run.params.stage_two = true;
         },
         {{100, "2", 3}, {200, "02", 2}},
         {{200, 2}},
         " --removed 1 type 3 SNPs to avoid conflicts with Stage 1 imputation output\n"},
        {"without type 3 output study-only sites go silently",
         [](data& run) {
             reference_files(run, 1, false);
             run.output_types[3] = false;
         },
         {{100, "2", 3}, {200, "02", 2}},
         {{200, 2}},
         none_removed},
        {"the inclusion list keeps the reference-only sites it names",
         [](data& run) {
             // A list entry may be a position or an rs name: "1500" keeps the first site and
             // "rs1800" the fourth. Sites 1600 and 1700 are removed, which gives the count of 2,
             // while 1900 has study data and is not subject to the list.
             reference_files(run, 1, true);
             run.reading.included_snp_ids = {"1500", "rs1800"};
         },
         {{1500, "0", 0}, {1600, "0", 0}, {1700, "1", 1}, {1800, "1", 1}, {1900, "2", 3}},
         {{1500, 0}, {1800, 1}, {1900, 3}},
         none_removed +
             "\n-applying SNP inclusion list\n --removed 2 reference-panel-only SNPs (type 0 or "
             "type 1) that were not on the inclusion list\n"},
        {"... but not the types that are not output",
         [](data& run) {
             // Type 1 is not output, so site 1700 is neither removed by the list nor counted. Only
             // the type 0 site 1600 goes, hence a count of 1.
             reference_files(run, 1, true);
             run.output_types[1] = false;
             run.reading.included_snp_ids = {"1500"};
         },
         {{1500, "0", 0}, {1600, "0", 0}, {1700, "1", 1}},
         {{1500, 0}, {1700, 1}},
         none_removed +
             "\n-applying SNP inclusion list\n --removed 1 reference-panel-only SNPs (type 0 or "
             "type 1) that were not on the inclusion list\n"},
        {"a site converted to type 0 must be on the inclusion list too",
         [](data& run) {
             // The conversion to type 0 comes before the list is applied, so the former study site
             // now counts as reference-only. The list names just rs999, and the site is removed.
             reference_files(run, 2, false);
             run.params.pgs = true;
             run.reading.included_snp_ids = {"rs999"};
         },
         {{100, "02", 3}},
         {},
         " --converted 1 genotyped SNPs with ref panel data to type 0 (these will be imputed)\n"
         "\n-applying SNP inclusion list\n --removed 1 reference-panel-only SNPs (type 0 or type 1) "
         "that were not on the inclusion list\n"},
    };

    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        data run;
        // All four types are output unless a row turns one off, so this has to come before the
        // row's options are applied.
        run.output_types = {true, true, true, true};
        r.options(run);
        for (const fixture_site& f : r.sites) run.snps.emplace(f.position, make_site(f));
        testing::internal::CaptureStdout();
        run.apply_site_hierarchy();
        EXPECT_EQ(opening + r.report, testing::internal::GetCapturedStdout());
        std::vector<std::pair<long, int>> left;
        // The table is ordered by position, so left must be written in rising order in each row.
        for (const auto& [position, s] : run.snps) left.emplace_back(position, s.type);
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(0, run.n_warnings);
    }
}

// Looks inside the converted sites, where the table above checks only type and report. The same
// run object serves three rounds with options added each time, so the order of the rounds matters.
TEST(SiteHierarchy, ConvertedSitesLoseTheOtherPanelsData) {
    data run;
    run.output_types = {true, true, true, true};
    reference_files(run, 2, false);
    run.snps.emplace(100, make_site({100, "02", 3}));
    testing::internal::CaptureStdout();
    run.apply_site_hierarchy();
    testing::internal::GetCapturedStdout();
    const snp& study_only = run.snps.begin()->second;
    EXPECT_EQ("*", study_only.p0_a0);
    EXPECT_EQ("*", study_only.p0_a1);
    // A cleared frequency goes back to -1, which cannot be mistaken for a real frequency of 0.
    EXPECT_EQ(-1.0, study_only.p0_freq);
    EXPECT_TRUE(study_only.ref_input_haps.empty());
    EXPECT_TRUE(study_only.haps[0].empty());
    EXPECT_EQ("A", study_only.p2_a0);

    run.params.pgs = true;
    run.params.use_panel1_for_type0_imputation = true;
    // Clearing the table destroys the site that study_only refers to, so that reference must not
    // be used below this line.
    run.snps.clear();
    run.snps.emplace(100, make_site({100, "02", 3}));
    testing::internal::CaptureStdout();
    run.apply_site_hierarchy();
    testing::internal::GetCapturedStdout();
    const snp& reference_only = run.snps.begin()->second;
    EXPECT_EQ(0, reference_only.type);
    // With Panel 1 used for type 0 imputation, type and hap_type differ: the site is output as
    // type 0 but has hap_type 1.
    EXPECT_EQ(1, reference_only.hap_type);
    EXPECT_EQ("*", reference_only.p2_a0);
    EXPECT_EQ(-1.0, reference_only.p2_freq);
    EXPECT_TRUE(reference_only.gen_calls[1].empty());
    EXPECT_TRUE(reference_only.haps[2].empty());
    EXPECT_TRUE(reference_only.p2_in_known_haps.empty());
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 1, 0}), reference_only.haps[0]);

    // The -pgs option is still on from the round before, and the donut options win over it: the
    // site keeps its study role instead of becoming type 0.
    run.params.keep_donut_snps = true;
    run.snps.clear();
    run.snps.emplace(100, make_site({100, "02", 3}));
    testing::internal::CaptureStdout();
    run.apply_site_hierarchy();
    testing::internal::GetCapturedStdout();
    const snp& donut = run.snps.begin()->second;
    EXPECT_TRUE(donut.p1_masked);
    EXPECT_EQ(2, donut.hap_type);
    EXPECT_EQ("A", donut.p1_a0);
    EXPECT_EQ("G", donut.p1_a1);
    EXPECT_EQ("+", donut.p1_strand);
    // The value 0.3 is the Panel 0 frequency, so the Panel 1 side is filled from Panel 0 and not
    // from the study, which has 0.5. The haplotypes are not copied: haps[1] holds two zeros, as
    // many as n_haps_panel1.
    EXPECT_EQ(0.3, donut.p1_freq);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0}), donut.haps[1]);
}

// Both sites start with the same study triple {0, 1, 0}, so what is left of it depends on the type
// alone. The type 2 site loses the triple and the type 3 site keeps it.
TEST(SiteHierarchy, StudyTriplesKeptOnlyForTypesThatUseThem) {
    data run;
    run.output_types = {true, true, true, true};
    reference_files(run, 1, false);
    run.reading.input_prob_flag = true;
    run.params.pgs_types = {false, true};  // type 3 output uses them, type 2 not
    run.snps.emplace(100, make_site({100, "02", 2}));
    run.snps.emplace(200, make_site({200, "2", 3}));
    testing::internal::CaptureStdout();
    run.apply_site_hierarchy();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.snps.find(100)->second.gen_probs[1].empty());
    EXPECT_EQ((std::vector<float>{0, 1, 0}), run.snps.find(200)->second.gen_probs[1]);
}
