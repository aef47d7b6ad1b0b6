// The result window, the labels of a result line and the probability
// printing rule shared by the result files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "output/result_window.h"
#include "setup_fixture.hpp"

namespace {

TEST(ProbabilityPrinter, PrintingRuleByDecimals) {
    struct row {
        int decimals;
        double value;
        const char* text;
    };
    // Values below 10^-d print as "0" and values above 1 - 10^-d as "1"; the bounds themselves
    // print as numbers. So at d = 3, 0.0009999 gives "0" although rounding would give 0.001, and
    // at d = 1, 0.96 gives "1" but 0.9 stays "0.9". With d = 0 the bounds cross (1 and 0) and the
    // lower one decides first: 0.6 gives "0".
    const std::vector<row> rows{
        {3, 0.0, "0"},       {3, 0.0004, "0"},    {3, 0.0009999, "0"}, {3, 0.001, "0.001"},
        {3, 0.25, "0.250"},  {3, 0.0015, "0.002"},  // 0.0015 is stored a little above
        {3, 0.1235, "0.123"},                        // and 0.1235 a little below
        {3, 0.5, "0.500"},   {3, 0.9985, "0.999"}, {3, 0.9995, "1"},    {3, 1.0, "1"},
        {3, 1.2, "1"},       {3, -0.2, "0"},
        {1, 0.04, "0"},      {1, 0.96, "1"},      {1, 0.1, "0.1"},     {1, 0.25, "0.2"},
        {1, 0.35, "0.3"},    {1, 0.9, "0.9"},
        {0, 0.0, "0"},       {0, 0.6, "0"},       {0, 0.999, "0"},     {0, 1.0, "1"},
        {5, 0.123456, "0.12346"}, {5, 0.000004, "0"}, {5, 0.00001, "0.00001"},
    };
    for (const row& r : rows) {
        const probability_printer print(r.decimals);
        EXPECT_EQ(r.text, print.text(r.value)) << "d = " << r.decimals << ", v = " << r.value;
    }
}

TEST(ProbabilityPrinter, BoundsAndAppending) {
    const probability_printer print(2);
    // The bounds are 10^-2 and 1 - 10^-2, compared with a tolerance of a few units in the last
    // place because neither is exact in binary.
    EXPECT_DOUBLE_EQ(0.01, print.low());
    EXPECT_DOUBLE_EQ(0.99, print.high());
    std::string line = "x";
    // Appending keeps what the line already holds and adds no separator; the caller supplies the
    // space.
    print.append(line, 0.5);
    line += ' ';
    print.append(line, 0.001);
    EXPECT_EQ("x0.50 0", line);
    // A value that is not a number is never turned into 0 or 1.
    EXPECT_EQ("nan", print.text(std::numeric_limits<double>::quiet_NaN()));
}

TEST(ResultWindow, BufferOptionsChooseTheWindow) {
    struct row {
        bool include_buffer, haps_only;
        long genotype_first, genotype_last, haplotype_first, haplotype_last;
    };
    // The haplotype window widens to the region under either option. The genotype window widens
    // only when the buffer is included and the haplotypes-only option is off, so that option wins
    // when both are set.
    const std::vector<row> rows{
        {false, false, 1000, 2000, 1000, 2000},
        {true, false, 500, 2500, 500, 2500},
        {true, true, 1000, 2000, 500, 2500},
        {false, true, 1000, 2000, 500, 2500},
    };
    for (const row& r : rows) {
        data run;
        run.interval_start = 1000, run.interval_end = 2000;
        run.region_start = 500, run.region_end = 2500;
        run.params.include_buffer_in_output = r.include_buffer;
        run.params.include_buffer_in_output_haps_only = r.haps_only;
        const result_window g = genotype_window(run), h = haplotype_window(run);
        EXPECT_EQ(r.genotype_first, g.first);
        EXPECT_EQ(r.genotype_last, g.last);
        EXPECT_EQ(r.haplotype_first, h.first);
        EXPECT_EQ(r.haplotype_last, h.last);
        // Both ends belong to the window: 1000 and 2000 are inside, 999 and 2001 outside.
        EXPECT_TRUE(g.contains(g.first) && g.contains(g.last));
        EXPECT_FALSE(g.contains(g.first - 1) || g.contains(g.last + 1));
    }
}

TEST(ResultWindow, WalkKeepsWrittenTypesInsideTheWindowAndStopsBeyondIt) {
    for (bool frozen : {false, true}) {
        data run;
        // Indexed by site type: type 0 is switched off, so 200/0 is skipped though its position is
        // inside the window.
        run.output_types = {false, true, true, true};
        // Sites lie on both bounds and just past the upper one (401). The pairs sharing a position
        // check that neither hides the other and that they keep insertion order, 300/3 before
        // 300/1.
        const std::vector<std::pair<long, int>> sites{{100, 2}, {200, 0}, {200, 2}, {300, 3}, {300, 1},
                                                      {400, 2}, {401, 2}, {500, 3}};
        for (const auto& [position, type] : sites) {
            snp s = setup_fixture::site(type, "", "", "A/C");
            // Position and type go into the id, so the result shows that the position handed to
            // the callback belongs to the site handed with it.
            s.snp_id = std::to_string(position) + "/" + std::to_string(type);
            run.snps.emplace(position, s);
        }
        // Freezing comes after the last insertion, and the walk must give the same sites in the
        // same order from either form.
        if (frozen) run.freeze_sites();
        std::vector<std::string> seen;
        for_each_written_site(run, result_window{200, 400}, [&](long position, snp& s) {
            seen.push_back(std::to_string(position) + ":" + s.snp_id);
        });
        EXPECT_EQ((std::vector<std::string>{"200:200/2", "300:300/3", "300:300/1", "400:400/2"}), seen)
            << (frozen ? "frozen table" : "map");
    }
}

TEST(ResultWindow, LabelsBySiteTypeAndPanels) {
    struct row {
        int type;
        bool h;
        bool g_ref;
        const char* labels;
    };
    // Type 0 takes Panel 0's labels and type 3 the study's, whatever panels are given. Types 1 and
    // 2 take Panel 0's with -h, otherwise Panel 1's with -g_ref; type 2 with neither falls back to
    // the study's T/A.
    const std::vector<row> rows{
        {0, true, false, "A/G"},  {1, true, true, "A/G"},  {1, false, true, "C/T"},
        {2, true, true, "A/G"},   {2, false, true, "C/T"}, {2, false, false, "T/A"},
        {3, true, true, "T/A"},   {3, false, false, "T/A"},
    };
    for (const row& r : rows) {
        parameters p = data().params;
        if (r.h) p.h = {"ref.hap"};
        // The string "NULL" stands for no Panel 1 file, so it must not count as a file name.
        p.g_ref = r.g_ref ? "p1.gen" : "NULL";
        // Each panel gets different labels, so the printed pair tells which panel was chosen.
        const snp s = setup_fixture::site(r.type, "A/G", "C/T", "T/A");
        const allele_labels l = result_labels(p, s);
        EXPECT_EQ(r.labels, l.a0 + "/" + l.a1) << "type " << r.type << " h " << r.h << " g_ref " << r.g_ref;
    }
}

}  // namespace
