// Initial study haplotypes ("-hap_init_g"): rows matched to the study sites,
// pairs checked against the genotype calls, and damaged files.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;
using bytes = std::vector<std::uint8_t>;

using expected::map_text;

// Three individuals; calls 0 1 - at 1500, 0 0 0 at 1600 (A/C), 2 1 2 at 1700.
const std::string study =
    "s1 rs1 1500 A G 1 0 0 0 1 0 0 0 0\n"
    "s2 rs2 1600 A C 1 0 0 1 0 0 1 0 0\n"
    "s3 rs3 1700 A G 0 0 1 0 1 0 0 0 1\n";

// Five of the six rows lie in the interval 1000 to 20000; the one at 30000 is outside it. Only
// 1500, 1600 and 1700 have a study site.
const std::string initial =
    "x y 1400 A G 0 0 0 0 0 0\n"   // no site here: read, nothing else
    "x y 1500 G A 1 1 0 1 1 0\n"   // labels reversed: every allele inverted
    "x y 1600 A G 0 0 0 0 0 0\n"   // labels that do not fit the site
    "x y 1700 A G 0 1 ? 0 1 1\n"   // 0|1 against a call of 2; "?" skipped
    "x y 1800 A G 0 0 0 0 0 0\n"
    "x y 30000 A G 0 0 0 0 0 0\n";

const strings args{"-g", "s.gen", "-hap_init_g", "i.haps", "-m", "m.txt", "-int", "1000", "20000",
                   "-buffer", "0", "-o", "r", "-seed", "5"};

// Everything printed up to the heading of the initial haplotypes file. The good run and the
// damaged ones share it, so each adds only its own ending.
const std::string head =
    expected::map_lines(1) + expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
    " --detected 3 individuals\n --read 3 SNPs in the analysis interval+buffer region\n" +
    expected::section("-reading initial Panel 2 haplotypes from -hap_init_g file", "i.haps");

}  // namespace

