// Hap-sample inputs: the first file of a panel builds its sites (Panel 2,
// Panel 1 in pairs, Panel 0 one character per haplotype, chromosome X males
// with their placeholder), the files of later iterations overwrite the
// alleles through the same column mapping, and a run replaying another
// run's study samples sees the same haplotypes at every iteration.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "reading_run.hpp"
#include "setup_fixture.hpp"

namespace {

using strings = std::vector<std::string>;
using files = std::vector<std::pair<std::string, std::string>>;
using alleles = std::vector<std::uint8_t>;

// Two rows are enough: the positions 1000 and 30000 enclose the interval 1000 to 2000 that the
// tests with this map analyse.
const std::string map_file = "position rate cM\n1000 1 0.5\n30000 1 0.6\n";

// The interval is 1000 to 2000 with a buffer of zero, so a line at 900 or 2500 lies outside the
// region and every position between the two ends counts. Options in extra come after the common
// ones, and "{dir}" stays in the text until the run's own directory is known.
strings study_args(const strings& extra) {
    strings args{"-hap_samp_in_g", "{dir}/in", "-m", "{dir}/m.txt", "-int", "1000", "2000", "-buffer", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

// Four lines go in and two sites come out. The test follows them from the printed counts to the
// stored table: labels, site type, frequency, haplotypes, and the genotype calls and probabilities
// derived from the haplotypes.
TEST(HapSampleInput, TheFirstStudyFileBuildsTheStudySites) {
    // Only the ".gz" name exists: it is read through gzip and reported.
    reading_run run(study_args({}), {{"m.txt", map_file},
                                     {"in_hapsamp1.gz", e2e::gzip_bytes("s0 rs900 900 A G 0110\n"  // before the region
                                                                        "s1 rs1 1200 A G 0111\n"
                                                                        "s2 rs2 1500 C T 1000\n"
                                                                        // beyond it: reading stops
                                                                        "s3 rs3 2500 A C 1111\n")}});
    const e2e::TempDir& dir = run.dir;
    // This check must stop the test, because the lookups by position below need a table that was
    // built to the end.
    ASSERT_FALSE(run.ended) << run.out;
    // The four haplotypes are the four characters of an allele string. The count of 2 SNPs covers
    // 1200 and 1500 only, as neither the line at 900 nor the one at 2500 is in the region.
    EXPECT_TRUE(e2e::contains(run.out, "\n-reading sampled haplotypes for Panel 2 from -hap_samp_in_g file\n"
                                       " --filename=[" + dir.file("in_hapsamp1.gz") + "]\n"
                                       " --detected 4 haplotypes\n"
                                       " --read 2 SNPs in the analysis interval+buffer region\n"));
    // Neighbouring characters form one individual, so 0111 is read as 01 and 11: two individuals,
    // four haplotypes.
    EXPECT_EQ(2, run.run.n_inds_panel2);
    EXPECT_EQ(4, run.run.n_haps_panel2);
    ASSERT_EQ(2u, run.run.snps.size());
    const snp& a = run.first_at(1200);
    EXPECT_EQ("s1", a.snp_id);
    EXPECT_EQ("rs1", a.rs_id);
    EXPECT_EQ("A", a.p2_a0);
    EXPECT_EQ("G", a.p2_a1);
    // The label "*" stands for a panel that lacks the site; here Panels 0 and 1 have no input at
    // all.
    EXPECT_EQ("*", a.p0_a0);
    EXPECT_EQ("*", a.p1_a0);
    // Type 3 is a site that only the study has; the site shared with the reference panels in a
    // later test is type 2.
    EXPECT_EQ(3, a.type);
    EXPECT_EQ(3, a.hap_type);
    // The frequency is that of allele 1: three of the four characters in 0111 are 1, which gives
    // 0.75.
    EXPECT_DOUBLE_EQ(0.75, a.p2_freq);
    EXPECT_EQ((alleles{0, 1, 1, 1}), a.haps[2]);
    // A call is the sum of an individual's pair: 0+1 is 1 and 1+1 is 2. Mind the indices: the
    // study is row 2 of haps but row 1 of gen_calls and gen_probs.
    EXPECT_EQ((alleles{1, 2}), a.gen_calls[1]);
    // Study-only output keeps the calls as certain probability triples.
    EXPECT_EQ((std::vector<float>{0, 1, 0, 0, 0, 1}), a.gen_probs[1]);
    const snp& b = run.first_at(1500);
    // The string 1000 has a single 1 among four characters, hence 0.25, and its pairs 10 and 00
    // give the calls 1 and 0.
    EXPECT_DOUBLE_EQ(0.25, b.p2_freq);
    EXPECT_EQ((alleles{1, 0, 0, 0}), b.haps[2]);
    EXPECT_EQ((alleles{1, 0}), b.gen_calls[1]);
}

// Each row damages one thing in otherwise valid input and expects the run to end with status 1 and
// the full message. The rows share no state, since each gets its own run and directory.
TEST(HapSampleInput, FirstFileErrors) {
    struct row {
        const char* name;
        std::string file;  // content of {dir}/in_hapsamp1 ("" = no file)
        // These options are appended to the common ones, for checks that need a sample file or
        // another panel.
        strings extra;
        // Further input files as pairs of name and content, written next to the map.
        files more;
        std::string message;  // "{dir}" stands for the directory
    };
    // Two header lines and ten individuals. The row that uses it has 24 characters, which make 12
    // individuals, so the two counts disagree.
    const std::string sample10 = [] {
        std::string s = "ID_1 ID_2 missing\n0 0 0\n";
        for (int i = 0; i < 10; ++i) s += "i" + std::to_string(i) + " i" + std::to_string(i) + " 0\n";
        return s;
    }();
    const std::vector<row> rows{
        {"no file of either name", "", {}, {},
         "ERROR: The -hap_samp_in_g file you specified [{dir}/in_hapsamp1.gz] does not exist."},
        {"an odd allele string of a diploid panel", "s1 rs1 1200 A G 0110110\n", {}, {},
         "ERROR: The Panel 2 hapsamp file [{dir}/in_hapsamp1] does not contain a valid number of columns. "
         "Please review docs/file-formats.md#veltrane2-hap-sample-files and try again."},
        {"12 individuals against a sample file of 10", "s1 rs1 1200 A G " + std::string(24, '0') + "\n",
         {"-sample_g", "{dir}/s.sample", "-allow_hap_samp_in_filters"}, {{"s.sample", sample10}},
         "ERROR: The number of individuals in the Panel 2 hapsamp file (12) does not match the number of "
         "individuals in the sample file (10)."},
        {"a shorter allele string", "s1 rs1 1200 A G 0110\ns2 rs2 1300 A G 01\n", {}, {},
         "ERROR: Line 2 of the Panel 2 hapsamp file [{dir}/in_hapsamp1] has an allele string of 2 characters, "
         "but its first line has 4."},
        {"a line without its allele string", "s1 rs1 1200 A G 0110\ns2 rs2 1300 A G\n", {}, {},
         "ERROR: Line 2 of the Panel 2 hapsamp file [{dir}/in_hapsamp1] has 5 fields; a hap-sample line holds "
         "two ids, a position, two alleles and the allele string."},
        {"positions out of order", "s1 rs1 1300 A G 0110\ns2 rs2 1200 A G 0110\n", {}, {},
         "ERROR: Line 2 of the Panel 2 hapsamp file [{dir}/in_hapsamp1] has position 1200, below the position "
         "1300 of the line before; the file must be sorted by position (positions that fall back may mean that "
         "the file holds more than one chromosome: convert one chromosome per file, as docs/vcf.md shows)."},
        {"allele labels that differ only in case", "s1 rs1 1200 A G 0110\ns2 rs2 1300 g G 0110\n", {}, {},
         "ERROR: Line 2 of the Panel 2 hapsamp file [{dir}/in_hapsamp1] has the allele labels [g] and [G], which "
         "differ only in case: labels are read in upper case, so they name one allele."},
        {"an allele '*'", "s1 rs1 1200 * G 0110\n", {}, {},
         "ERROR: Field 4 on line 1 of the Panel 2 hapsamp file [{dir}/in_hapsamp1] gives '*' as allele 0: "
         "veltrane2 keeps '*' for a panel that lacks a site, so it reads no allele of that name (in VCF, the "
         "allele of an overlapping deletion). Keep the biallelic SNPs only, as docs/vcf.md#what-the-recipes-keep "
         "shows."},
        {"Panel 0 against its sample file", "",
         {"-g", "{dir}/s.gen", "-hap_samp_in_h", "{dir}/h", "-sample_h", "{dir}/h.sample",
          "-allow_hap_samp_in_filters"},
         {{"s.gen", "s1 rs1 1200 A G 1 0 0\n"},
          {"h_hapsamp1", "r1 rs1 1200 A G 011\n"},
          {"h.sample", "ID_1 ID_2 missing\n0 0 0\nh1 h1 0\nh2 h2 0\n"}},
         "ERROR: The number of haplotypes in the Panel 0 hapsamp file (3) does not match the number of "
         "haplotypes in the sample file (2)."},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        files written{{"m.txt", map_file}};
        // With empty content nothing is written, so neither in_hapsamp1 nor in_hapsamp1.gz exists;
        // the message then names the ".gz" form.
        if (!c.file.empty()) written.emplace_back("in_hapsamp1", c.file);
        written.insert(written.end(), c.more.begin(), c.more.end());
        // The Panel 0 row takes its study from a -g file, so it must not get the -hap_samp_in_g
        // option that study_args adds. The name is turned into a std::string because comparing two
        // const char pointers would compare addresses, not text.
        strings args = c.name == std::string("Panel 0 against its sample file")
                           ? strings{"-m", "{dir}/m.txt", "-int", "1000", "2000", "-buffer", "0"}
                           : study_args({});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        reading_run r(args, written);
        EXPECT_TRUE(r.ended);
        // Status 1 separates an error from a run that ends early with status 0, as happens further
        // down when no site is left.
        EXPECT_EQ(1, r.status);
        // The newline in front and the blank line behind are part of the match, so a message with
        // extra text before or after it on its line fails.
        EXPECT_TRUE(e2e::contains(r.out, "\n" + e2e::substitute(c.message, {{"dir", r.dir.path()}}) + "\n\n"));
    }
}

// Three blocks with their own runs: haploid study individuals, sites dropped by the exclusion list
// or as duplicates, and a study from which every individual is excluded.
TEST(HapSampleInput, HaploidStudyExclusionsDuplicatesAndEmptySites) {
    // -haploid_g: seven characters are seven individuals.
    {
        // The same string of seven characters is refused as an odd count for a diploid study in
        // the test above; here the option makes each character an individual.
        reading_run r(study_args({"-haploid_g"}), {{"m.txt", map_file}, {"in_hapsamp1", "s1 rs1 1200 A G 0110110\n"}});
        ASSERT_FALSE(r.ended) << r.out;
        EXPECT_EQ(7, r.run.n_inds_panel2);
        EXPECT_EQ(7, r.run.n_haps_panel2);
        // A haploid individual's single allele 1 is stored as call 2, like a homozygote, so the
        // calls are 0 or 2 and never 1 here.
        EXPECT_EQ((alleles{0, 2, 2, 0, 2, 2, 0}), r.first_at(1200).gen_calls[1]);
    }
    // A position on the exclusion list; a second line at a position with a
    // reference panel present.
    {
        reading_run r(study_args({"-exclude_snps_g", "{dir}/x.txt", "-allow_hap_samp_in_filters", "-h", "{dir}/r.hap",
                                  "-l", "{dir}/r.legend"}),
                      {{"m.txt", map_file},
                       {"x.txt", "1500\n"},
                       {"r.hap", "0 1\n1 1\n"},
                       {"r.legend", "id position a0 a1\nrs1 1200 A G\nrs3 1700 A G\n"},
                       {"in_hapsamp1", "s1 rs1 1200 A G 0110\ns1b rs1b 1200 A G 1111\ns2 rs2 1500 C T 1000\n"
                                       "s3 rs3 1700 A G 0000\n"}});
        ASSERT_FALSE(r.ended) << r.out;
        // Four lines are read, at 1200 twice, 1500 and 1700. The list removes 1500 and the second
        // line at 1200 goes as a duplicate, which leaves 1200 and 1700. Only the first of these is
        // counted as being on the exclusion list.
        EXPECT_TRUE(e2e::contains(r.out, " --read 4 SNPs in the analysis interval+buffer region\n"
                                         " --excluded 2 SNPs, leaving 2 SNPs for analysis\n"
                                         "   --1 SNPs excluded due to presence on exclusion list\n"));
        EXPECT_TRUE(e2e::contains(r.warnings, "WARNING: Position 1200 occurs multiple times in Panel 2. The first "
                                              "instance of this SNP will be used for inference, while all subsequent "
                                              "instances will be ignored and omitted from output files.\n"));
        // One record remains at 1200 and it holds 0110 from the first line, not 1111 from the
        // second. A study without a reference panel keeps both lines instead, as a later test
        // shows.
        ASSERT_EQ(1u, r.at(1200).size());
        EXPECT_EQ((alleles{0, 1, 1, 0}), r.first_at(1200).haps[2]);
        EXPECT_TRUE(r.at(1500).empty());
    }
    // Every individual excluded: no site has data, unless -counts_per_iter
    // keeps them.
    for (const bool keep : {false, true}) {
        // Both individuals in the sample file are on the exclusion list, so the line at 1200 is
        // read but no allele of it is kept.
        strings extra{"-sample_g", "{dir}/s.sample", "-exclude_samples_g", "{dir}/xs.txt", "-allow_hap_samp_in_filters"};
        if (keep) extra.push_back("-counts_per_iter");
        reading_run r(study_args(extra), {{"m.txt", map_file},
                                          {"s.sample", "ID_1 ID_2 missing\n0 0 0\na a 0\nb b 0\n"},
                                          {"xs.txt", "a\nb\n"},
                                          {"in_hapsamp1", "s1 rs1 1200 A G 0110\n"}});
        if (!keep) {
            // Without the count option the site is dropped for lack of data, and the warning names
            // the option whose file it came from.
            EXPECT_TRUE(e2e::contains(r.out, "   --1 SNPs excluded for having no data\n"));
            EXPECT_TRUE(e2e::contains(r.warnings, "WARNING: SNP s1 at position 1200 is missing all of its Panel 2 "
                                                  "genotypes and will be treated as if it had not been included in "
                                                  "the -hap_samp_in_g file.\n"));
            // The only site is gone, so the run stops after reading, but with status 0: an empty
            // analysis is not treated as an input error.
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(0, r.status);  // no site left
        } else {
            ASSERT_FALSE(r.ended) << r.out;
            // A frequency of -1 marks a site without any allele to count. Code that reads p2_freq
            // on such a run must expect a value outside 0 to 1.
            EXPECT_DOUBLE_EQ(-1.0, r.first_at(1200).p2_freq);
            EXPECT_EQ(0, r.run.n_inds_panel2);
        }
    }
}

// The study comes from a -g file and both reference panels from hap-sample files. The test covers
// how the three panels share a site, how a panel adds one, and how a line with two equal labels is
// dropped.
TEST(HapSampleInput, ReferencePanelsFromHapSampleFiles) {
    // Panel 1 in pairs (two individuals), Panel 0 one character per
    // haplotype (an odd count is fine).
    reading_run r({"-g", "{dir}/s.gen", "-hap_samp_in_g_ref", "{dir}/p1", "-hap_samp_in_h", "{dir}/h", "-m",
                   "{dir}/m.txt", "-int", "1000", "2000", "-buffer", "0"},
                  {{"m.txt", map_file},
                   {"s.gen", "s1 rs1 1200 A G 1 0 0 0 1 0\ns2 rs2 1500 C T 1 0 0 1 0 0\n"},
                   {"p1_hapsamp1", "q1 rs1 1200 A G 0110\nq2 rs2 1300 G G 0110\n"},
                   {"h_hapsamp1", "r1 rs1 1200 A G 011\nr2 rs4 1300 C T 100\nr3 rs5 1400 A A 111\n"}});
    ASSERT_FALSE(r.ended) << r.out;
    EXPECT_TRUE(e2e::contains(r.out, "\n-reading sampled haplotypes for Panel 1 from -hap_samp_in_g_ref file\n"));
    // Panel 0 has one haplotype per character, so three characters are fine. Three lines are read
    // and the one at 1400, labelled A and A, is excluded, which leaves two.
    EXPECT_TRUE(e2e::contains(r.out, "\n-reading sampled haplotypes for Panel 0 from -hap_samp_in_h file\n --filename=[" +
                                         r.file("h_hapsamp1") + "]\n --detected 3 haplotypes\n"
                                         " --read 3 SNPs in the analysis interval+buffer region\n"
                                         " --excluded 1 SNPs, leaving 2 SNPs for analysis\n"));
    // Position 1300 occurs in both reference files. The Panel 1 line has G twice and is dropped,
    // so it cannot clash with the C and T of the Panel 0 line there.
    EXPECT_TRUE(e2e::contains(r.warnings, "WARNING: The SNP at position 1300 in the -hap_samp_in_g_ref file has only "
                                          "one unique allele (G); all reference SNPs must have two distinct alleles, "
                                          "so this SNP will be ignored.\n"));
    EXPECT_TRUE(e2e::contains(r.warnings, "WARNING: The SNP at position 1400 in the -hap_samp_in_h file has only one "
                                          "unique allele (A)"));
    // Panel 1 is read in pairs: the string 0110 holds two individuals and four haplotypes.
    EXPECT_EQ(2, r.run.n_inds_panel1);
    EXPECT_EQ(4, r.run.n_haps_panel1);
    EXPECT_EQ(3, r.run.n_haps_panel0);
    // The study site joined by both panels is typed in all three.
    const snp& s = r.first_at(1200);
    EXPECT_EQ(2, s.type);
    // The shared site keeps the id of the study line, not q1 or r1 from the reference files.
    EXPECT_EQ("s1", s.snp_id);
    EXPECT_EQ((alleles{0, 1, 1, 0}), s.haps[1]);
    // Two of the four Panel 1 characters in 0110 are 1.
    EXPECT_DOUBLE_EQ(0.5, s.p1_freq);
    EXPECT_EQ((alleles{0, 1, 1}), s.haps[0]);
    // The Panel 0 alleles are held twice, as the haplotype row and as the input haplotypes, and
    // the two agree after reading.
    EXPECT_EQ((alleles{0, 1, 1}), s.ref_input_haps);
    // Two of the three characters in 011 are 1. Two thirds has no exact binary form, hence the
    // tolerance.
    EXPECT_NEAR(2.0 / 3.0, s.p0_freq, 1e-12);
    // A Panel 0 site of its own.
    const snp& t = r.first_at(1300);
    // Type 0 means Panel 0 alone has the site, which also shows that the dropped Panel 1 line at
    // 1300 left nothing behind.
    EXPECT_EQ(0, t.type);
    EXPECT_EQ("r2", t.snp_id);
    EXPECT_EQ("C", t.p0_a0);
    EXPECT_EQ((alleles{1, 0, 0}), t.haps[0]);
    EXPECT_EQ(t.haps[0], t.ref_input_haps);
    // The excluded line at 1400 must not leave an empty record, because no other panel has that
    // position.
    EXPECT_TRUE(r.at(1400).empty());
}

// The column mapping found while the first file is read has to serve every later file. The test
// reads a first file with one excluded individual and one male, then a second file, and checks
// that the same characters are picked.
TEST(HapSampleInput, LaterIterationsUseTheColumnsOfTheFirstFile) {
    // Chromosome X: individuals F, M, F, the first one excluded; the male's
    // "-" and the excluded individual's characters are never read.
    const files inputs{{"m.txt", map_file},
                       {"s.sample", "ID_1 ID_2 missing sex\n0 0 0 D\na a 0 2\nb b 0 1\nc c 0 2\n"},
                       {"xs.txt", "a\n"},
                       {"in_hapsamp1", "s1 rs1 1200 A G 011-10\ns2 rs2 1500 C T 000-01\n"}};
    reading_run r(study_args({"-chrX", "-sample_g", "{dir}/s.sample", "-exclude_samples_g", "{dir}/xs.txt",
                              "-allow_hap_samp_in_filters"}),
                  inputs);
    ASSERT_FALSE(r.ended) << r.out;
    // Six characters less the male's placeholder are 5 haplotypes. Excluding the female a takes
    // away 2, which leaves 3.
    EXPECT_TRUE(e2e::contains(r.out, " --detected 5 haplotypes\n --excluded 2 haplotypes, leaving 3 for analysis\n"));
    EXPECT_EQ(2, r.run.n_inds_panel2);
    EXPECT_EQ(3, r.run.n_haps_panel2);
    // The string 011-10 splits into 01 for a, 1- for b and 10 for c. With a excluded, b gives 1
    // and c gives 1 and 0.
    EXPECT_EQ((alleles{1, 1, 0}), r.first_at(1200).haps[2]);
    // The male's single 1 is stored as call 2 and the female's 1 and 0 as call 1.
    EXPECT_EQ((alleles{2, 1}), r.first_at(1200).gen_calls[1]);

    // Iteration 1's file: the same columns; the site at 1500 is swapped in
    // this run, so its alleles are inverted; a position the table lacks is
    // passed over.
    r.run.snps.find(1500)->second.gpanel_flags[2] = true;
    // At 1200 the string 100-01 gives 0 for b, then 0 and 1 for c. At 1500 the string 111-10 gives
    // 1, 1, 0, which the swap turns into 0, 0, 1. The line at 1300 has no site in the table and
    // must not shift the reading of the next line.
    write_gzip_file(r.file("in_hapsamp2.gz"), "s1 rs1 1200 A G 100-01\ns9 rs9 1300 A G 111111\n"
                                              "s2 rs2 1500 C T 111-10\n");
    // The section heading for a later file is printed only in verbose mode.
    r.run.params.verbose = true;
    int status = 0;
    // The arguments are the iteration, counted from zero, and the panel. File names count from
    // one, so iteration 1 reads in_hapsamp2.
    const std::string out = setup_fixture::printed([&] { r.run.read_sampled_haps(1, 2); }, status);
    // A status of -1 means that the call returned normally instead of ending the run.
    EXPECT_EQ(-1, status);
    EXPECT_EQ("\n-reading sampled haplotypes for Panel 2 from -hap_samp_in_g file\n --filename=[" +
                  r.file("in_hapsamp2.gz") + "]\n",
              out);
    EXPECT_EQ((alleles{0, 0, 1}), r.first_at(1200).haps[2]);
    EXPECT_EQ((alleles{0, 0, 1}), r.first_at(1500).haps[2]);
}

// Sites sharing a position are filled in file order, and reading a later file is an update rather
// than a rebuild. The second half checks the errors of such a file against the same loaded run.
TEST(HapSampleInput, LaterIterationsInAStudyOnlyRun) {
    // Without a reference panel two lines at one position are two sites; a
    // later file fills them in turn. A site the file lacks keeps its alleles.
    reading_run r(study_args({}), {{"m.txt", map_file},
                                   {"in_hapsamp1", "s1 rs1 1200 A G 00\ns2 rs2 1200 C T 11\ns3 rs3 1600 A G 01\n"}});
    ASSERT_FALSE(r.ended) << r.out;
    // Both records must exist before they are addressed by index below.
    ASSERT_EQ(2u, r.at(1200).size());
    // Only the two lines at 1200 are given, so the site at 1600 is the one the file lacks. The
    // plain name without ".gz" is accepted here too.
    e2e::write_file(r.file("in_hapsamp4"), "s1 rs1 1200 A G 10\ns2 rs2 1200 C T 01\n");
    int status = 0;
    const std::string out = setup_fixture::printed([&] { r.run.read_sampled_haps(3, 2); }, status);
    EXPECT_EQ(-1, status);
    EXPECT_EQ("", out);  // nothing without -verbose
    // The first line goes to the first record and the second line to the second; swapping them
    // would give 01 and 10.
    EXPECT_EQ((alleles{1, 0}), r.at(1200)[0]->haps[2]);
    EXPECT_EQ((alleles{0, 1}), r.at(1200)[1]->haps[2]);
    // This is still the 01 of the first file, untouched by iteration 3.
    EXPECT_EQ((alleles{0, 1}), r.first_at(1600).haps[2]);

    struct row {
        const char* name;
        // The value is one below the iteration handed to the call: the loop passes iter + 1.
        int iter, panel;
        std::string file;  // written as in_hapsamp<iter + 1>
        std::string message;
    };
    const std::vector<row> rows{
        {"no file", 5, 2, "", "ERROR: The -hap_samp_in_g file you specified [{dir}/in_hapsamp7.gz] does not exist."},
        {"a shorter allele string", 6, 2, "s1 rs1 1200 A G 1\n",
         "ERROR: Line 1 of the hapsamp file [{dir}/in_hapsamp8] has an allele string of 1 characters, but the lines "
         "of the first -hap_samp_in_g file have 2."},
        {"a panel that does not exist", 1, 3, "", "ERROR: Invalid panel idx supplied to read_sampled_haps()."},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        // File names run one ahead of the iteration passed, so iter 6 is read as iteration 7 from
        // in_hapsamp8, the name in the expected message.
        if (!c.file.empty()) e2e::write_file(r.file("in_hapsamp" + std::to_string(c.iter + 2)), c.file);
        int failed = 0;
        // The rows use the run loaded above, whose strings have two characters; the row with a
        // single character is measured against that.
        const std::string text = setup_fixture::printed([&] { r.run.read_sampled_haps(c.iter + 1, c.panel); }, failed);
        EXPECT_EQ(1, failed);
        EXPECT_TRUE(e2e::contains(text, "\n" + e2e::substitute(c.message, {{"dir", r.dir.path()}}) + "\n\n"));
    }
}

// Two full runs of the program: the first writes its sampled study haplotypes, the second takes
// them as its study input and writes what it sampled itself. Both sets of files must agree
// iteration by iteration.
TEST(HapSampleInput, AReplayedRunSeesTheSameHaplotypesAtEveryIteration) {
    // The example's simulated study and reference panel over 150 kb; every
    // iteration stored, so that every iteration of the replay reads a file.
    // On chromosome X (every individual female here) the replayed haplotypes
    // are kept as read too, never phased again at random before the first
    // iteration.
    const std::string data = std::string(SOURCE_DIR) + "/example/data/";
    for (const bool chrx : {false, true}) {
        SCOPED_TRACE(chrx ? "chromosome X" : "autosome");
        // A fresh directory for each pass keeps the chromosome X files apart from those of the
        // autosome.
        e2e::TempDir dir;
        // The reference panel, map, region and iteration counts are shared by both runs, so they
        // differ only in the source of the study, the seed and the output names.
        strings common{"-h", data + "sim_ref.hap.gz", "-l", data + "sim_ref.legend", "-m", data + "sim.map",
                       "-int", "1000000", "1150000", "-buffer", "20", "-iter", "5", "-burnin", "0", "-k", "12",
                       "-k_hap", "12"};
        if (chrx) {
            // Code 2 marks a female, so all 60 individuals have two haplotypes and no placeholder
            // appears.
            std::string sample = "ID_1 ID_2 missing sex\n0 0 0 D\n";
            for (int i = 1; i <= 60; ++i) sample += "ind" + std::to_string(i) + " ind" + std::to_string(i) + " 0 2\n";
            e2e::write_file(dir.file("s.sample"), sample);
            common.insert(common.end(), {"-chrX", "-sample_g", dir.file("s.sample"), "-allow_hap_samp_in_filters"});
        }
        // The seeds 11 and 12 differ on purpose: equal output then comes from reading the stored
        // haplotypes and not from repeating the same random draws.
        strings first{PROGRAM_PATH, "-g", data + "sim_study.gen", "-o", dir.file("a"), "-seed", "11",
                      "-hap_samp_out_g", dir.file("first")};
        strings replay{PROGRAM_PATH, "-hap_samp_in_g", dir.file("first"), "-o", dir.file("b"), "-seed", "12",
                       "-hap_samp_out_g", dir.file("again")};
        first.insert(first.end(), common.begin(), common.end());
        replay.insert(replay.end(), common.begin(), common.end());
        const e2e::Result one = e2e::run(first);
        // The replay reads the files of the first run, so there is no point in going on if that
        // run failed.
        ASSERT_EQ(0, one.status) << one.out;
        const e2e::Result two = e2e::run(replay);
        ASSERT_EQ(0, two.status) << two.out;
        std::set<std::string> distinct;
        for (int k = 1; k <= 5; ++k) {
            SCOPED_TRACE(k);
            const std::string sampled = e2e::read_file(dir.file("first_hapsamp" + std::to_string(k) + ".gz"));
            // More than ten lines are required so that two empty or nearly empty files cannot pass
            // as equal.
            EXPECT_GT(std::count(sampled.begin(), sampled.end(), '\n'), 10);
            EXPECT_TRUE(
                e2e::same_text(sampled, e2e::read_file(dir.file("again_hapsamp" + std::to_string(k) + ".gz"))));
            // The set keeps one copy of each different text. If every iteration had the same
            // haplotypes, a replay stuck on the first file would pass the comparison above; more
            // than one entry rules that out.
            distinct.insert(sampled);
        }
        // The study haplotypes changed between iterations: the replay followed them.
        EXPECT_GT(distinct.size(), 1u);
    }
}
