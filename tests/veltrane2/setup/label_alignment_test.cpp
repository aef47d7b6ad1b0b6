// Allele-label alignment: which labels count as reversed, what a re-coding
// turns (and keeps), and the removal of sites whose alleles stay unaligned.
#include <gtest/gtest.h>

#include "e2e.hpp"
#include "setup_fixture.hpp"

using setup_fixture::printed;
using setup_fixture::site;

// Two different labels count as reversed when they are the reference pair in the opposite order. A
// site with a single label, written twice, counts as reversed when that label is the second
// reference label.
TEST(LabelAlignment, ReversedLabels) {
    struct row {
        const char *a0, *a1, *r0, *r1;
        bool reversed;
    };
    const row rows[] = {
        {"G", "A", "A", "G", true},   {"A", "G", "A", "G", false}, {"G", "G", "A", "G", true},
        {"A", "A", "A", "G", false},  {"T", "T", "G", "T", true},  {"C", "A", "A", "G", false},
        {"AT", "A", "A", "AT", true}, {"*", "*", "A", "G", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.reversed, labels_reversed(r.a0, r.a1, r.r0, r.r1))
            << r.a0 << "/" << r.a1 << " against " << r.r0 << "/" << r.r1;
}

// Turning swaps the two labels, so whatever counts allele 1 must be mirrored with them: the
// frequency becomes 1 - 0.25 = 0.75, a call g becomes 2 - g, and a haplotype allele h becomes 1 -
// h.
TEST(LabelAlignment, RecodingTurnsEveryStoredCodeAndKeepsMissingOnes) {
    snp s = site(2, "A/G", "G/A", "G/A");
    s.p2_freq = 0.25;
    s.gen_calls[1] = {0, 1, 2, 3};
    // Two individuals of three probabilities each. The order is reversed inside each triple and
    // not across the whole vector, so 0.7 0.2 0.1 becomes 0.1 0.2 0.7 and stays with the first
    // individual.
    s.gen_probs[1] = {0.7f, 0.2f, 0.1f, 0.0f, 0.0f, 1.0f};
    // The missing code differs between the stores: 2 is missing for a haplotype allele but an
    // ordinary genotype among the calls, where 3 is missing.
    s.haps[2] = {0, 1, 2, 1};
    recode_panel2(s);
    EXPECT_EQ("A", s.p2_a0);
    EXPECT_EQ("G", s.p2_a1);
    EXPECT_DOUBLE_EQ(0.75, s.p2_freq);
    EXPECT_EQ((std::vector<std::uint8_t>{2, 1, 0, 3}), s.gen_calls[1]);
    EXPECT_EQ((std::vector<float>{0.1f, 0.2f, 0.7f, 1.0f, 0.0f, 0.0f}), s.gen_probs[1]);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0, 2, 0}), s.haps[2]);
    EXPECT_TRUE(s.gpanel_flags[2]);
    EXPECT_FALSE(s.gpanel_flags[1]);

    // An unknown frequency stays unknown.
    snp u = site(2, "A/G", "", "G/A");
    // Mirroring the unknown marker -1 like a real frequency would give 1 - (-1) = 2.
    recode_panel2(u);
    EXPECT_DOUBLE_EQ(-1.0, u.p2_freq);

    // Panel 1: its own calls are turned; calls it does not own are not.
    for (const bool masked : {false, true}) {
        data run;
        snp p = site(2, "A/G", "G/A", "A/G");
        // The mask decides only about the calls: the labels, the haplotypes and the flag are
        // turned in both passes.
        p.p1_masked = masked;
        p.p1_freq = 0.5;
        p.gen_calls[0] = {0, 3};
        p.haps[1] = {0, 1};
        recode_panel1(run, p);
        EXPECT_EQ("A", p.p1_a0);
        EXPECT_EQ((std::vector<std::uint8_t>{1, 0}), p.haps[1]);
        const std::vector<std::uint8_t> calls = masked ? std::vector<std::uint8_t>{0, 3}
                                                       : std::vector<std::uint8_t>{2, 3};
        EXPECT_EQ(calls, p.gen_calls[0]);
        EXPECT_TRUE(p.gpanel_flags[1]);
    }
    data run;
    // With this option set the calls stay as they are, although the site is not masked and its
    // labels are reversed.
    run.params.hap_samp_in_g_ref = "earlier";
    snp q = site(1, "A/G", "G/A", "");
    q.gen_calls[0] = {0};
    recode_panel1(run, q);
    EXPECT_EQ((std::vector<std::uint8_t>{0}), q.gen_calls[0]);
}