// The same input goes through the program, to check its text and warnings, and then through the
// reading code in this process, to check the table that the text only summarises.
TEST(InitialHaplotypes, PairsCheckedAgainstTheCalls) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("s.gen"), study);
    e2e::write_file(dir.file("i.haps"), initial);
    e2e::write_file(dir.file("m.txt"), map_text);
    // The counts follow from the rows: 1500 and 1700 are updated, 1600 is ignored because A and G
    // do not fit A and C, and one pair at 1700 contradicts its call.
    e2e::check(PROGRAM_PATH,
               expected::logged_setup("initial haplotypes", args, 0,
                                head +
                                    " --read 5 SNPs in the analysis interval+buffer region\n"
                                    " --updated 2 existing SNPs with initial haplotype info\n"
                                    "   --ignored 1 SNPs with incompatible alleles in -g file\n"
                                    "   --ignored 1 genotypes with incompatible values in -g file\n" +
                                    expected::no_sites_removed,
                                expected::study_only_setup(
                                    3, " --initial haplotype alleles from the -hap_init_g file will "
                                       "not be changed here\n"),
                                {{"{dir}/r_warnings",
                                  "WARNING: The -hap_init_g alleles AG are not compatible with the -g "
                                  "alleles at position 1600; the -hap_init_g info will be ignored at "
                                  "this SNP.\n"
                                  "WARNING: The -hap_init_g genotype AG is not compatible with the -g "
                                  "genotype GG for sample 1 (1-indexed) at SNP rs3 (position 1700); the "
                                  "-hap_init_g info will be ignored at this genotype.\n"}}),
               dir);

    reading_run r({"-g", "{dir}/s.gen", "-hap_init_g", "{dir}/i.haps", "-m", "{dir}/m.txt", "-int",
                   "1000", "20000", "-buffer", "0"},
                  {{"s.gen", study}, {"i.haps", initial}, {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    const snp& swapped = *r.at(1500).at(0);
    // With G and A reversed, 1 1 0 1 1 0 becomes 0 0 1 0 0 1. The first two pairs add up to 0 and
    // 1, which are the calls there.
    EXPECT_EQ((bytes{0, 0, 1, 0, 0, 1}), swapped.haps[2]);  // the missing call takes its pair
    // There is one flag for each individual, set when its pair was taken over.
    EXPECT_EQ((std::vector<bool>{true, true, true}), swapped.p2_init_set);
    // Code 3 is a missing call. Filling in the haplotypes does not turn it into a call of 1,
    // although the pair taken is 0 and 1.
    EXPECT_EQ((bytes{0, 1, 3}), swapped.gen_calls[1]);  // calls and labels stay
    EXPECT_EQ("A", swapped.p2_a0);
    const snp& partial = *r.at(1700).at(0);
    // Allele code 2 means not set. Individual 1 has the pair 0 and 1, a sum of 1 against a call of
    // 2, and individual 2 has a "?", so both stay at 2. The pair 1 and 1 of individual 3 fits its
    // call of 2.
    EXPECT_EQ((bytes{2, 2, 2, 2, 1, 1}), partial.haps[2]);
    EXPECT_EQ((std::vector<bool>{false, false, true}), partial.p2_init_set);
    EXPECT_EQ(bytes(6, 2), r.at(1600).at(0)->haps[2]);
    // A site whose labels do not fit gets no flags at all. Code that reads p2_init_set must allow
    // for an empty vector as well as for false entries.
    EXPECT_TRUE(r.at(1600).at(0)->p2_init_set.empty());
    EXPECT_TRUE(r.at(1800).empty());  // rows never add sites

    // With -prob_g there is no genotype check.
    reading_run probs({"-g", "{dir}/s.gen", "-prob_g", "-hap_init_g", "{dir}/i.haps", "-m", "{dir}/m.txt",
                       "-int", "1000", "20000", "-buffer", "0"},
                      {{"s.gen", study}, {"i.haps", initial}, {"m.txt", map_text}});
    ASSERT_FALSE(probs.ended) << probs.out;
    // The pair 0 and 1 of the first individual is now kept although the genotype file says 2. The
    // pair with "?" is still left unset, since that rule does not depend on the calls.
    EXPECT_EQ((bytes{0, 1, 2, 2, 1, 1}), probs.at(1700).at(0)->haps[2]);
}

// The file always has two columns for each individual, and a male's second one holds "-". The
// stored row has a single entry for him, so columns and entries no longer line up one to one.
TEST(InitialHaplotypes, ChromosomeXMalesCarryOneAllele) {
    const std::string sample = "ID_1 ID_2 sex\n0 0 D\nm m 1\nf f 2\n";
    // Both runs use the same options and sample file, with the male m before the female f; only
    // the row of initial haplotypes changes.
    const strings run_args{"-g", "{dir}/s.gen", "-sample_g", "{dir}/s.sample", "-chrX", "-hap_init_g",
                           "{dir}/i.haps", "-m", "{dir}/m.txt", "-int", "1000", "20000", "-buffer", "0"};
    reading_run r(run_args, {{"s.gen", "s1 rs1 1500 A G 0 0 1 0 1 0\n"},
                             {"s.sample", sample},
                             {"i.haps", "x y 1500 A G 1 - 1 0\n"},
                             {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    // The male's "1 -" gives one entry, 1, and the female's "1 0" gives two, so three entries are
    // stored.
    EXPECT_EQ((bytes{1, 1, 0}), r.at(1500).at(0)->haps[2]);

    // Here the placeholder stands in the female's second column, which is an error and not a
    // missing allele.
    reading_run female(run_args, {{"s.gen", "s1 rs1 1500 A G 0 0 1 0 1 0\n"},
                                  {"s.sample", sample},
                                  {"i.haps", "x y 1500 A G 1 - 1 -\n"},
                                  {"m.txt", map_text}});
    EXPECT_EQ(1, female.status);
    EXPECT_TRUE(e2e::contains(female.out, "\nERROR: Individual 2 (1-indexed) is marked as female but has "
                                          "a '-' allele, which is reserved for males.\n\n"));
}

// Each row is one fault in the initial haplotypes file, found after the genotypes were read
// without trouble.
TEST(InitialHaplotypes, DamagedFilesAreErrors) {
    struct row {
        // The tail is the text expected after the shared head.
        std::string name, file, tail;
    };
    // The checks differ in what they compare. Three codes cannot form pairs; four codes make 2
    // individuals against 3 in the genotypes; and 5 leading fields plus 5 codes make 10 fields
    // where the first line had 5 plus 6.
    const std::vector<row> rows{
        {"an odd number of codes", "x y 1500 A G 0 1 0\n",
         expected::error("ERROR: The Panel 2 initial haplotypes file [i.haps] does not contain a valid "
                         "number of columns. Please review docs/file-formats.md#haps-phased-haplotypes and try again.")},
        {"fewer individuals than the genotypes", "x y 1500 A G 0 1 0 1\n",
         expected::error("ERROR: The number of individuals in the Panel 2 initial haplotypes file (2) "
                         "does not match the number of individuals in the Panel 2 genotypes file (3).")},
        {"a row shorter than the first", "x y 1500 A G 0 1 0 1 0 1\nx y 1700 A G 0 1 0 1 0\n",
         expected::error("ERROR: Line 2 of the Panel 2 initial haplotypes file [i.haps] has 10 fields, "
                         "but its first line has 11.")},
        {"no such file", "",
         expected::error("ERROR: The -hap_init_g file you specified [i.haps] does not exist.")},
    };
    for (const row& c : rows) {
        // A new directory for each row matters for the last one, which needs i.haps to be absent
        // and not left over from the row before.
        e2e::TempDir dir;
        e2e::write_file(dir.file("s.gen"), study);
        e2e::write_file(dir.file("m.txt"), map_text);
        if (!c.file.empty()) e2e::write_file(dir.file("i.haps"), c.file);
        // The head is expected in full, so the error must come after the heading of this file,
        // with exit status 1.
        e2e::check(PROGRAM_PATH, expected::logged(c.name, args, 1, head + c.tail), dir);
    }
}
