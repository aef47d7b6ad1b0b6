// The reading sequence as a whole: the order of its sections, a region
// without sites, the inclusion list on reference-only sites, and the
// copying-state counts it leaves for the engine.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "reading_run.hpp"

namespace {

using strings = std::vector<std::string>;

using expected::map_lines;
using expected::map_text;

}  // namespace

// The whole log is compared as one text, so the order of the pieces joined below is itself the
// check: map, Panel 2, Panel 1, Panel 0, then the site inclusion list. For Panels 2 and 1 the
// exclusion and sample lists come before the genotypes, because they decide which sites and
// individuals are kept from them.
TEST(ReadingSequence, SectionsRunInTheirOrder) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("m.txt"), map_text);
    // Three values for each of the two individuals of s.sample. The only site is rs1, which ex.txt
    // names, so Panel 2 ends with 0 sites.
    e2e::write_file(dir.file("s.gen"), "s1 rs1 1500 A G 1 0 0 0 1 0\n");
    e2e::write_file(dir.file("r.gen"),
                    "r1 rs1 1500 A G 0 1 0\nr2 rr2 1600 A G 0 1 0\nr3 rr3 1700 A G 0 1 0\n");
    e2e::write_file(dir.file("s.sample"), "ID_1 ID_2\n0 0\na a\nb b\n");
    e2e::write_file(dir.file("r.sample"), "ID_1 ID_2\n0 0\nx x\n");
    e2e::write_file(dir.file("ex.txt"), "rs1\n");
    // Both side files serve as site list and as sample list. As a sample list, in.txt keeps a and
    // drops b, hence "stored 1/2"; as a site list it keeps rr2. The rs1 of ex.txt matches no
    // sample, so the sample exclusion lists remove nobody.
    e2e::write_file(dir.file("in.txt"), "a\nrr2\n");
    // Given in an order unlike the reading order.
    const strings args{"-include_snps", "in.txt", "-exclude_samples_h", "ex.txt", "-sample_g_ref",
                       "r.sample", "-g_ref", "r.gen", "-exclude_snps_h", "ex.txt", "-sample_g",
                       "s.sample", "-include_samples_g", "in.txt", "-exclude_snps_g_ref", "ex.txt",
                       "-exclude_samples_g", "ex.txt", "-exclude_snps_g", "ex.txt", "-g", "s.gen",
                       "-m", "m.txt", "-int", "1000", "20000", "-buffer", "0", "-o", "r", "-seed",
                       "5", "-include_samples_h", "in.txt", "-exclude_samples_g_ref", "ex.txt"};
    // The count follows from the file: ex.txt holds one entry and in.txt two. The caller appends
    // "SNP IDs" or "sample IDs", as the same file is read as either kind.
    auto list = [](const std::string& title, const std::string& file) {
        return expected::section(title, file) + " --read " + (file == "ex.txt" ? "1 " : "2 ");
    };
    // Of the three Panel 1 sites, rs1 falls to the exclusion list, which leaves rr2 and rr3. The
    // inclusion list then removes rr3, the one site counted as removed at the end, and the set-up
    // summary is left with a single site of type 1.
    const std::string out =
        map_lines(1) +
        list("-reading SNP exclusion list for Panel 2 from -exclude_snps_g file", "ex.txt") +
        "SNP IDs\n" +
        list("-reading sample exclusion list for Panel 2 from -exclude_samples_g file", "ex.txt") +
        "sample IDs\n" +
        list("-reading sample inclusion list for Panel 2 from -include_samples_g file", "in.txt") +
        "sample IDs\n" +
        expected::section("-reading sample list for Panel 2 from -sample_g file", "s.sample") +
        " --read 2 sample IDs\n --stored 1/2 sample IDs\n --wrote filtered sample file "
        "[r_samples]\n" +
        expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
        " --detected 2 individuals\n --excluded 1 individuals, leaving 1 for analysis\n"
        " --read 1 SNPs in the analysis interval+buffer region\n"
        " --excluded 1 SNPs, leaving 0 SNPs for analysis\n"
        "   --1 SNPs excluded due to presence on exclusion list\n" +
        list("-reading SNP exclusion list for Panel 1 from -exclude_snps_g_ref file", "ex.txt") +
        "SNP IDs\n" +
        list("-reading sample exclusion list for Panel 1 from -exclude_samples_g_ref file",
             "ex.txt") +
        "sample IDs\n" +
        expected::section("-reading sample list for Panel 1 from -sample_g_ref file", "r.sample") +
        " --read 1 sample IDs\n --stored 1/1 sample IDs\n" +
        expected::section("-reading Panel 1 genotypes from -g_ref file", "r.gen") +
        " --detected 1 individuals\n --read 3 SNPs in the analysis interval+buffer region\n"
        " --excluded 1 SNPs, leaving 2 SNPs for analysis\n"
        "   --1 SNPs excluded due to presence on exclusion list\n" +
        list("-reading SNP exclusion list for Panel 0 from -exclude_snps_h file", "ex.txt") +
        "SNP IDs\n" +
        list("-reading sample exclusion list for Panel 0 from -exclude_samples_h file", "ex.txt") +
        "sample IDs\n" +
        list("-reading sample inclusion list for Panel 0 from -include_samples_h file", "in.txt") +
        "sample IDs\n" +
        list("-reading SNP inclusion list for Panel -1 from -include_snps file", "in.txt") +
        "SNP IDs\n" + expected::no_sites_removed +
        "\n-applying SNP inclusion list\n --removed 1 reference-panel-only SNPs (type 0 or type 1) "
        "that were not on the inclusion list\n";
    // Set-up: the study site was excluded, so the run has no scaffold site.
    const expected::setup_text setup =
        expected::data_summary(expected::reference_setup_lines(0, "1", 0, 0, 1), {}, {},
                               {0, 1, 0, 0}, {0, 1, 0, 0}, 0) +
        expected::no_informative_sites;
    // Reading itself succeeds; the expected exit status is 1 because the set-up finds no
    // informative site afterwards.
    e2e::check(PROGRAM_PATH, expected::logged_setup("every side file", args, 1, out, setup), dir);
}

