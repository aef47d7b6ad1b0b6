// Per-iteration genotype-count files: exact lines on a tiny site table (the
// sites that get a line, the allele labels by panel, the triples of counts
// and of summed probabilities), the output window, gzip with "-o_gz" and a
// file that cannot be created.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "input_edits.hpp"
#include "setup_fixture.hpp"

namespace {

// Two study individuals; interval [100, 500] in a region [50, 600].
struct count_run {
    explicit count_run(const e2e::TempDir& dir) {
        run.params.o = dir.file("out");
        run.params.h = {"r.hap"};
        run.n_inds_panel2 = 2;
        run.type_bound = 3;
        run.output_types = {true, true, true, false};
        run.region_start = 50, run.region_end = 600;
        run.interval_start = 100, run.interval_end = 500;
    }
    // A flagged site with two rows of counts (one copy, two copies) and sums.
    snp& add(long position, int type, std::vector<int> one, std::vector<int> two, bool flagged = true) {
        snp s = setup_fixture::named_site(position, type, "A/G", "C/T", "G/T");
        s.write_iter_counts = flagged;
        if (!one.empty()) {
            s.gt_counts.assign(2, one.size(), 0);
            s.gt_sums.assign(2, one.size(), 0.0);
            for (std::size_t i = 0; i < one.size(); ++i) {
                s.gt_counts[0][i] = one[i], s.gt_counts[1][i] = two[i];
                s.gt_sums[0][i] = one[i] / 4.0, s.gt_sums[1][i] = two[i] / 4.0;
            }
        }
        return run.snps.emplace(position, std::move(s))->second;
    }
    // Writes the file of iteration 7 (suffix 8) with k stored iterations;
    // returns the exit status (-1: completed) and keeps standard output.
    int write(bool weighted, int k) {
        int status;
        out = setup_fixture::printed(
            [&] { weighted ? run.output_current_gtype_counts_wt(7, k) : run.output_current_gtype_counts(7, k); },
            status);
        return status;
    }
    data run;
    std::string out;
};

void typical_sites(count_run& c) {
    c.add(60, 2, {1, 1}, {0, 0});        // in the buffer
    c.add(100, 0, {2, 0}, {0, 1});
    c.add(150, 1, {}, {});                // flagged without count rows
    c.add(200, 2, {1, 3}, {4, 0});
    c.add(250, 2, {0, 0}, {0, 0}, false);  // not flagged
    c.add(300, 3, {0, 0}, {0, 0});        // the type bound
    c.add(400, 3, {0, 0}, {0, 0});
    c.add(550, 2, {0, 1}, {1, 0});        // in the buffer
}

}  // namespace

TEST(CountFiles, CountsOfEachGenotypeSoFar) {
    e2e::TempDir dir;
    count_run c(dir);
    typical_sites(c);
    // With k = 5 a site where an individual had one copy twice and two
    // copies never shows 3 2 0.
    ASSERT_EQ(-1, c.write(false, 5)) << c.out;
    EXPECT_TRUE(e2e::same_text("s100 rs100 100 A G 3 2 0 4 0 1\n"
                               "s150 rs150 150 A G\n"
                               "s200 rs200 200 A G 0 1 4 2 3 0\n",
                               e2e::read_file(dir.file("out_gtcounts_iter8"))));
}

// With "-nind 1" only the first individual is updated, so only its counts
// are written (the second's rows hold no draws at all).
TEST(CountFiles, OnlyTheIndividualsOfNindAreWritten) {
    for (const bool weighted : {false, true}) {
        SCOPED_TRACE(weighted);
        e2e::TempDir dir;
        count_run c(dir);
        typical_sites(c);
        c.run.params.nind = 1;
        ASSERT_EQ(-1, c.write(weighted, 5)) << c.out;
        EXPECT_TRUE(e2e::same_text(weighted ? "s100 rs100 100 A G 4.500 0.500 0.000\n"
                                              "s150 rs150 150 A G\n"
                                              "s200 rs200 200 A G 3.750 0.250 1.000\n"
                                            : "s100 rs100 100 A G 3 2 0\n"
                                              "s150 rs150 150 A G\n"
                                              "s200 rs200 200 A G 0 1 4\n",
                                   e2e::read_file(dir.file(weighted ? "out_gtcounts_wt_iter8"
                                                                    : "out_gtcounts_iter8"))));
    }
}

