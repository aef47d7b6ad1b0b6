// Reference haplotype panels (HAP/LEGEND pairs): the counts and warnings of a
// section, the sites it stores or joins with their types, the second pair as
// Panel 1, placeholders of -fill_holes input, gzip input, and damaged files.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;
using bytes = std::vector<std::uint8_t>;

using expected::map_text;
const std::string legend_head = "id position a0 a1\n";

using expected::map_lines;


// Arguments for runs inside the test process, where {dir} stands for the directory of that run.
// The region is 1000 to 20000 with no buffer, so the positions a test picks decide alone whether a
// row is read. Extra options go at the end.
strings run_args(strings extra) {
    strings args{"-g", "{dir}/s.gen", "-h", "{dir}/r.hap", "-l", "{dir}/r.legend", "-m", "{dir}/m.txt",
                 "-int", "1000", "20000", "-buffer", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The study panel of the end-to-end cases: one individual, two sites.
const std::string study_gen = "s1 rs1 1500 A G 1 0 0\ns2 rs2 1700 A C 0 1 0\n";
// What the log says about study_gen. It comes before the haplotype panel in the end-to-end cases,
// because the study panel is read first.
const std::string study_lines =
    expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
    " --detected 1 individuals\n --read 2 SNPs in the analysis interval+buffer region\n";

// Only the opening of a section, up to the file names; counts or an error follow it. The legend
// name is fixed, so a case using this text must call the legend under test r.legend, whichever
// panel it belongs to.
std::string panel_section(int panel, const std::string& hap = "r.hap") {
    return "\n-reading Panel " + std::to_string(panel) + " haplotypes from -h and -l files\n --filename=[" + hap +
           "]\n --filename=[r.legend]\n";
}

}  // namespace

// One panel takes each way a row can go. Rows r0 and r6 lie outside the region and r7 has no
// readable position, so 5 of the 8 are read. Of these, r2, r3 and r4 are excluded, which leaves r1
// and r5. The same input is first run as a program, for the log and the warnings file, and then
// inside the test process, for the stored sites.
TEST(ReferencePanels, CountsAndWarnings) {
    // Column 3 is dropped by the "-" of the first line; what it holds later
    // is never looked at.
    const std::string hap =
        "0 1 - 1 0 1\n"   // r0: before the region
        "0 1 x 1 0 1\n"   // r1: joins the study site
        "1 1 1 1 1 1\n"   // r2: one allele label
        "? ? 0 ? ? ?\n"   // r3: every retained code missing
        "1 0 0 0 ? 1\n"   // r5: a new Panel 0 site
        "0 0 0 0 0 0\n"   // r4: on the exclusion list (by position)
        "0 0 0 0 0 0\n"   // r6: beyond the region
        "0 0 0 0 0 0\n";  // r7: counted only (every row has its line)
    // Legend and haplotype rows are paired by their order alone, so r5 has to stand before r4 here
    // as it does above.
    const std::string legend = legend_head +
                               "r0 500 A G\nr1 1500 A G\nr2 1600 C C\nr3 1800 A G\nr5 3000 G T\n"
                               "r4 12345 A C\nr6 30000 A G\nr7 oops A G\n";
    const strings args{"-g", "s.gen", "-h", "r.hap", "-l", "r.legend", "-exclude_snps_h", "ex.txt",
                       "-m", "m.txt", "-int", "1000", "20000", "-buffer", "0", "-o", "r", "-seed", "5"};
    // Three sites are excluded but only two have a sub-line: r2, with one allele label, appears in
    // the total and in the warnings file only. The sub-lines therefore need not add up to the
    // total.
    const std::string panel0 =
        expected::section("-reading SNP exclusion list for Panel 0 from -exclude_snps_h file",
                          "ex.txt") +
        " --read 1 SNP IDs\n" + panel_section(0) +
        " --detected 6 haplotypes\n --excluded 1 haplotypes, leaving 5 for analysis\n"
        " --read 5 SNPs in the analysis interval+buffer region\n"
        " --excluded 3 SNPs, leaving 2 SNPs for analysis\n"
        "   --1 SNPs excluded due to presence on exclusion list\n"
        "   --1 SNPs excluded for having no data\n";
    // Only r2 and r3 give a warning, in file order. The rows outside the region, the row without a
    // position and the row on the exclusion list are passed over silently.
    const std::string warnings =
        "WARNING: The SNP at position 1600 in the Panel 0 -l file has only one unique allele (C); "
        "all reference SNPs must have two distinct alleles, so this SNP will be ignored.\n"
        "WARNING: SNP r3 at position 1800 is missing all of its Panel 0 alleles and will be "
        "treated as if it had not been included in the -h file.\n";
    // The lists in braces count the sites by type, 0 to 3: r5 is the one of type 0, none is of
    // type 1, the joined site at 1500 is of type 2, and the study site at 1700, which the panel
    // lacks, is of type 3.
    const expected::setup_text setup = expected::data_summary(
        expected::reference_setup_lines(0, "0", 0, 2, 1), {}, {}, {1, 0, 1, 1}, {1, 0, 1, 1}, 1) +
        expected::panel0_guesses + expected::storage_space;
    std::vector<e2e::Case> cases{expected::logged_setup("counts and warnings", args, 0,
                                                        map_lines(1) + study_lines + panel0 +
                                                            expected::no_sites_removed,
                                                        setup, {{"{dir}/r_warnings", warnings}})};
    // With -no_warn the log must stay the same to the letter; the one difference is that no
    // warnings file is written.
    strings quiet = args;
    quiet.push_back("-no_warn");
    cases.push_back(expected::logged_setup("-no_warn: the same counts", quiet, 0,
                                           map_lines(1) + study_lines + panel0 +
                                               expected::no_sites_removed,
                                           setup));
    cases.back().absent_files = {"{dir}/r_warnings"};
    for (const e2e::Case& c : cases) {
        // Each case gets a directory of its own. In a shared one, the warnings file of the first
        // case would still be there when the second checks that none exists.
        e2e::TempDir dir;
        e2e::write_file(dir.file("s.gen"), study_gen);
        e2e::write_file(dir.file("r.hap"), hap);
        e2e::write_file(dir.file("r.legend"), legend);
        e2e::write_file(dir.file("ex.txt"), "12345\n");
        e2e::write_file(dir.file("m.txt"), map_text);
        e2e::check(PROGRAM_PATH, c, dir);
    }

    // What the section stored.
    reading_run r(run_args({"-exclude_snps_h", "{dir}/ex.txt"}),
                  {{"s.gen", study_gen}, {"r.hap", hap}, {"r.legend", legend},
                   {"ex.txt", "12345\n"}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    // Warnings format their numbers themselves: the warnings stream keeps
    // its default number format for whatever is written later.
    EXPECT_EQ(std::ios::dec | std::ios::skipws, r.run.warnings_log.flags());
    EXPECT_EQ(6, r.run.warnings_log.precision());
    EXPECT_EQ(5, r.run.n_haps_panel0);
    const snp& joined = r.first_at(1500);
    EXPECT_EQ(2, joined.type);
    EXPECT_EQ(2, joined.hap_type);
    EXPECT_EQ("A", joined.p0_a0);
    EXPECT_EQ("*", joined.p0_strand);
    // The row "0 1 x 1 0 1" without its third column. The x would be an error in a column that is
    // kept.
    EXPECT_EQ((bytes{0, 1, 1, 0, 1}), joined.haps[0]);
    // This row is complete, yet its copy as read is kept, because another row of the panel (r5)
    // has a missing allele. The choice is made for the panel and not for the site.
    EXPECT_EQ(joined.haps[0], joined.ref_input_haps);
    // The frequency is that of code 1: three of the five codes.
    EXPECT_DOUBLE_EQ(0.6, joined.p0_freq);
    EXPECT_EQ("s1", joined.snp_id);  // the study identifiers stay
    // A study site does not need the panel: it stays in the map, with its own type.
    EXPECT_EQ(3, r.first_at(1700).type);  // a study site the panel lacks
    const snp& fresh = r.first_at(3000);
    EXPECT_EQ(0, fresh.type);
    EXPECT_EQ(0, fresh.hap_type);
    // A site without study data has no first identifier and gets this placeholder; the legend name
    // goes to the second one.
    EXPECT_EQ("---", fresh.snp_id);
    EXPECT_EQ("r5", fresh.rs_id);
    // The row "1 0 0 0 ? 1" without its third column; "?" is stored as 2. The frequency below is 2
    // of the 4 known codes, where counting the missing one would give 0.4.
    EXPECT_EQ((bytes{1, 0, 0, 2, 1}), fresh.haps[0]);
    EXPECT_EQ(fresh.haps[0], fresh.ref_input_haps);
    EXPECT_DOUBLE_EQ(0.5, fresh.p0_freq);  // missing codes are not counted
    // Panels with no data at a site are marked by "*" for alleles and strand, by -1 for the
    // frequency and by an empty haplotype list. Code that reads these fields has to check for the
    // marks first.
    EXPECT_EQ("*", fresh.p2_a0);
    EXPECT_EQ("*", fresh.p1_strand);
    EXPECT_EQ(-1.0, fresh.p2_freq);
    EXPECT_TRUE(fresh.haps[2].empty());
    EXPECT_DOUBLE_EQ(r.run.phys2gen(3000), fresh.map_position);
    // The sites at 1500, 1700 and 3000; no excluded row left an empty entry behind.
    EXPECT_EQ(3u, r.run.snps.size());
}

// Rows r1 and r2 are both entirely missing and differ only in that the study panel has a site at
// 1500 and none at 1600. The first is kept and masked, the second is dropped.
TEST(ReferencePanels, FillHolesKeepsRowsWithoutData) {
    // An all-missing row at a study site takes part (masked) with -fill_holes;
    // an all-missing row of a new site is still dropped.
    const std::string hap = "? ?\n? ?\n0 1\n";
    const std::string legend = legend_head + "r1 1500 A G\nr2 1600 A G\nr3 1700 A C\n";
    reading_run r(run_args({"-fill_holes"}),
                  {{"s.gen", "s1 rs1 1500 A G 0 1 0\ns2 rs2 1700 A C 0 1 0\n"}, {"r.hap", hap},
                   {"r.legend", legend}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    const snp& masked = r.first_at(1500);
    EXPECT_TRUE(masked.ref_masked);
    // The study individual is heterozygous here, so one of its two alleles is the second one: 1 /
    // 2 = 0.5.
    EXPECT_DOUBLE_EQ(0.5, masked.p0_freq);  // no data of its own: the study frequency
    EXPECT_EQ((bytes{2, 2}), masked.haps[0]);
    EXPECT_EQ(2, masked.type);
    EXPECT_TRUE(r.at(1600).empty());
    // A row that has data is not masked, even though -fill_holes is on.
    EXPECT_FALSE(r.first_at(1700).ref_masked);
    // Only r2 is counted as having no data. The masked row at 1500 is among the 2 sites left.
    EXPECT_TRUE(e2e::contains(r.out, " --read 3 SNPs in the analysis interval+buffer region\n"
                                     " --excluded 1 SNPs, leaving 2 SNPs for analysis\n"
                                     "   --1 SNPs excluded for having no data\n"));
    EXPECT_TRUE(e2e::contains(r.warnings, "WARNING: SNP r2 at position 1600 is missing all"));
}

// With -os 2 3, the row at 1500 joins a study site and becomes type 2, so it stays. The row at
// 1600 would be type 0 and is never stored.
TEST(ReferencePanels, NewSitesOnlyForOutputTypes) {
    // Type 0 is not an output type: a new Panel 0 site is read and dropped,
    // counted in no sub-line.
    reading_run r(run_args({"-os", "2", "3"}),
                  {{"s.gen", study_gen}, {"r.hap", "0 1\n1 1\n"},
                   {"r.legend", legend_head + "r1 1500 A G\nr2 1600 A G\n"}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    EXPECT_TRUE(r.at(1600).empty());
    // The empty line at the end is part of the check: it shows that no sub-line follows the total,
    // although one site was excluded.
    EXPECT_TRUE(e2e::contains(r.out, " --read 2 SNPs in the analysis interval+buffer region\n"
                                     " --excluded 1 SNPs, leaving 1 SNPs for analysis\n\n"));
}

TEST(ReferencePanels, CompletePanelIsHeldOnce) {
    // No allele of the panel is missing, so nothing will update it: the
    // sites hold the working alleles only, no copy as read beside them (a
    // panel with missing alleles keeps one: CountsAndWarnings).
    reading_run r(run_args({}), {{"s.gen", study_gen}, {"r.hap", "0 1\n1 0\n"},
                                 {"r.legend", legend_head + "r1 1500 A G\nr2 1600 A G\n"}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    // One site that joins the study panel and one that is new, since both kinds must go without
    // the second copy. The study site at 1700 is left out because the panel has no row for it.
    for (long position : {1500L, 1600L}) {
        const snp& s = r.first_at(position);
        EXPECT_EQ(2u, s.haps[0].size()) << position;
        EXPECT_TRUE(s.ref_input_haps.empty()) << position;
    }
}

// The positions cover the combinations of panels: 1500 is in all three, 1600 in both reference
// panels, 1700 in the study and Panel 0, 1800 in Panel 1 alone and 1900 in Panel 0 alone. After
// reading, the site rules settle what each one keeps.
TEST(ReferencePanels, SecondPairIsPanelOne) {
    // Panel 1 = second pair (read first); Panel 0 = first pair.
    const std::string study = "s1 rs1 1500 A G 1 0 0\ns2 rs2 1700 A C 0 1 0\n";
    // Four columns, which are two individuals of two haplotypes each. The first row has one
    // missing allele and the last one nothing else, so both the partial and the complete gap are
    // tried.
    const std::string panel1_hap = "0 ? 1 1\n0 0 1 1\n? ? ? ?\n";
    const std::string panel1_legend = legend_head + "q1 1500 A G\nq2 1600 C T\nq3 1800 A G\n";
    const std::string panel0_hap = "1 1\n0 1\n0 0\n1 0\n";
    const std::string panel0_legend = legend_head + "r1 1500 A G\nr2 1600 C T\nr3 1700 A C\nr4 1900 G T\n";
    // The order of the files decides the panels: r.hap and r.legend come first and are Panel 0,
    // q.hap and q.legend come second and are Panel 1. The option -use_panel1_for_type0_imputation
    // matters for the site at 1900.
    reading_run r({"-g", "{dir}/s.gen", "-h", "{dir}/r.hap", "{dir}/q.hap", "-l", "{dir}/r.legend",
                   "{dir}/q.legend", "-use_panel1_for_type0_imputation", "-m", "{dir}/m.txt",
                   "-int", "1000", "20000", "-buffer", "0"},
                  {{"s.gen", study}, {"q.hap", panel1_hap}, {"q.legend", panel1_legend},
                   {"r.hap", panel0_hap}, {"r.legend", panel0_legend}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    EXPECT_EQ(4, r.run.n_haps_panel1);
    EXPECT_EQ(2, r.run.n_inds_panel1);
    EXPECT_EQ(2, r.run.n_haps_panel0);
    EXPECT_TRUE(e2e::contains(r.out, "\n-reading Panel 1 haplotypes from -h and -l files\n"
                                     " --filename=[" + r.file("q.hap") + "]\n"));

    const snp& all = r.first_at(1500);  // in every panel: a scaffold site
    EXPECT_EQ(2, all.type);
    EXPECT_EQ((bytes{0, 2, 1, 1}), all.haps[1]);  // "?" is a missing allele
    // Two of the three known codes are 1; the missing one is left out of the count.
    EXPECT_DOUBLE_EQ(2.0 / 3.0, all.p1_freq);
    EXPECT_EQ((bytes{1, 1}), all.haps[0]);
    const snp& reference = r.first_at(1600);  // both reference panels, no study data
    EXPECT_EQ(1, reference.type);
    EXPECT_EQ(1, reference.hap_type);
    EXPECT_EQ("---", reference.snp_id);
    // Both legends name this site, q2 and r2. Panel 1 is read first, so its name is stored, and
    // Panel 0 adds its alleles without replacing it.
    EXPECT_EQ("q2", reference.rs_id);
    EXPECT_EQ("C", reference.p0_a0);
    // A study site Panel 1 lacks loses its Panel 0 data in the site rules.
    const snp& donut = r.first_at(1700);
    // Row r3 has valid Panel 0 data at this position, but the site still ends as a plain study
    // site, with the Panel 0 fields back at their placeholder.
    EXPECT_EQ(3, donut.type);
    EXPECT_EQ("*", donut.p0_a0);
    // A Panel 1 row without any data still has a site, with no frequency,
    // which the site rules remove (no Panel 0, no study data).
    EXPECT_TRUE(r.at(1800).empty());
    // A new Panel 0 site is imputed through Panel 1 zeros.
    const snp& panel0_only = r.first_at(1900);
    // The two types differ on purpose: the site is still type 0, as only Panel 0 has real data,
    // but its haplotypes are handled as type 1.
    EXPECT_EQ(0, panel0_only.type);
    EXPECT_EQ(1, panel0_only.hap_type);
    EXPECT_EQ("G", panel0_only.p1_a0);
    EXPECT_EQ("+", panel0_only.p1_strand);
    // This cannot come from the four zeros below, which would give 0. It equals the frequency of
    // the Panel 0 codes "1 0", one of two.
    EXPECT_DOUBLE_EQ(0.5, panel0_only.p1_freq);
    EXPECT_EQ((bytes{0, 0, 0, 0}), panel0_only.haps[1]);

    // Nothing fills a "?" of a Panel 1 haplotype panel, and a merged panel
    // needs every allele: such a run stops at reading.
    reading_run merged({"-h", "{dir}/r.hap", "{dir}/q.hap", "-l", "{dir}/r.legend", "{dir}/q.legend",
                        "-merge_ref_panels_output_ref", "{dir}/merged", "-m", "{dir}/m.txt", "-int", "1000", "20000",
                        "-buffer", "0"},
                       {{"q.hap", panel1_hap}, {"q.legend", panel1_legend}, {"r.hap", panel0_hap},
                        {"r.legend", panel0_legend}, {"m.txt", map_text}});
    EXPECT_TRUE(merged.ended);
    EXPECT_TRUE(e2e::contains(merged.out, "ERROR: Line 1 of the Panel 1 haplotypes file [" + merged.file("q.hap") +
                                              "] has a missing allele ('?'); the merged reference panel "
                                              "(-merge_ref_panels_output_ref or -merge_ref_panels_output_gen) needs "
                                              "every allele of the second panel."))
        << merged.out;
}

// The same content is read once as plain text and once compressed, and the stored sites must
// agree. One code is missing, so the handling of "?" is compared too.
TEST(ReferencePanels, GzipInputGivesTheSameSites) {
    const std::string hap = "0 1 1\n1 ? 0\n1 1 0\n";
    const std::string legend = legend_head + "r1 1500 A G\nr2 1600 C T\nr3 1700 A C\n";
    reading_run plain(run_args({}), {{"s.gen", study_gen}, {"r.hap", hap}, {"r.legend", legend},
                                     {"m.txt", map_text}});
    // The compressed files are written here before the run starts and are named by their full
    // path, so run_args with its {dir} names cannot be used. This directory has to exist for as
    // long as the run reads from it.
    e2e::TempDir packed;
    write_gzip_file(packed.file("r.hap.gz"), hap);
    write_gzip_file(packed.file("r.legend.gz"), legend);
    reading_run gz({"-g", "{dir}/s.gen", "-h", packed.file("r.hap.gz"), "-l", packed.file("r.legend.gz"),
                    "-m", "{dir}/m.txt", "-int", "1000", "20000", "-buffer", "0"},
                   {{"s.gen", study_gen}, {"m.txt", map_text}});
    ASSERT_FALSE(gz.ended) << gz.out;
    // This has to stop the test if the sizes differ: the loop below ends on the first map only and
    // would run past the end of a shorter second one.
    ASSERT_EQ(plain.run.snps.size(), gz.run.snps.size());
    for (auto a = plain.run.snps.begin(), b = gz.run.snps.begin(); a != plain.run.snps.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_EQ(a->second.haps, b->second.haps);
        // Exact equality is right for these numbers, since both runs count the same codes in the
        // same way.
        EXPECT_EQ(a->second.p0_freq, b->second.p0_freq);
        EXPECT_EQ(a->second.type, b->second.type);
    }
}

// Each row is one damaged input and the exact text the log must end with. The map and the study
// panel are read without trouble first, so every expected log starts with their sections and
// differs only in its tail.
TEST(ReferencePanels, DamagedOrMismatchedFilesAreErrors) {
    struct row {
        std::string name;
        strings extra;  // more arguments
        // Name and content of the files to write. A case about a file that does not exist simply
        // leaves it out.
        std::vector<std::pair<std::string, std::string>> files;
        std::string tail;  // after the study panel
        // Comes last so that it can be omitted; only the compressed cases need another name.
        std::string hap = "r.hap";  // the -h file
    };
    // A sample file for haplotypes has one line per haplotype, not per individual. These five
    // lines therefore stand for 5 haplotypes, against the 6 columns of the case that uses them.
    const std::string sample_h = "ID_1 ID_2\n0 0\na a1\na a2\nb b1\nb b2\nc c1\n";
    const std::string sample_lines =
        expected::section("-reading sample list for Panel 0 from -sample_h file", "h.sample") +
        " --read 5 sample IDs\n --stored 5/5 sample IDs\n";
    const std::string legend = legend_head + "r1 1500 A G\nr2 1600 A G\n";
    // A gzip stream ends with 8 bytes that hold a checksum and the length. Cutting 6 of them
    // leaves all the packed text in place, so the case fails only if the reader insists on a
    // complete end of the stream.
    const std::string packed = e2e::gzip_bytes("0 1\n1 0\n");
    const std::vector<row> rows{
        {"a .gz haplotype file of plain text", {}, {{"r.hap.gz", "0 1\n1 0\n"}, {"r.legend", legend}},
         panel_section(0, "r.hap.gz") +
             expected::error("ERROR: Could not read the compressed file [r.hap.gz]: it is not in gzip format."),
         "r.hap.gz"},
        {"a .gz haplotype file cut short", {}, {{"r.hap.gz", packed.substr(0, packed.size() - 6)}, {"r.legend", legend}},
         panel_section(0, "r.hap.gz") +
             expected::error("ERROR: Could not read the compressed file [r.hap.gz]: the gzip data end before "
                             "the end of the stream."),
         "r.hap.gz"},
        {"a row with fewer codes than the first", {}, {{"r.hap", "0 1 1 0\n0 1 1\n"}, {"r.legend", legend}},
         panel_section(0) + " --detected 4 haplotypes\n" +
             expected::error("ERROR: Line 2 of the Panel 0 haplotypes file [r.hap] has 3 codes, but "
                             "its first line has 4.")},
        {"a row with more codes than the first", {}, {{"r.hap", "0 1 1 0\n0 1 1 0 1\n"}, {"r.legend", legend}},
         panel_section(0) + " --detected 4 haplotypes\n" +
             expected::error("ERROR: Line 2 of the Panel 0 haplotypes file [r.hap] has 5 codes, but "
                             "its first line has 4.")},
        {"a code that is not an allele", {}, {{"r.hap", "0 1 2 0\n0 1 1 0\n"}, {"r.legend", legend}},
         panel_section(0) + " --detected 4 haplotypes\n" +
             expected::error("ERROR: Line 1 of the Panel 0 haplotypes file [r.hap] has the code '2' in "
                             "column 3; the allele codes of a haplotype file are '0', '1' and '?'.")},
        {"a haplotype file shorter than its legend", {}, {{"r.hap", "0 1\n"}, {"r.legend", legend}},
         panel_section(0) + " --detected 2 haplotypes\n" +
             expected::error("ERROR: The Panel 0 haplotypes file [r.hap] ends after 1 lines, but the "
                             "legend file [r.legend] has more sites; every legend row needs its "
                             "haplotype line.")},
        {"a haplotype file longer than its legend", {}, {{"r.hap", "0 1\n0 1\n\n1 0\n"}, {"r.legend", legend}},
         panel_section(0) + " --detected 2 haplotypes\n" +
             expected::error("ERROR: Line 4 of the Panel 0 haplotypes file [r.hap] has no legend row: the legend "
                             "file [r.legend] ends after 2 sites; every haplotype line needs its legend row.")},
        // The first haplotype line, read once to count the columns, is the
        // one left over.
        {"a legend of its header only", {}, {{"r.hap", "0 1\n"}, {"r.legend", legend_head}},
         panel_section(0) + " --detected 2 haplotypes\n" +
             expected::error("ERROR: Line 1 of the Panel 0 haplotypes file [r.hap] has no legend row: the legend "
                             "file [r.legend] ends after 0 sites; every haplotype line needs its legend row.")},
        {"a legend row without its alleles", {}, {{"r.hap", "0 1\n0 1\n"}, {"r.legend", legend_head + "r1 1500 A\n"}},
         panel_section(0) + " --detected 2 haplotypes\n" +
             expected::error("ERROR: Line 2 of the Panel 0 legend file [r.legend] has 3 fields, but its "
                             "first line has 4.")},
        {"more haplotypes than the sample file lists", {"-sample_h", "h.sample"},
         {{"r.hap", "0 1 1 0 1 1\n"}, {"r.legend", legend}, {"h.sample", sample_h}},
         sample_lines + panel_section(0) +
             expected::error("ERROR: The number of haplotypes in the Panel 0 haplotypes file (6) does "
                             "not match the number of haplotypes in the sample file (5).")},
        {"no -h file", {}, {{"r.legend", legend}},
         panel_section(0) + expected::error("ERROR: The -h file you specified [r.hap] does not exist.")},
        {"no -l file", {}, {{"r.hap", "0 1\n"}},
         panel_section(0) + expected::error("ERROR: The -l file you specified [r.legend] does not exist.")},
        {"a Panel 0 legend of three columns", {}, {{"r.hap", "0 1\n"}, {"r.legend", "id position a0\n"}},
         panel_section(0) + " --detected 2 haplotypes\n" +
             expected::error("ERROR: The Panel 0 legend file [r.legend] must contain at least four "
                             "columns. Please review docs/file-formats.md#reference-hap-and-legend and try again.")},
    };
    const strings base{"-g", "s.gen", "-h", "r.hap", "-l", "r.legend", "-m", "m.txt", "-int", "1000",
                       "20000", "-buffer", "0", "-o", "r", "-seed", "5"};
    for (const row& c : rows) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("s.gen"), study_gen);
        e2e::write_file(dir.file("m.txt"), map_text);
        for (const auto& [name, content] : c.files) e2e::write_file(dir.file(name), content);
        strings args = base;
        // Index 3 is the value after "-h". It must be changed together with base if options are
        // added in front of it.
        args[3] = c.hap;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Each of these errors ends the program with status 1.
        e2e::check(PROGRAM_PATH, expected::logged(c.name, args, 1, map_lines(1) + study_lines + c.tail), dir);
    }

    // A Panel 1 legend needs exactly four columns.
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.gen"), study_gen);
    e2e::write_file(dir.file("m.txt"), map_text);
    e2e::write_file(dir.file("r.hap"), "0 1\n");
    // A fifth column is the only thing wrong here. For Panel 0 the rule is at least four columns,
    // so the same header would pass that check there.
    e2e::write_file(dir.file("r.legend"), "id position a0 a1 maf\nr1 1500 A G 0.5\n");
    // The damaged pair is given second, which makes it Panel 1. The files p.hap and p.legend are
    // never written: Panel 1 is read first, so the run has to end before it looks for them. If the
    // order of reading changed, this case would report a missing file instead.
    const strings two{"-g", "s.gen", "-h", "p.hap", "r.hap", "-l", "p.legend", "r.legend", "-m", "m.txt",
                      "-int", "1000", "20000", "-buffer", "0", "-o", "r", "-seed", "5"};
    e2e::check(PROGRAM_PATH,
               expected::logged("a Panel 1 legend of five columns", two, 1,
                                map_lines(1) + study_lines + panel_section(1) +
                                    " --detected 2 haplotypes\n" +
                                    expected::error("ERROR: The Panel 1 legend file [r.legend] does not "
                                                    "conform to the required four-column format. Please "
                                                    "review docs/file-formats.md#reference-hap-and-legend and try again.")),
               dir);
}
