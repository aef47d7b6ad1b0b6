// The merged reference panel files: the HAP/LEGEND pair and the GEN form of
// hard calls, on a hand-filled site table (columns, sites of the output
// range, chromosome X males, compression, the odd Panel 0 warning and the
// errors).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "input_edits.hpp"
#include "model_run.hpp"

namespace {

using alleles = std::vector<std::uint8_t>;

// Panel 0 of four haplotypes and a GEN Panel 1 of two diploid individuals
// (four rows). Interval 100-300 inside the region 50-400; site 250 is of the
// type bound (study only), 40 lies before the region, 350 in the buffer.
struct merged_run : model_run {
    // The directory is held by reference, so it must outlive the fixture; each test declares its
    // TempDir first, which makes it the last destroyed.
    explicit merged_run(const e2e::TempDir& dir) : dir_(dir) {
        run.summary_log.open(dir.file("log"));
        run.warnings_log.open(dir.file("warnings"));
        // Both writers share the stem "merged" without colliding, because they add different
        // extensions: .hap and .legend from one, .gen from the other.
        run.params.merge_ref_panels_output_ref = dir.file("merged");
        run.params.merge_ref_panels_output_gen = dir.file("merged");
        run.params.g_ref = "p1.gen";
        // These counts are set apart from the allele rows added below, so a case can shrink a
        // panel by changing a count alone while every site keeps its four codes per panel.
        run.n_haps_panel0 = 4;
        run.n_inds_panel1 = 2;
        run.n_haps_panel1 = 4;
        run.region_start = 50, run.region_end = 400;
        run.interval_start = 100, run.interval_end = 300;
        // Position 40 stays out of the output even with the buffer included, since that widens the
        // range only to 50-400.
        site(40, 1, {1, 1, 1, 1}, {1, 1, 1, 1});
        site(60, 0, {1, 0, 0, 0}, {1, 0, 0, 0});
        site(100, 0, {0, 1, 1, 1}, {0, 0, 1, 1});
        site(200, 1, {1, 1, 0, 0}, {0, 1, 1, 0});
        // This site has no reference alleles in either panel, so a writer must pass over it
        // although 250 lies inside the interval.
        site(250, 3, {}, {});
        site(300, 2, {0, 0, 0, 1}, {1, 1, 0, 1});
        site(350, 1, {1, 0, 1, 0}, {0, 1, 0, 0});
    }

    // The two panels get different labels on purpose: the A G in the expected files shows that
    // Panel 0's labels are written, where Panel 1's would give C T.
    void site(long position, int type, const alleles& panel0, const alleles& panel1) {
        snp& s = add(position, 0.0, type);
        s.snp_id = "snp" + std::to_string(position);
        s.rs_id = "rs" + std::to_string(position);
        s.p0_a0 = "A", s.p0_a1 = "G";
        s.p1_a0 = "C", s.p1_a1 = "T";
        s.haps[0] = panel0;
        s.haps[1] = panel1;
    }

    std::string file(const std::string& name) { return e2e::read_file(dir_.file(name)); }