TEST(CountFiles, SummedProbabilitiesWithTheChosenDecimals) {
    struct row {
        int outdp;
        std::string expected;
    };
    // Sums are the counts / 4: at 100 individual 0 has x1 = 0.5, x2 = 0;
    // individual 1 x1 = 0, x2 = 0.25; at 200 (0.25, 1) and (0.75, 0).
    const std::vector<row> rows{
        {3, "s100 rs100 100 A G 1.500 0.500 0.000 1.750 0.000 0.250\n"
            "s150 rs150 150 A G\n"
            "s200 rs200 200 A G 0.750 0.250 1.000 1.250 0.750 0.000\n"},
        {1, "s100 rs100 100 A G 1.5 0.5 0.0 1.8 0.0 0.2\n"
            "s150 rs150 150 A G\n"
            "s200 rs200 200 A G 0.8 0.2 1.0 1.2 0.8 0.0\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.outdp);
        e2e::TempDir dir;
        count_run c(dir);
        typical_sites(c);
        c.run.params.outdp = r.outdp;
        ASSERT_EQ(-1, c.write(true, 2)) << c.out;
        EXPECT_TRUE(e2e::same_text(r.expected, e2e::read_file(dir.file("out_gtcounts_wt_iter8"))));
    }
}

TEST(CountFiles, TheHandWorkedWeightedTriple) {
    // k = 2, x1 = 0.25, x2 = 1.5 with three decimals: 0.250 0.250 1.500.
    e2e::TempDir dir;
    count_run c(dir);
    c.run.n_inds_panel2 = 1;
    snp& s = c.add(100, 2, {0}, {0});
    s.gt_sums[0][0] = 0.25, s.gt_sums[1][0] = 1.5;
    ASSERT_EQ(-1, c.write(true, 2)) << c.out;
    EXPECT_EQ("s100 rs100 100 A G 0.250 0.250 1.500\n", e2e::read_file(dir.file("out_gtcounts_wt_iter8")));
}

TEST(CountFiles, AlleleLabelsByPanelsGiven) {
    struct row {
        const char* name;
        std::vector<std::string> h;
        std::string g_ref;
        std::string expected;  // labels at types 0, 1, 2 and 3
    };
    const std::vector<row> rows{
        {"Panel 0 given", {"r.hap"}, "NULL", "A G|A G|A G|G T"},
        {"two -h files", {"r.hap", "p.hap"}, "NULL", "A G|A G|A G|G T"},
        {"a GEN Panel 1 only", {}, "p.gen", "A G|C T|C T|G T"},
        {"no reference panel", {}, "NULL", "A G|C T|G T|G T"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        e2e::TempDir dir;
        count_run c(dir);
        c.run.params.h = r.h;
        c.run.params.g_ref = r.g_ref;
        c.run.type_bound = 4;
        c.run.output_types.assign(4, true);
        for (int t = 0; t < 4; ++t) c.add(100 + 100 * t, t, {0, 0}, {0, 0});
        ASSERT_EQ(-1, c.write(false, 1)) << c.out;
        std::string labels, text = e2e::read_file(dir.file("out_gtcounts_iter8"));
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            std::size_t f = 0;
            for (int k = 0; k < 3; ++k) f = line.find(' ', f) + 1;
            if (!labels.empty()) labels += '|';
            labels += line.substr(f, 3);
            at = end + 1;
        }
        EXPECT_EQ(r.expected, labels);
    }
}

TEST(CountFiles, TheWindowFollowsTheBufferOptions) {
    struct row {
        bool buffer, haps_only;
        std::string positions;
    };
    const std::vector<row> rows{
        {false, false, "100 150 200 "},
        {true, false, "60 100 150 200 550 "},
        {true, true, "100 150 200 "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.buffer) + std::to_string(r.haps_only));
        e2e::TempDir dir;
        count_run c(dir);
        typical_sites(c);
        c.add(700, 2, {0, 0}, {0, 0});  // outside the region
        c.run.params.include_buffer_in_output = r.buffer;
        c.run.params.include_buffer_in_output_haps_only = r.haps_only;
        ASSERT_EQ(-1, c.write(false, 1)) << c.out;
        std::string positions, text = e2e::read_file(dir.file("out_gtcounts_iter8"));
        for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
            const std::size_t a = text.find(' ', text.find(' ', at) + 1) + 1;
            positions += text.substr(a, text.find(' ', a) - a) + " ";
        }
        EXPECT_EQ(r.positions, positions);
    }
}

TEST(CountFiles, GzipWithOGz) {
    e2e::TempDir dir;
    count_run c(dir);
    typical_sites(c);
    c.run.params.o_gz = true;
    ASSERT_EQ(-1, c.write(false, 5)) << c.out;
    EXPECT_FALSE(e2e::file_exists(dir.file("out_gtcounts_iter8")));
    const std::string name = dir.file("out_gtcounts_iter8.gz");
    EXPECT_TRUE(edits::is_gzip(name));
    EXPECT_EQ("s100 rs100 100 A G 3 2 0 4 0 1\ns150 rs150 150 A G\ns200 rs200 200 A G 0 1 4 2 3 0\n",
              e2e::read_file(name));
}

TEST(CountFiles, AFileThatCannotBeCreatedEndsTheRun) {
    for (bool weighted : {false, true}) {
        e2e::TempDir dir;
        count_run c(dir);
        typical_sites(c);
        c.run.params.o = dir.file("missing/out");
        EXPECT_EQ(1, c.write(weighted, 1));
        const std::string name = dir.file(weighted ? "missing/out_gtcounts_wt_iter8" : "missing/out_gtcounts_iter8");
        EXPECT_EQ("\nERROR: Could not open the file [" + name + "] for writing.\n\n", c.out);
    }
}