// The list names one site by its second identifier (rr2) and one by its first (r3), and both must
// be kept. Of the others, 1500 is also a study site and stays although it is not listed, while
// 1800 is reference-only and goes.
TEST(ReadingSequence, InclusionListOnReferenceOnlySites) {
    reading_run r({"-g", "{dir}/s.gen", "-g_ref", "{dir}/r.gen", "-include_snps", "{dir}/in.txt",
                   "-m", "{dir}/m.txt", "-int", "1000", "20000", "-buffer", "0"},
                  {{"s.gen", "s1 rs1 1500 A G 1 0 0\n"},
                   {"r.gen", "r1 rr1 1500 A G 0 1 0\nr2 rr2 1600 A G 0 1 0\n"
                             "r3 rr3 1700 A G 0 1 0\nr4 rr4 1800 A G 0 1 0\n"},
                   {"in.txt", "rr2\nr3\n"},
                   {"m.txt", map_text}});
    ASSERT_FALSE(r.ended) << r.out;
    std::vector<long> left;
    for (const auto& site : r.run.snps) left.push_back(site.first);
    EXPECT_EQ((std::vector<long>{1500, 1600, 1700}), left);  // the scaffold site is not a list site
    EXPECT_TRUE(e2e::contains(r.out, "\n-applying SNP inclusion list\n --removed 1 "
                                     "reference-panel-only SNPs (type 0 or type 1) that were not on "
                                     "the inclusion list\n"));
    // A list that names sites gives no warning, not even for the site it removed.
    EXPECT_EQ("", e2e::read_file(r.dir.file("r_warnings")));

    // An empty list restricts nothing, and says so.
    reading_run empty({"-g", "{dir}/s.gen", "-g_ref", "{dir}/r.gen", "-include_snps", "{dir}/in.txt", "-m",
                       "{dir}/m.txt", "-int", "1000", "20000", "-buffer", "0"},
                      {{"s.gen", "s1 rs1 1500 A G 1 0 0\n"},
                       {"r.gen", "r1 rr1 1500 A G 0 1 0\nr2 rr2 1600 A G 0 1 0\n"},
                       {"in.txt", "\n"},
                       {"m.txt", map_text}});
    ASSERT_FALSE(empty.ended) << empty.out;
    EXPECT_EQ(2u, empty.run.snps.size());
    // The blank line of in.txt is no entry. Had it been applied as a list of nothing, the
    // reference-only site at 1600 would be gone; instead both sites stay and the section is not
    // printed at all.
    EXPECT_FALSE(e2e::contains(empty.out, "-applying SNP inclusion list"));
    EXPECT_EQ("WARNING: The SNP inclusion list [" + empty.dir.file("in.txt") +
                  "] (-include_snps) lists no site; every site is kept.\n",
              e2e::read_file(empty.dir.file("r_warnings")));
    EXPECT_EQ(1, empty.run.n_warnings);
}

// An empty region is an ordinary end, not an error: the message goes to the log and the exit
// status is 0.
TEST(ReadingSequence, RegionWithoutSitesEndsTheRunWithStatusZero) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("m.txt"), map_text);
    // One site lies below the region (500 < 1000) and one above it (25000 > 20000), and the buffer
    // is 0, so neither is read. The individual is still detected, since that count comes from the
    // columns and not from the sites kept.
    e2e::write_file(dir.file("s.gen"), "s1 rs1 500 A G 1 0 0\ns2 rs2 25000 A G 1 0 0\n");
    const strings args{"-g", "s.gen", "-m", "m.txt", "-int", "1000", "20000", "-buffer", "0",
                       "-o", "r", "-seed", "5"};
    const std::string tail =
        map_lines(1) + expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
        " --detected 1 individuals\n --read 0 SNPs in the analysis interval+buffer region\n"
        "\nThere are no SNPs in the imputation interval, so there is nothing for VELTRANE2 to "
        "analyze; the program will quit now.\n\n";
    e2e::Case c = expected::logged("no sites", args, 0, tail);
    c.stdout_exact = expected::banner("5", args) + tail;  // no closing line
    e2e::check(PROGRAM_PATH, c, dir);
}

