// Strand alignment: the flip decision on one site (labels, and frequencies
// at A/T and C/G sites), and the two walks with their counts and warnings.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "setup_fixture.hpp"

using setup_fixture::printed;
using setup_fixture::site;

// Calls strand_decision directly, without a run. The rows show the order of the rules: labels that
// match only after complementing flip whatever the strand field says, while frequencies matter
// only at A/T or C/G labels, with the option on and the strand given as "*".
TEST(StrandAlignment, DecisionPerSite) {
    const auto keep = strand_call::keep, label = strand_call::label_flip,
               frequency = strand_call::frequency_flip;
    // The m fields describe the site to be aligned and the r fields its reference. A frequency is
    // that of the second label, and -1.0 stands for unknown.
    struct row {
        const char* name;
        std::string m0, m1, m_strand;
        double m_freq;
        std::string r0, r1;
        double r_freq;
        bool by_frequency;
        strand_call expected;
    };
    // The frequency rule flips when the squared distance of the summed frequencies from 1 is
    // strictly below the squared difference. For C/G at 0.8 against 0.3, C has 0.2 and 0.7: (0.9 -
    // 1)^2 = 0.01 is below 0.5^2 = 0.25, so it flips. At 0.5 against 0.5 both sides are 0, and the
    // tie keeps.
    const row rows[] = {
        {"complementary labels", "T", "C", "*", 0.3, "A", "G", 0.3, false, label},
        {"complementary, an explicit strand: flipped all the same", "A", "C", "+", 0.3, "G", "T", 0.3,
         false, label},
        {"same pair", "G", "A", "*", 0.3, "A", "G", 0.3, false, keep},
        {"equal labels against the complementary pair", "C", "C", "*", 0.0, "A", "G", 0.2, false, label},
        {"equal labels in the reference pair", "A", "A", "*", 0.0, "A", "C", 0.2, false, keep},
        {"labels of several letters", "A", "AT", "*", 0.3, "T", "AT", 0.3, false, keep},
        {"A/T without the frequency option", "A", "T", "*", 0.9, "A", "T", 0.1, false, keep},
        {"A/T with an explicit strand", "A", "T", "+", 0.9, "A", "T", 0.1, true, keep},
        // T at 0.9 against T at 0.1: A at 0.1 and 0.9, (0.1 + 0.9 - 1)^2 = 0 < 0.8^2.
        {"A/T frequencies discordant", "A", "T", "*", 0.9, "A", "T", 0.1, true, frequency},
        // A at 0.1 and 0.2: 0.7^2 > 0.1^2.
        {"A/T frequencies concordant", "A", "T", "*", 0.9, "A", "T", 0.8, true, keep},
        {"A/T labels in the other order", "T", "A", "*", 0.1, "A", "T", 0.1, true, frequency},
        {"C/G frequencies discordant", "C", "G", "*", 0.8, "C", "G", 0.3, true, frequency},
        // The reference pair is not consulted: R's allele 1 (G) at 0.9.
        {"A/T against an A/G reference", "A", "T", "*", 0.9, "A", "G", 0.9, true, frequency},
        {"both at one half: the tie keeps", "A", "T", "*", 0.5, "A", "T", 0.5, true, keep},
        {"an unknown study frequency keeps", "A", "T", "*", -1.0, "A", "T", 0.1, true, keep},
        {"an unknown reference frequency keeps", "A", "T", "*", 0.9, "A", "T", -1.0, true, keep},
        {"A/A: the reference's common allele at exactly 0.5 is its a1 (T)", "A", "A", "*", 0.0, "A",
         "T", 0.5, true, frequency},
        {"A/A: the reference's common allele is A", "A", "A", "*", 0.0, "A", "T", 0.4, true, keep},
        {"A/A against A/T without the option", "A", "A", "*", 0.0, "A", "T", 0.9, false, keep},
        {"A/A against A/T with an explicit strand", "A", "A", "-", 0.0, "A", "T", 0.9, true, keep},
    };
    for (const row& r : rows) {
        // The reference side is given "*" in all rows, so an explicit strand is tested on the
        // aligned side alone.
        const std::string star = "*";
        EXPECT_EQ(r.expected, strand_decision({r.m0, r.m1, r.m_strand, r.m_freq},
                                              {r.r0, r.r1, star, r.r_freq}, r.by_frequency))
            << r.name;
    }
}