TEST(LabelAlignment, NonAlignedSitesRemovedWithTheirReferencePanel) {
    data run;
    run.params.h = {"a.hap"};
    run.params.g_ref = "b.gen";  // Panel 0 and Panel 1
    run.type_bound = 3;
    // The id is built from the position, so each removal message below can be matched to the line
    // that adds its site.
    auto add = [&](long position, snp s) {
        s.rs_id = "rs" + std::to_string(position);
        run.snps.emplace(position, s);
    };
    add(100, site(2, "A/G", "A/G", "A/C"));  // study pair differs: removed
    add(200, site(2, "", "A/G", "A/C"));     // ... against Panel 1 labels
    add(300, site(2, "G/T", "G/T", "A/A"));  // a single label outside the pair: removed
    add(400, site(2, "G/T", "G/T", "T/T"));  // re-coded, then it matches
    add(500, site(2, "A/G", "A/C", "G/A"));  // Panel 1 differs from Panel 0: removed
    add(600, site(1, "A/G", "G/A", ""));     // Panel 1 re-coded, kept
    add(700, site(1, "", "", ""));           // no reference labels: dropped, not counted
    add(800, site(0, "A/G", "", ""));        // types 0 and 3 are never touched
    add(900, site(3, "", "", "C/A"));
    add(900, site(2, "A/G", "A/G", "A/G"));  // kept; equal positions keep their order
    const std::string out = printed([&] { align_allele_labels(run); });
    // The 7 are the type 1 and 2 sites at 100 to 600 and the type 2 one at 900. Site 700 is
    // dropped without a message and is in neither count.
    EXPECT_TRUE(e2e::same_text(
        "\n-aligning allele labels between panels\n"
        "\n-removing non-aligned genotyped SNPs\n"
        " --removing SNP rs100 at position 100: Panel 2 alleles AC != Panel 0 alleles AG\n"
        " --removing SNP rs200 at position 200: Panel 2 alleles AC != Panel 1 alleles AG\n"
        " --removing SNP rs300 at position 300: Panel 2 alleles AA != Panel 0 alleles GT\n"
        " --removing SNP rs500 at position 500: Panel 1 alleles AC != Panel 0 alleles AG\n"
        " --removed 4 out of 7 SNPs with data in multiple panels\n",
        out));
    // Re-coding T/T gives T/T again, so for site 400 the evidence is that it survives. The type 3
    // record at 900 still reads CA, which shows that it was not turned.
    std::string left;
    for (const auto& [position, s] : run.snps)
        left += std::to_string(position) + " t" + std::to_string(s.type) + " " + s.p1_a0 + s.p1_a1 +
                " " + s.p2_a0 + s.p2_a1 + "\n";
    EXPECT_TRUE(e2e::same_text("400 t2 GT TT\n600 t1 AG **\n800 t0 ** **\n900 t3 ** CA\n"
                               "900 t2 AG AG\n",
                               left));
}

// Each pass switches removal off in another way: first there is no reference panel at all, then
// there is one but removal is disabled.
TEST(LabelAlignment, NoRemovalWithoutAReferencePanelOrWithNoRemove) {
    for (const bool reference : {false, true}) {
        data run;
        if (reference) {
            run.params.h = {"a.hap"};
            run.type_bound = 3;
            run.params.remove = false;  // -no_remove
        }
        // A/C against A/G is the mismatch that gets a site removed in the test above; here the
        // site must stay and no removal heading may be printed.
        run.snps.emplace(100, site(2, reference ? "A/G" : "", reference ? "" : "A/G", "A/C"));
        run.snps.emplace(200, site(3, "", "", "C/A"));
        EXPECT_EQ("\n-aligning allele labels between panels\n",
                  printed([&] { align_allele_labels(run); }));
        EXPECT_EQ(2u, run.snps.size());
        EXPECT_EQ("C", run.snps.find(200)->second.p2_a0);
    }
}
