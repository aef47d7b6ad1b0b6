// SAMPLE files and identifier lists: messages, exclusions, sexes on
// chromosome X and the filtered sample file.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

// Puts the common options first and the test's own after them. The interval 1000 to 2000 takes in
// the one site at 1500 that gen_line writes, and "-o r" is the prefix that makes the filtered
// sample file come out as r_samples. Changing either one means changing the expected texts too.
strings study(strings extra) {
    strings args{"-g", "s.gen", "-m", "m.txt", "-int", "1000", "2000", "-o", "r", "-seed", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Expected text for reading the map file. Each program run checked in this file prints it first,
// even those that fail later, so the tables hold only what follows it.
const std::string map_lines = expected::map_lines(1);

// Gives even-numbered individuals the triple "1 0 0" and odd ones "0 1 0". With 2 individuals the
// line is "snp1 rs1 1500 A G 1 0 0 0 1 0". The number of triples is what the program reports as
// detected individuals, so it must agree with the count in the expected text.
std::string gen_line(int individuals) {
    std::string line = "snp1 rs1 1500 A G";
    for (int i = 0; i < individuals; ++i) line += i % 2 ? " 0 1 0" : " 1 0 0";
    return line + "\n";
}

}  // namespace

// Runs the program once per table row and compares its output, exit status and, where the row asks
// for it, the filtered sample file. The failing rows also fix how far a run gets: their text ends
// with the error, so a check that moves to an earlier or later stage changes the expected output.
TEST(SampleFiles, ExclusionFilteredFileAndErrors) {
    // Spacing and an extra column stay as they are in the filtered file.
    const std::string four = "ID_1 ID_2 missing\n0 0 0\na1 a1 0\nb1\tb2  0\nc1 c1 0.5\nd1 d1 0\n";
    // Heading printed before the sample file is opened, so it comes ahead of the error even in the
    // row where s.sample does not exist.
    const std::string samples_section =
        expected::section("-reading sample list for Panel 2 from -sample_g file", "s.sample");
    const std::string exclusion_section =
        expected::section("-reading sample exclusion list for Panel 2 from -exclude_samples_g file",
                          "ex.txt");
    // An empty sample leaves s.sample unwritten, which is how the missing-file row is set up.
    // Three outcomes share the filtered string: exact content, "none" for a file that must not
    // exist, and empty for no check.
    struct row {
        std::string name;
        strings extra;
        std::string sample;  // content of s.sample; none when empty
        int individuals;     // in s.gen
        int status;
        std::string tail;  // after the map lines
        std::string filtered;  // expected r_samples; not checked when empty, "none": not written
    };
    // In the first row ex.txt holds "b2", which is the ID_2 of the entry "b1 b2", so a match on
    // the second identifier is enough to exclude it: 4 read, 3 stored, 3 of 4 individuals left. In
    // the second row 4 entries meet 3 individuals. That mismatch shows only once the genotypes are
    // read, so the lines about the stored and filtered samples come before the error.
    const std::vector<row> rows{
        {"one excluded ID of four", {"-exclude_samples_g", "ex.txt", "-sample_g", "s.sample"}, four,
         4, 0,
         exclusion_section + " --read 1 sample IDs\n" + samples_section +
             " --read 4 sample IDs\n --stored 3/4 sample IDs\n --wrote filtered sample file "
             "[r_samples]\n" +
             expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
             " --detected 4 individuals\n --excluded 1 individuals, leaving 3 for analysis\n"
             " --read 1 SNPs in the analysis interval+buffer region\n" +
             expected::no_sites_removed,
         "ID_1 ID_2 missing\n0 0 0\na1 a1 0\nc1 c1 0.5\nd1 d1 0\n"},
        {"more samples than individuals", {"-sample_g", "s.sample"}, four, 3, 1,
         samples_section + " --read 4 sample IDs\n --stored 4/4 sample IDs\n --wrote filtered "
                           "sample file [r_samples]\n" +
             expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
             expected::error("ERROR: The number of individuals in the Panel 2 genotypes file (3) "
                             "does not match the number of individuals in the sample file (4)."),
         ""},
        {"header names in the wrong order", {"-sample_g", "s.sample"},
         "ID_2 ID_1 missing\n0 0 0\na a 0\n", 1, 1,
         samples_section + expected::error("ERROR: The sample file [s.sample] does not contain the "
                                           "correct header format. Please consult docs/file-formats.md#sample and "
                                           "try again."),
         "none"},
        {"chrX without a sex column", {"-sample_g", "s.sample", "-chrX"}, four, 4, 1,
         samples_section +
             expected::error("ERROR: There is no column named 'sex' in the sample file [s.sample]."),
         ""},
        {"chrX with a sex column of the wrong type", {"-sample_g", "s.sample", "-chrX"},
         "ID_1 ID_2 sex\n0 0 C\na a 1\n", 1, 1,
         samples_section + expected::error("ERROR: The sample file column named 'sex' must have "
                                           "variable type 'D', for 'discrete covariate'. (line 2 of the "
                                           "sample file [s.sample])"),
         ""},
        {"chrX with a sex of 0", {"-sample_g", "s.sample", "-chrX"}, "ID_1 ID_2 sex\n0 0 D\na a 0\n",
         1, 1,
         samples_section + expected::error("ERROR: All sex indicators must be either '1' (male) or '2' (female): "
                                           "line 3 of the sample file [s.sample] gives '0'."),
         ""},
        {"an entry without its ID_2", {"-sample_g", "s.sample"}, "ID_1 ID_2\n0 0\na a\nb\n", 2, 1,
         samples_section + expected::error("ERROR: Line 4 of the sample file [s.sample] has only one "
                                           "field; every entry needs an ID_1 and an ID_2."),
         ""},
        {"no such sample file", {"-sample_g", "s.sample"}, "", 1, 1,
         samples_section +
             expected::error("ERROR: The -sample_g file you specified [s.sample] does not exist."),
         ""},
        {"no such exclusion list", {"-exclude_samples_g", "none.txt"}, "", 1, 1,
         expected::section("-reading sample exclusion list for Panel 2 from -exclude_samples_g file",
                           "none.txt") +
             expected::error("ERROR: The -exclude_samples_g file you specified [none.txt] does not exist."),
         ""},
    };
    for (const row& r : rows) {
        // A new directory for each row keeps an r_samples file written by one run from being seen
        // by the next, which would upset the check that the file is absent.
        e2e::TempDir dir;
        e2e::write_file(dir.file("m.txt"), "position rate cM\n1500 1 0.5\n9000000 1 5.5\n");
        e2e::write_file(dir.file("s.gen"), gen_line(r.individuals));
        // Written for every row, though only the first names it on its command line. The row about
        // a missing list asks for none.txt instead, which is never created.
        e2e::write_file(dir.file("ex.txt"), "b2\n");
        if (!r.sample.empty()) e2e::write_file(dir.file("s.sample"), r.sample);
        // Every run that reads its site goes on through set-up.
        e2e::Case c = r.status == 0 ? expected::logged_setup(r.name, study(r.extra), 0, map_lines + r.tail,
                                                             expected::study_only_setup(1))
                                    : expected::logged(r.name, study(r.extra), r.status, map_lines + r.tail);
        // This test has to come before the one for non-empty text, or the word "none" would be
        // taken as the expected content of the file.
        if (r.filtered == "none")
            c.absent_files.push_back("{dir}/r_samples");
        else if (!r.filtered.empty())
            c.files.emplace_back("{dir}/r_samples", r.filtered);
        e2e::check(PROGRAM_PATH, c, dir);
    }
}

// Reads the input inside the test process, so the counts and index tables of the run object can be
// checked directly as well as the printed text.
TEST(SampleFiles, SexesOnChromosomeX) {
    reading_run r({"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000", "-chrX",
                   "-sample_g", "{dir}/s.sample"},
                  {{"s.gen", "snp1 rs1 1500 A G 1 0 0 0 1 0 0 0 1\n"},
                   {"m.txt", "position rate cM\n1500 1 0.5\n9000000 1 5.5\n"},
                   {"s.sample", "ID_1 ID_2 missing sex\n0 0 0 D\nm1 m1 0 1\nf1 f1 0 2\nm2 m2 0 1\n"}});
    // Stops the test here if reading ended early, because the checks below use tables that are
    // filled only by a completed read.
    ASSERT_FALSE(r.ended) << r.out;
    EXPECT_TRUE(e2e::contains(r.out, " --read 3 sample IDs (1 females, 2 males)\n"));
    // The codes stay in file order, 1 for male and 2 for female. Study data sits at index 1 of sex
    // and hap_index, but at index 0 of sample_ids_g below.
    EXPECT_EQ((std::vector<int>{1, 2, 1}), r.run.sex[1]);
    // Each entry is the position of that individual's first haplotype. m1 takes 0, f1 takes 1 and
    // 2, and m2 starts at 3, which gives the total of 4 haplotypes checked below.
    EXPECT_EQ((std::vector<int>{0, 1, 3}), r.run.hap_index[1]);
    EXPECT_EQ(3, r.run.n_inds_panel2);
    EXPECT_EQ(4, r.run.n_haps_panel2);  // two males with one haplotype each
    EXPECT_EQ((std::vector<std::string>{"m1", "f1", "m2"}), r.run.sample_ids_g[0]);

    // A reference panel's sample file is not read for sexes.
    reading_run h({"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000", "-chrX",
                   "-sample_g", "{dir}/s.sample", "-h", "{dir}/r.hap", "-l", "{dir}/r.legend",
                   "-sample_h", "{dir}/h.sample"},
                  {{"s.gen", "snp1 rs1 1500 A G 1 0 0\n"},
                   {"m.txt", "position rate cM\n1500 1 0.5\n9000000 1 5.5\n"},
                   {"s.sample", "ID_1 ID_2 sex\n0 0 D\nf f 2\n"},
                   {"h.sample", "ID_1 ID_2\n0 0\nr1 r1_1\nr1 r1_2\n"},
                   {"r.hap", "0 1\n"},
                   {"r.legend", "id position a0 a1\nrs1 1500 A G\n"}});
    // h.sample has no sex column, and the same lack in a -sample_g file ends a -chrX run with an
    // error. Its two entries share the ID_1 "r1" and differ in ID_2, and both are stored.
    EXPECT_FALSE(h.ended) << h.out;
    EXPECT_TRUE(e2e::contains(h.out, " --read 2 sample IDs\n --stored 2/2 sample IDs\n"));
}

// Combines both lists. The inclusion list names a and c, the exclusion list names c, and b is on
// neither. Only a is left, so an entry must be included and also not excluded.
TEST(SampleFiles, InclusionListKeepsOnlyTheEntriesItNames) {
    reading_run r({"-g", "{dir}/s.gen", "-m", "{dir}/m.txt", "-int", "1000", "2000",
                   "-include_samples_g", "{dir}/in.txt", "-exclude_samples_g", "{dir}/ex.txt",
                   "-sample_g", "{dir}/s.sample"},
                  {{"s.gen", "snp1 rs1 1500 A G 1 0 0 0 1 0 0 0 1\n"},
                   {"m.txt", "position rate cM\n1500 1 0.5\n9000000 1 5.5\n"},
                   {"in.txt", "a\nc\n"},
                   {"ex.txt", "c\n"},
                   {"s.sample", "ID_1 ID_2\n0 0\na a\nb b\nc c\n"}});
    ASSERT_FALSE(r.ended) << r.out;
    EXPECT_TRUE(e2e::contains(r.out, "-reading sample inclusion list for Panel 2 from "
                                     "-include_samples_g file\n"));
    EXPECT_TRUE(e2e::contains(r.out, " --stored 1/3 sample IDs\n"));
    EXPECT_EQ(1, r.run.n_inds_panel2);
    // The two header lines are kept whatever the lists say, and only the entries below them are
    // filtered.
    EXPECT_EQ("ID_1 ID_2\n0 0\na a\n", e2e::read_file(r.file("r_samples")));
}

// Checks how many identifiers a list yields. None of the lists names rs1, the only site in s.gen,
// so the rest of the output is the same for each exclusion list.
TEST(IdentifierLists, DistinctFirstFieldsPlainOrGzip) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("m.txt"), "position rate cM\n1500 1 0.5\n9000000 1 5.5\n");
    e2e::write_file(dir.file("s.gen"), gen_line(2));
    // Only the first field of a line counts, blank lines are skipped and repeats are counted once.
    // These five lines therefore give 2 identifiers, rs7 and rs8.
    e2e::write_file(dir.file("snps.txt"), "rs7\nrs7 more words\n\nrs7\nrs8\n");
    write_gzip_file(dir.file("snps.txt.gz"), "rs7\nrs9\n");
    // An empty list is valid input: the run reports 0 identifiers and goes on with status 0.
    e2e::write_file(dir.file("empty.txt"), "");
    const std::string list_section =
        "-reading SNP exclusion list for Panel 2 from -exclude_snps_g file";
    const std::string rest = expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
                             " --detected 2 individuals\n --read 1 SNPs in the analysis "
                             "interval+buffer region\n" +
                             expected::no_sites_removed;
    // The count is kept as text because it is spliced straight into the expected output.
    for (const auto& [file, count] : std::vector<std::pair<std::string, std::string>>{
             {"snps.txt", "2"}, {"snps.txt.gz", "2"}, {"empty.txt", "0"}}) {
        e2e::check(PROGRAM_PATH,
                   expected::logged_setup(file, study({"-exclude_snps_g", file}), 0,
                                          map_lines + expected::section(list_section, file) +
                                              " --read " + count + " SNP IDs\n" + rest,
                                          expected::study_only_setup(1)),
                   dir);
    }
    // Unlike the exclusion list for Panel 2, the inclusion list is read after the genotypes, and
    // it is announced under Panel -1. The study site rs1 is not on it, yet no removal is reported.
    e2e::check(PROGRAM_PATH,
               expected::logged_setup("inclusion list", study({"-include_snps", "snps.txt"}), 0,
                                map_lines +
                                    expected::section("-reading Panel 2 genotypes from -g file",
                                                      "s.gen") +
                                    " --detected 2 individuals\n --read 1 SNPs in the analysis "
                                    "interval+buffer region\n" +
                                    expected::section("-reading SNP inclusion list for Panel -1 "
                                                      "from -include_snps file",
                                                      "snps.txt") +
                                    " --read 2 SNP IDs\n" + expected::no_sites_removed +
                                    "\n-applying SNP inclusion list\n",
                                expected::study_only_setup(1)),
               dir);
    // Neither r.hap nor r.legend is created in this directory. The expected error names only the
    // list, so the exclusion list for Panel 0 has to be opened before a missing reference file can
    // end the run.
    e2e::check(PROGRAM_PATH,
               expected::logged("missing list", study({"-exclude_snps_h", "none.txt", "-h", "r.hap",
                                                       "-l", "r.legend"}),
                                1,
                                map_lines +
                                    expected::section("-reading Panel 2 genotypes from -g file",
                                                      "s.gen") +
                                    " --detected 2 individuals\n --read 1 SNPs in the analysis "
                                    "interval+buffer region\n" +
                                    expected::section("-reading SNP exclusion list for Panel 0 "
                                                      "from -exclude_snps_h file",
                                                      "none.txt") +
                                    expected::error("ERROR: The -exclude_snps_h file you specified "
                                                    "[none.txt] does not exist.")),
               dir);
}