// Runs both walks over five sites. Panel 1's walk counts a, b and d, the study's walk counts a, b
// and c, so both report "out of 3" for different sets of sites.
TEST(StrandAlignment, WalksCountWarnAndFlipLabelsOnly) {
    e2e::TempDir dir;
    data run;
    run.params.h = {"a.hap", "b.hap"};  // Panel 0 and Panel 1
    run.params.align_by_maf_g = true;
    run.warnings_log.open(dir.file("w"));
    // T/C complements to A/G, the Panel 0 pair, and C/T complements to G/A, the same pair in the
    // other order. Both therefore flip by labels.
    snp a = site(2, "A/G", "T/C", "C/T");  // Panel 1 and the study flipped by labels
    a.p1_strand = "+";                      // ... against an explicit strand: a warning
    a.haps[2] = {0, 1};
    snp b = site(2, "A/T", "A/T", "A/T");  // study A/T: by frequency
    // T at 0.2 in Panel 0 and 0.7 in the study gives (0.9 - 1)^2 = 0.01 against 0.5^2 = 0.25, so
    // the study is flipped by frequency. Its labels alone would match.
    b.p0_freq = 0.2;
    b.p2_freq = 0.7;
    snp c = site(3, "", "", "T/C");  // counted, no reference to align to
    snp d = site(1, "A/G", "", "");  // counted in Panel 1's walk, skipped
    snp e = site(0, "A/G", "", "");  // in neither walk
    run.snps.emplace(100, a);
    run.snps.emplace(200, b);
    run.snps.emplace(300, c);
    run.snps.emplace(400, d);
    run.snps.emplace(500, e);
    const std::string out = printed([&] { align_strands(run); });
    // Closing flushes the log, so that the file read below holds the whole warning.
    run.warnings_log.close();
    EXPECT_TRUE(e2e::same_text(
        "\n-checking strand alignment between Panel 1 and Panel 0 by allele labels\n"
        " --flipped strand due to allele mismatch at 1 out of 3 SNPs in Panel 1\n"
        "\n-checking strand alignment between Panel 2 and Panel 0+1 by allele labels\n"
        " --flipped strand due to allele mismatch at 1 out of 3 SNPs in Panel 2\n"
        "\n-checking strand alignment between Panel 2 and Panel 0+1 by MAF at A/T and C/G SNPs "
        "lacking explicit strand info\n"
        " --flipped strand due to allele frequency discordance at 1 out of 3 SNPs in Panel 2\n",
        out));
    EXPECT_TRUE(e2e::same_text(
        "WARNING: An explicit +/- strand alignment was provided for the SNP at position 100 in Panel "
        "1, but this alignment conflicts with the observed alleles in Panel 1 and Panel 0. VELTRANE2 "
        "will perform the alignment itself and ignore the input strand info at this site.\n",
        e2e::read_file(dir.file("w"))));
    EXPECT_EQ(1, run.n_warnings);

    // The run holds copies of the sites, so the results have to be looked up there; the local a is
    // unchanged.
    const snp& a2 = run.snps.find(100)->second;
    EXPECT_EQ("A", a2.p1_a0);
    EXPECT_EQ("G", a2.p1_a1);
    EXPECT_EQ("+", a2.p1_strand);  // the strand field stays
    EXPECT_EQ("G", a2.p2_a0);      // labels only: the coding is settled later
    EXPECT_EQ("A", a2.p2_a1);
    // The allele codes stay 0 and 1 although the labels they refer to went from C/T to G/A.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1}), a2.haps[2]);
    const snp& b2 = run.snps.find(200)->second;
    EXPECT_EQ("T", b2.p2_a0);
    EXPECT_EQ("A", b2.p2_a1);
    // The flip turns A/T into T/A but leaves the number alone: 0.7 is still the frequency of the
    // second allele, now labelled A.
    EXPECT_DOUBLE_EQ(0.7, b2.p2_freq);
    EXPECT_EQ("T", run.snps.find(300)->second.p2_a0);
}

// Checks how the report names the panels. The reference is called Panel 0, Panel 1 or Panel 0+1
// depending on which panel files are given, and a walk without a reference prints nothing.
TEST(StrandAlignment, PanelWordsAndSkippedSteps) {
    struct row {
        const char* name;
        std::vector<std::string> h;
        std::string g_ref;
        std::string out;
    };
    // The text "NULL" in g_ref means that no genotype reference panel was given.
    const row rows[] = {
        {"a genotype reference panel only: no Panel 1 walk, the study against Panel 1", {}, "r.gen",
         "\n-checking strand alignment between Panel 2 and Panel 1 by allele labels\n"
         " --flipped strand due to allele mismatch at 0 out of 1 SNPs in Panel 2\n"},
        {"one haplotype panel", {"a.hap"}, "NULL",
         "\n-checking strand alignment between Panel 2 and Panel 0 by allele labels\n"
         " --flipped strand due to allele mismatch at 0 out of 1 SNPs in Panel 2\n"},
        {"no reference panel: nothing", {}, "NULL", ""},
    };
    for (const row& r : rows) {
        data run;
        run.params.h = r.h;
        run.params.g_ref = r.g_ref;
        // A single study site without reference alleles: it is counted but cannot be flipped,
        // hence "0 out of 1".
        run.snps.emplace(100, site(3, "", "", "A/G"));
        EXPECT_TRUE(e2e::same_text(r.out, printed([&] { align_strands(run); }))) << r.name;
    }
}