    const e2e::TempDir& dir_;
};

// The result is -1 when the writer returns normally and 1 when it ends the run with an error; the
// printed text is then in f.out.
int write_ref(merged_run& f) {
    return f.call([](data& r) { r.output_merged_ref(); });
}
int write_gen(merged_run& f) {
    return f.call([](data& r) { r.output_merged_gen(); });
}

// The options run on a finished fixture just before writing, and the three texts are the whole
// expected files, so an extra or missing line fails the case.
struct merged_case {
    std::string name;
    std::function<void(merged_run&)> options;
    std::string hap, legend, gen;
};

// GEN triples come from pairs of haplotypes: at site 100, Panel 0 holds 0 1 1 1, so the pair 0,1
// gives the heterozygote 0 1 0 and the pair 1,1 gives 0 0 1; Panel 1's 0 0 and 1 1 then give 1 0 0
// and 0 0 1.
TEST(MergedPanelOutput, WritesBothPanelsAtTheSitesOfTheOutputRange) {
    const std::string legend = "id position a0 a1\nrs100 100 A G\nrs200 200 A G\nrs300 300 A G\n";
    const std::vector<merged_case> cases = {
        {"two diploid Panel 1 individuals", [](merged_run&) {},
         "0 1 1 1 0 0 1 1\n"
         "1 1 0 0 0 1 1 0\n"
         "0 0 0 1 1 1 0 1\n",
         legend,
         "snp100 rs100 100 A G 0 1 0 0 0 1 1 0 0 0 0 1\n"
         "snp200 rs200 200 A G 0 0 1 1 0 0 0 1 0 0 1 0\n"
         "snp300 rs300 300 A G 1 0 0 0 1 0 0 0 1 0 1 0\n"},
        {"the buffer with -include_buffer_in_output",
         [](merged_run& f) { f.run.params.include_buffer_in_output = true; },
         "1 0 0 0 1 0 0 0\n"
         "0 1 1 1 0 0 1 1\n"
         "1 1 0 0 0 1 1 0\n"
         "0 0 0 1 1 1 0 1\n"
         "1 0 1 0 0 1 0 0\n",
         "id position a0 a1\nrs60 60 A G\nrs100 100 A G\nrs200 200 A G\nrs300 300 A G\nrs350 350 A G\n",
         "snp60 rs60 60 A G 0 1 0 1 0 0 0 1 0 1 0 0\n"
         "snp100 rs100 100 A G 0 1 0 0 0 1 1 0 0 0 0 1\n"
         "snp200 rs200 200 A G 0 0 1 1 0 0 0 1 0 0 1 0\n"
         "snp300 rs300 300 A G 1 0 0 0 1 0 0 0 1 0 1 0\n"
         "snp350 rs350 350 A G 0 1 0 0 1 0 0 1 0 1 0 0\n"},
        {"-include_buffer_in_output_haps_only does not widen the merged files",
         [](merged_run& f) {
             // Both options are needed here: the first alone would add sites 60 and 350, so their
             // absence shows that the second holds the range to 100-300.
             f.run.params.include_buffer_in_output = true;
             f.run.params.include_buffer_in_output_haps_only = true;
         },
         "0 1 1 1 0 0 1 1\n"
         "1 1 0 0 0 1 1 0\n"
         "0 0 0 1 1 1 0 1\n",
         legend,
         "snp100 rs100 100 A G 0 1 0 0 0 1 1 0 0 0 0 1\n"
         "snp200 rs200 200 A G 0 0 1 1 0 0 0 1 0 0 1 0\n"
         "snp300 rs300 300 A G 1 0 0 0 1 0 0 0 1 0 1 0\n"},
        {"a chromosome X male of Panel 1 (rows 0-1 female, row 2 male, row 3 unused)",
         [](merged_run& f) {
             // The male's genotype comes from row 2 alone and is written as a homozygote. At site
             // 200 rows 2 and 3 hold 1 and 0: read as a pair they would give 0 1 0, but the
             // expected triple is 0 0 1.
             f.run.chrx_haploid_males = true;
             f.run.sex = {{2, 1}, {}};
             f.run.hap_index = {{0, 2}, {}};
         },
         "0 1 1 1 0 0 1 -\n"
         "1 1 0 0 0 1 1 -\n"
         "0 0 0 1 1 1 0 -\n",
         legend,
         "snp100 rs100 100 A G 0 1 0 0 0 1 1 0 0 0 0 1\n"
         "snp200 rs200 200 A G 0 0 1 1 0 0 0 1 0 0 0 1\n"
         "snp300 rs300 300 A G 1 0 0 0 1 0 0 0 1 1 0 0\n"},
        {"no Panel 0 haplotype: a line begins with a blank",
         [](merged_run& f) { f.run.n_haps_panel0 = 0; },
         " 0 0 1 1\n"
         " 0 1 1 0\n"
         " 1 1 0 1\n",
         legend,
         "snp100 rs100 100 A G 1 0 0 0 0 1\n"
         "snp200 rs200 200 A G 0 1 0 0 1 0\n"
         "snp300 rs300 300 A G 0 0 1 0 1 0\n"},
        {"a haplotype Panel 1 of odd size keeps its last haplotype",
         [](merged_run& f) {
             // Three haplotypes make one whole pair, hence one individual, and a writer that
             // counted individuals only would drop the third. It is written with "-" beside it,
             // and its GEN triple is homozygous: its 1 at site 100 gives 0 0 1.
             f.run.params.g_ref = "NULL";
             f.run.n_inds_panel1 = 1;
             f.run.n_haps_panel1 = 3;
         },
         "0 1 1 1 0 0 1 -\n"
         "1 1 0 0 0 1 1 -\n"
         "0 0 0 1 1 1 0 -\n",
         legend,
         "snp100 rs100 100 A G 0 1 0 0 0 1 1 0 0 0 0 1\n"
         "snp200 rs200 200 A G 0 0 1 1 0 0 0 1 0 0 0 1\n"
         "snp300 rs300 300 A G 1 0 0 0 1 0 0 0 1 1 0 0\n"},
    };
    for (const merged_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps files left by an earlier case from satisfying the
        // checks.
        e2e::TempDir dir;
        merged_run f(dir);
        c.options(f);
        ASSERT_EQ(write_ref(f), -1) << f.out;
        EXPECT_TRUE(e2e::same_text(c.hap, f.file("merged.hap")));
        EXPECT_TRUE(e2e::same_text(c.legend, f.file("merged.legend")));
        // The GEN writer runs on the same fixture after the HAP/LEGEND writer, so the first call
        // must leave the site table as it found it.
        ASSERT_EQ(write_gen(f), -1) << f.out;
        EXPECT_TRUE(e2e::same_text(c.gen, f.file("merged.gen")));
    }
}

TEST(MergedPanelOutput, GzipAppendsToEveryName) {
    e2e::TempDir dir;
    merged_run f(dir);
    f.run.params.o_gz = true;
    ASSERT_EQ(write_ref(f), -1);
    ASSERT_EQ(write_gen(f), -1);
    for (const char* plain : {"merged.hap", "merged.legend", "merged.gen"}) {
        EXPECT_FALSE(e2e::file_exists(dir.file(plain))) << plain;
        // The bytes on disk are gzip data (read_file decompresses them).
        EXPECT_TRUE(edits::is_gzip(dir.file(std::string(plain) + ".gz"))) << plain;
    }
    // The text must equal that of the default uncompressed case, so compression changes the names
    // and the encoding but not the content.
    EXPECT_TRUE(e2e::same_text("id position a0 a1\nrs100 100 A G\nrs200 200 A G\nrs300 300 A G\n",
                               f.file("merged.legend.gz")));
    EXPECT_TRUE(e2e::same_text("0 1 1 1 0 0 1 1\n1 1 0 0 0 1 1 0\n0 0 0 1 1 1 0 1\n", f.file("merged.hap.gz")));
}

TEST(MergedPanelOutput, AnOddPanel0GivesAWarningAndNoGenFile) {
    for (const bool warn : {true, false}) {
        SCOPED_TRACE(warn ? "warnings on" : "-no_warn");
        e2e::TempDir dir;
        merged_run f(dir);
        f.run.params.warn = warn;
        // With three haplotypes the last has no partner to form a GEN sample. The writer still
        // returns normally, so the run goes on without the file.
        f.run.n_haps_panel0 = 3;
        ASSERT_EQ(write_gen(f), -1);
        // Closing the log flushes buffered text to disk; read earlier, the file could look empty.
        f.run.warnings_log.close();
        EXPECT_FALSE(e2e::file_exists(dir.file("merged.gen")));
        // Without warnings the counter must stay at 0 too, not just the log stay empty.
        EXPECT_EQ(f.run.n_warnings, warn ? 1 : 0);
        EXPECT_EQ(f.file("warnings"),
                  warn ? "WARNING: The -merge_ref_panels_output_gen option cannot produce a .gen file for the merged "
                         "reference panel when Panel 0 contains an odd number of haplotypes (3)\n"
                       : "");
    }
}

TEST(MergedPanelOutput, ErrorsEndTheRunNamingTheFile) {
    {
        SCOPED_TRACE("a file that cannot be created");
        e2e::TempDir dir;
        merged_run f(dir);
        // The parent directory does not exist, so opening fails, and the message names the .hap
        // file with its full path.
        f.run.params.merge_ref_panels_output_ref = dir.file("missing/merged");
        EXPECT_EQ(write_ref(f), 1);
        EXPECT_TRUE(e2e::contains(f.out, "ERROR: Could not open the file [" + dir.file("missing/merged") +
                                             ".hap] for writing."));
    }
    for (const char* name : {"merged.legend", "merged.gen"}) {
        SCOPED_TRACE(std::string("a write that fails: ") + name);
        e2e::TempDir dir;
        merged_run f(dir);
        // On Linux /dev/full opens normally but refuses data with a no-space error. As output is
        // buffered, the failure may show only at a flush or close, so the writer has to check
        // after writing. For merged.legend the .hap file beside it is written normally.
        ASSERT_EQ(symlink("/dev/full", dir.file(name).c_str()), 0);
        EXPECT_EQ(std::string(name) == "merged.gen" ? write_gen(f) : write_ref(f), 1);
        EXPECT_TRUE(e2e::contains(f.out, "ERROR: Could not write the file [" + dir.file(name) + "]."));
    }
    {
        SCOPED_TRACE("a haplotype the MCMC left without an allele");
        e2e::TempDir dir;
        merged_run f(dir);
        // Code 2 stands for no allele. It sits at index 2 and the message counts from 1, hence
        // haplotype 3. Position 150 must lie within 100-300, or the site would be skipped before
        // its alleles were looked at.
        f.site(150, 1, {0, 1, 2, 0}, {0, 0, 0, 0});
        EXPECT_EQ(write_ref(f), 1);
        EXPECT_TRUE(e2e::contains(f.out, "ERROR: The merged reference panel has no allele for haplotype 3 of "
                                         "Panel 0 at position 150. Please contact the authors for assistance."));
    }
}

}  // namespace
