// The data summary: counts per region and type on both streams, the checks
// that end a run, and the choice of hole-filling panels.
#include <gtest/gtest.h>

#include <functional>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "setup_fixture.hpp"

using setup_fixture::printed;
using setup_fixture::site;

namespace {

// A run with Panel 0, interval [1000, 2000], output types 0 to 3, and its
// summary log in `dir`.
void prepare(data& run, const e2e::TempDir& dir) {
    // With a reference panel the type bound is 3 and type 2 sites are the informative ones. The
    // row that drops the panel raises the bound to 4, where type 3 takes that role.
    run.params.h = {"a.hap"};
    run.type_bound = 3;
    run.interval_start = 1000;
    run.interval_end = 2000;
    run.output_types.assign(4, true);
    run.summary_log.open(dir.file("log"));
}

}  // namespace

// The expected counts are indexed by type. Below the interval lie 500 (type 2) and 999 (type 0),
// giving {1, 0, 1, 0}; above it lies 2001 (type 1), giving {0, 1, 0, 0}. Inside are 1000, 1500 and
// 2000, giving {1, 0, 1, 1}, and the output counts lose the type 3 site. The final 2 is the number
// of informative sites, 500 and 2000, so the buffer counts toward it.
TEST(DataSummary, CountsPerRegionAndType) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.output_types[3] = false;
    run.snps.emplace(500, site(2, "A/G", "", "A/G"));  // informative in the buffer
    run.snps.emplace(999, site(0, "A/G", "", ""));
    run.snps.emplace(1000, site(0, "A/G", "", ""));  // the bounds are in the interval
    run.snps.emplace(1500, site(3, "", "", "A/G"));  // not an output type
    run.snps.emplace(2000, site(2, "A/G", "", "A/G"));
    run.snps.emplace(2001, site(1, "", "A/G", ""));
    run.snps.emplace(2002, site(-1, "", "", ""));  // no type: counted nowhere
    const std::string out = printed([&] { summarise_data(run); });
    // Closing the log flushes it, so that the file read below is complete.
    run.summary_log.close();
    const expected::setup_text summary =
        expected::data_summary("", {1, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 1, 1}, {1, 0, 1, 0}, 2);
    EXPECT_TRUE(e2e::same_text(summary.out, out));
    EXPECT_TRUE(e2e::same_text(summary.log, e2e::read_file(dir.file("log"))));
    EXPECT_EQ(-1, run.fill_target_panel);  // without -fill_holes
}

TEST(DataSummary, ChecksThatEndTheRun) {
    const std::string nothing_to_write =
        "Your current command-line settings imply that there will not be any SNPs in the output "
        "file, so VELTRANE2 will not perform any analysis or print output files.";
    struct row {
        const char* name;
        std::function<void(data&)> change;
        int status;       // -1: the run goes on
        std::string end;  // what follows the summary
    };
    const std::vector<row> rows{
        {"an informative site and an output site", [](data&) {}, -1, ""},
        {"no informative site", [](data& run) { run.snps.erase(1500); }, 1,
         expected::no_informative_sites},
        {"-merge_ref_panels without an informative site goes on to the output check",
         [](data& run) {
             // Only the type 0 site at 1200 is left. It is of an output type, so the output check
             // passes and the run goes on.
             run.snps.erase(1500);
             run.params.merge_ref_panels = true;
         },
         -1, ""},
        {"no output site", [](data& run) { run.output_types.assign(4, false); }, 0,
         expected::error(nothing_to_write)},
        {"no informative study site without a reference panel: type 3 counts",
         [](data& run) {
             // The type 2 site at 1500 is still in the table, yet the run ends: at bound 4 it no
             // longer counts as informative, and there is no type 3 site.
             run.params.h.clear();
             run.type_bound = 4;
         },
         1, expected::no_informative_sites},
        {"hole filling with every informative site a hole",
         [](data& run) {
             // The site at 1500 is the only informative one, so masking it leaves no informative
             // site that the reference panel represents.
             run.params.fill_holes = true;
             run.snps.find(1500)->second.ref_masked = true;
         },
         1,
         expected::error("ERROR: None of the Panel 2 SNPs in this region are represented in the "
                         "reference panel, so it is impossible to perform imputation. Common reasons "
                         "for this error are that your panels are mapped to different genome builds "
                         "(e.g., NCBI b35 vs. b36) or that you tried to impute in a region that "
                         "contains very few SNPs in one or both panels.")},
        {"hole filling with two reference panels: no such check",
         [](data& run) {
             run.params.fill_holes = true;
             run.params.g_ref = "b.gen";
             run.snps.find(1500)->second.ref_masked = true;
         },
         -1, ""},
    };
    for (const row& r : rows) {
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        run.snps.emplace(1200, site(0, "A/G", "", ""));
        run.snps.emplace(1500, site(2, "A/G", "", "A/G"));
        r.change(run);
        int status = 0;
        const std::string out = printed([&] { summarise_data(run); }, status);
        run.summary_log.close();
        EXPECT_EQ(r.status, status) << r.name;
        // The tail starts with a newline, so the search for the end of the total line begins at
        // index 1. What follows that line is the message of the check that ended the run, or
        // nothing if the run goes on.
        const std::string tail = out.substr(out.find("\n-In total"));
        EXPECT_EQ(r.end, tail.substr(tail.find('\n', 1) + 1)) << r.name;
        const std::string log = e2e::read_file(dir.file("log"));
        std::string log_wording = r.end;  // the log writes "b35 vs b36"
        const auto vs = log_wording.find("vs. b36");
        // The match starts at the v, so the full stop is two characters further on, and erasing
        // one character there gives the log's wording.
        if (vs != std::string::npos) log_wording.erase(vs + 2, 1);
        // Taking the smaller size keeps the subtraction from wrapping around when the log is
        // shorter than the message.
        EXPECT_EQ(log_wording, log.substr(log.size() - std::min(log.size(), log_wording.size())))
            << r.name;
    }
}

TEST(DataSummary, HoleFillingPanels) {
    struct row {
        int haps0, haps1, target, source;
    };
    // The target is the first reference panel that has haplotypes, and the source is the next
    // panel after it that can supply them: Panel 1 if it has haplotypes too, otherwise Panel 2.
    // Without reference haplotypes both stay at -1.
    const row rows[] = {{4, 2, 0, 1}, {4, 0, 0, 2}, {0, 2, 1, 2}, {0, 0, -1, -1}};
    for (const row& r : rows) {
        e2e::TempDir dir;
        data run;
        prepare(run, dir);
        run.params.fill_holes = true;
        run.params.g_ref = "b.gen";  // two reference panels: no hole check
        run.n_haps_panel0 = r.haps0;
        run.n_haps_panel1 = r.haps1;
        run.snps.emplace(1500, site(2, "A/G", "A/G", "A/G"));
        printed([&] { summarise_data(run); });
        EXPECT_EQ(r.target, run.fill_target_panel) << r.haps0 << " " << r.haps1;
        EXPECT_EQ(r.source, run.fill_source_panel) << r.haps0 << " " << r.haps1;
    }
}
