// Strand files: which lines count, which sites are complemented, the
// summary of each panel's strand step, and a missing file.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

using expected::map_text;

// Region [1000, 2000]: the lines at 999 and 2001 are outside; 1500 is listed
// twice (the first line counts); the header-like line lists nothing.
const std::string strand_text =
    "position strand\n999 -\n1000 -\n1500 -\n1500 +\n1800 x more words\n2000 +\n2001 -\n\n";

// One individual whose six calls are all homozygous for allele 0 ("1 0 0"), so any change in the
// results comes from the labels and not from the genotypes. Positions 1000, 1500 and 2000 sit on
// or between the region's bounds, and 1500 carries two sites that share one strand line.
const std::string study =
    "s1 rs1 1000 A G 1 0 0\n"   // listed "-": complemented
    "s2 rs2 1200 A G 1 0 0\n"   // not listed
    "s3 rs3 1500 A T 1 0 0\n"   // listed "-": A/T sites are complemented too
    "s4 rs4 1500 AT G 1 0 0\n"  // a label of two letters: never touched
    "s5 rs5 1800 C G 1 0 0\n"   // listed with another word: counted, not complemented
    "s6 rs6 2000 C T 1 0 0\n";  // listed "+"

}  // namespace

// Runs the same three files twice: once through the program to compare the whole log, then in
// process to look at the labels and strands that the log does not show.
TEST(StrandFiles, StudyPanelLabelsAndSummary) {
    const strings args{"-g", "s.gen", "-strand_g", "st.txt", "-m", "m.txt", "-int", "1000", "2000",
                       "-buffer", "0", "-o", "r", "-seed", "5"};
    // The first count is of lines, the second of sites. Five lines lie in [1000, 2000]: 1000, both
    // lines for 1500, 1800 and 2000. Four sites are listed and have single-letter labels: s1, s3,
    // s5 and s6. Of these, s1 and s3 are listed "-", which gives 2 out of 4. s2 has no line, and
    // s4 is left out because of its two-letter label.
    const std::string out =
        expected::map_lines(1) +
        expected::section("-reading strand info for Panel 2 from -strand_g file", "st.txt") +
        " --read strand info for 5 SNPs in the analysis region\n" +
        expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
        " --detected 1 individuals\n --read 6 SNPs in the analysis interval+buffer region\n"
        "\n-using -strand_g file to align Panel 2 allele labels\n"
        " --flipped strand at 2 out of 4 SNPs\n" +
        expected::no_sites_removed;
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.gen"), study);
    e2e::write_file(dir.file("st.txt"), strand_text);
    e2e::write_file(dir.file("m.txt"), map_text);
    e2e::check(PROGRAM_PATH, expected::logged_setup(
                                 "strand summary", args, 0, out,
                                 // Every call homozygous: no study haplotype to guess.
                                 expected::data_summary(expected::aligning_labels, {}, {},
                                                        {0, 0, 0, 6}, {0, 0, 0, 6}, 6) +
                                     expected::storage_space,
                                 {}, false),
               dir);

    // The second run reads the same text constants as the first, so both halves of the test
    // describe one input and must be changed together.
    reading_run r({"-g", "{dir}/s.gen", "-strand_g", "{dir}/st.txt", "-m", "{dir}/m.txt", "-int", "1000",
                   "2000", "-buffer", "0"},
                  {{"s.gen", study}, {"st.txt", strand_text}, {"m.txt", map_text}});
    // Stops here when reading ended the run, since the sites looked up below would then be
    // incomplete.
    ASSERT_FALSE(r.ended) << r.out;
    // Position alone does not identify a site, because two share 1500. The field at picks one of
    // them by its place in the list that the position lookup returns.
    struct expectation {
        long position;
        std::size_t at;
        std::string a0, a1, strand;
    };
    // A complemented site is recorded as "+" afterwards: 1000 goes from A/G on "-" to T/C on "+",
    // and 1500 from A/T to T/A. The AT/G site at 1500 keeps "*", the same mark as the unlisted
    // 1200, although its position is listed. The unknown word "x" is stored as read.
    const std::vector<expectation> sites{
        {1000, 0, "T", "C", "+"}, {1200, 0, "A", "G", "*"}, {1500, 0, "T", "A", "+"},
        {1500, 1, "AT", "G", "*"}, {1800, 0, "C", "G", "x"}, {2000, 0, "C", "T", "+"},
    };
    for (const auto& e : sites) {
        const auto found = r.at(e.position);
        // Guards the index on the next line: a missing site fails the test instead of reading past
        // the end of the list.
        ASSERT_GT(found.size(), e.at) << e.position;
        const snp& s = *found[e.at];
        EXPECT_EQ(e.a0, s.p2_a0) << e.position;
        EXPECT_EQ(e.a1, s.p2_a1) << e.position;
        EXPECT_EQ(e.strand, s.p2_strand) << e.position;
    }
    // Only the labels change: allele 0 of the first site is now called T.
    EXPECT_EQ((std::vector<std::uint8_t>{0}), r.at(1000)[0]->gen_calls[1]);
}