// Each known-haplotype sample gets the index of its match in the study list, or -1. The pair (c,
// z) matches on its first identifier and (x, C) on its second, both at index 2, so two entries may
// share a sample. The pair (b, D) gives 1, the earliest b, although index 3 agrees on both
// identifiers. The pair (y, Y) matches nothing.
TEST(ReadingSequence, KnownHaplotypeSamplesMatchedByEitherIdentifier) {
    data run;
    run.sample_ids_g = {{"a", "b", "c", "b"}, {"A", "B", "C", "D"}};
    run.sample_ids_known_haps_g = {{"c", "x", "b", "y"}, {"z", "C", "D", "Y"}};
    run.build_known_haps_sample_index();
    EXPECT_EQ((std::vector<int>{2, 2, 1, -1}), run.reading.known_haps_sample_index);
}

// In each block the counts follow from the panel sizes and the -k_hap and -k values. A count is
// the smaller of what was asked for and what the pool offers, less the haplotypes being updated
// themselves: one in the first table, two in the second.
TEST(CopyingStates, CountsPerKindOfUpdate) {
    {
        data run;
        run.n_haps_panel0 = 10;
        run.n_haps_panel2 = 6;
        run.params.k_hap = {0};  // 0 means every haplotype
        run.size_copying_states();
        const auto& hap = run.n_states[0];
        // The pool is 10 + 6 = 16 haplotypes, less the one being updated. The next count uses
        // Panel 0 alone, 10 - 1 = 9; the one after it takes nothing off, because the updated
        // haplotype is not in Panel 0.
        EXPECT_EQ(15, hap[2][2]);
        EXPECT_EQ(9, hap[0][0]);
        EXPECT_EQ(10, hap[2][0]);
        EXPECT_EQ(0, hap[1][2]);  // no second "-k_hap" value
        EXPECT_EQ(-1, hap[1][1]);  // not a kind this step sizes
        EXPECT_EQ(14, run.n_states[1][2][2]);  // min(80, 16 - 2)
        // Only the 10 haplotypes of Panel 0 count here, less 2; this is below the limit of 80.
        EXPECT_EQ(8, run.n_states[1][1][1]);
        EXPECT_EQ(15, run.max_hap_states);
        EXPECT_EQ(14, run.max_dip_states);
        // The work arrays are sized for the larger of the two maxima, 15 against 14, so either
        // kind of update fits.
        EXPECT_EQ(15u, run.state_draws.size());
        ASSERT_EQ(2u, run.cond_states.size());
        EXPECT_EQ(std::vector<int>(15, 0), run.cond_states[1]);
        EXPECT_EQ(15, run.n_states_family[0][2][2]);
        EXPECT_EQ(14, run.n_states_family[1][2][2]);
        EXPECT_EQ(-1, run.n_states_family[0][1][1]);
    }
    {
        data run;
        run.n_haps_panel0 = 100;
        run.n_haps_panel2 = 40;
        run.params.k_hap = {500, 20};
        run.params.k = 30;
        run.params.random_cond = true;
        run.size_copying_states();
        const auto& hap = run.n_states[0];
        // The request for 500 exceeds the pool of 100 + 40 - 1 = 139 and is cut to it, whereas the
        // second value, 20, fits and is used as given.
        EXPECT_EQ(139, hap[2][2]);
        EXPECT_EQ(20, hap[0][2]);
        EXPECT_EQ(20, hap[1][2]);
        EXPECT_EQ(0, hap[0][1]);
        EXPECT_EQ(99, hap[0][0]);
        // Here -k is the smaller side: 30 against 140 - 2 = 138, and against 100 - 2 = 98 on the
        // next line.
        EXPECT_EQ(30, run.n_states[1][2][2]);
        EXPECT_EQ(30, run.n_states[1][1][1]);
        EXPECT_EQ(-1, run.n_states_family[0][2][2]);  // untouched under -random_cond
        EXPECT_EQ(139u, run.state_draws.size());
        // Values whose sum passes the int range are capped at the pools.
        run.params.k_hap = {2147483647, 1};
        // The two values add up to one more than a 32-bit int can hold; a sum gone negative would
        // win against the pool size. The name hap is a reference, so the checks below see the
        // counts of this second call.
        run.size_copying_states();
        EXPECT_EQ(139, hap[2][2]);
        EXPECT_EQ(100, hap[2][1]);
    }
    {
        // Tiny panels never give negative counts.
        data run;
        // Panel 0 stays empty, so the plain differences would be 1 - 1 = 0, 0 - 1 = -1, 1 - 2 = -1
        // and 0 - 2 = -2. All must come out as 0, because the work arrays are sized from them.
        run.n_haps_panel2 = 1;
        run.size_copying_states();
        EXPECT_EQ(0, run.n_states[0][2][2]);
        EXPECT_EQ(0, run.n_states[0][0][0]);
        EXPECT_EQ(0, run.n_states[1][2][2]);
        EXPECT_EQ(0, run.n_states[1][1][1]);
        EXPECT_TRUE(run.state_draws.empty());
    }
}