// Checks that the strand map is used on the reference labels before they are compared with the
// study labels, and that each panel gets its own summary.
TEST(StrandFiles, ReferencePanelsApplyTheirMapsBeforeMatching) {
    // Only r1 shares a position with the study site. Its labels T/C agree with the study's A/G
    // only once they are complemented, so a join at 1500 shows the order of the two steps.
    const std::string legend = "id position a0 a1\nr1 1500 T C\nr2 1600 A C\nr3 1700 A G\nr4 1750 A G\n";
    // The file for -strand_g_ref exists but is empty, and there is no -g_ref panel. This gives a
    // summary with zero counts and not the missing-file error.
    reading_run r({"-g", "{dir}/s.gen", "-h", "{dir}/r.hap", "-l", "{dir}/r.legend", "-strand_h",
                   "{dir}/h.txt", "-strand_g_ref", "{dir}/empty.txt", "-m", "{dir}/m.txt", "-int", "1000",
                   "2000", "-buffer", "0"},
                  {{"s.gen", "s1 rs1 1500 A G 1 0 0\n"},
                   {"r.hap", "0 1\n1 1\n0 0\n0 1\n"},
                   {"r.legend", legend},
                   {"h.txt", "1500 -\n1600 -\n1700 +\n"},
                   {"empty.txt", ""},
                   {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    // The checked lookup throws when no site was stored at 1500. Type 2 together with Panel 0
    // labels A/G shows that legend and study ended up in one site.
    const snp& joined = *r.at(1500).at(0);
    EXPECT_EQ(2, joined.type);
    EXPECT_EQ("A", joined.p0_a0);
    EXPECT_EQ("G", joined.p0_a1);
    // A site found only in the legend is complemented as well: A/C listed "-" becomes T/G and is
    // then marked "+".
    const snp& flipped = *r.at(1600).at(0);
    EXPECT_EQ("T", flipped.p0_a0);
    EXPECT_EQ("G", flipped.p0_a1);
    EXPECT_EQ("+", flipped.p0_strand);
    // Neither of these two sites is flipped, but they stay distinguishable: 1700 is listed "+",
    // while 1750 has no line and gets "*".
    EXPECT_EQ("+", r.at(1700).at(0)->p0_strand);
    EXPECT_EQ("*", r.at(1750).at(0)->p0_strand);
    // A strand option prints its summary even when no reader of the panel ran.
    EXPECT_TRUE(e2e::contains(r.out, "\n-using -strand_g_ref file to align Panel 1 allele labels\n"
                                     " --flipped strand at 0 out of 0 SNPs\n"));
    // Four legend sites are read, but only 1500, 1600 and 1700 have a line in the strand file, so
    // the total is 3. The two listed "-" are the flipped ones.
    EXPECT_TRUE(e2e::contains(r.out, " --read 4 SNPs in the analysis interval+buffer region\n"
                                     "\n-using -strand_h file to align Panel 0 allele labels\n"
                                     " --flipped strand at 2 out of 3 SNPs\n"));
}

// Neither the strand file nor s.gen is written. The expected log ends inside the strand section,
// so the run must fail there, before the genotype file is asked for. Only the map has to exist, as
// its lines come first.
TEST(StrandFiles, MissingFileIsAnError) {
    const strings args{"-g", "s.gen", "-strand_g", "st.txt", "-m", "m.txt", "-int", "1000", "2000",
                       "-buffer", "0", "-o", "r", "-seed", "5"};
    e2e::TempDir dir;
    e2e::write_file(dir.file("m.txt"), map_text);
    e2e::check(PROGRAM_PATH,
               expected::logged("no strand file", args, 1,
                                expected::map_lines(1) +
                                    expected::section("-reading strand info for Panel 2 from -strand_g file",
                                                      "st.txt") +
                                    expected::error("ERROR: The -strand_g file you specified [st.txt] does "
                                                    "not exist.")),
               dir);
}
