// Placeholders of -fill_holes: which reference panel receives them in each
// kind of run, the labels and frequency it takes from the other panel
// (turned to the other strand where the pairs say so), and the sites left
// alone.
#include <gtest/gtest.h>

#include "data.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// One panel's allele group; an empty a0 means the panel lacks the site.
struct group {
    std::string a0, a1, strand = "+";
    double freq = -1.0;
};
const group none{};

snp make_site(int type, const group& p0, const group& p1, const group& p2, bool masked = false) {
    snp s;
    s.haps.assign(3, {});
    s.gen_calls.assign(2, {});
    s.gen_probs.assign(2, {});
    auto put = [](const group& g, std::string& a0, std::string& a1, std::string& strand, double& freq) {
        const bool present = !g.a0.empty();
        a0 = present ? g.a0 : "*";
        a1 = present ? g.a1 : "*";
        strand = present ? g.strand : "*";
        freq = present ? g.freq : -1.0;
    };
    put(p0, s.p0_a0, s.p0_a1, s.p0_strand, s.p0_freq);
    put(p1, s.p1_a0, s.p1_a1, s.p1_strand, s.p1_freq);
    put(p2, s.p2_a0, s.p2_a1, s.p2_strand, s.p2_freq);
    if (!p0.a0.empty()) s.haps[0] = s.ref_input_haps = {0, 1, 1, 0};
    s.type = s.hap_type = type;
    s.ref_masked = masked;
    return s;
}

// A run with `h_files` "-h" files and, when `g_ref`, a "-g_ref" file; four
// haplotypes in each reference panel.
struct placeholder_run {
    placeholder_run(int h_files, bool g_ref, std::vector<snp> sites, bool prob_g_ref = false) {
        run.params.h.assign(static_cast<std::size_t>(h_files), "ref.hap");
        run.params.g_ref = g_ref ? "ref.gen" : "NULL";
        run.params.prob_g_ref = prob_g_ref;
        run.n_haps_panel0 = 4;
        run.n_haps_panel1 = 4;
        run.n_inds_panel1 = 2;
        long position = 100;
        for (snp& s : sites) run.snps.emplace(position += 100, std::move(s));
        run.initialize_missing_ref_panel_snp_info();
    }
    const snp& site(std::size_t k) const { return std::next(run.snps.begin(), static_cast<long>(k))->second; }
    data run;
};

}  // namespace

TEST(Placeholders, OneHaplotypePanelTakesStudyLabels) {
    placeholder_run r(1, false,
                      {make_site(3, none, none, {"A", "C", "+", 0.3}),
                       // Masked Panel 0 codes: the frequency comes from the study panel,
                       // as the Panel 0 labels name the alleles.
                       make_site(2, {"G", "T"}, none, {"A", "C", "+", 0.3}, true),
                       make_site(2, {"T", "G"}, none, {"A", "C", "+", 0.3}, true),
                       make_site(2, {"A", "G"}, none, {"A", "C", "+", 0.3}, true),
                       make_site(2, {"T", "A"}, none, {"A", "T", "+", 0.3}, true),
                       // A study frequency that is not known stays unknown.
                       make_site(2, {"G", "T"}, none, {"A", "C", "+", -1.0}, true),
                       // Neither study-only nor masked: left alone.
                       make_site(2, {"A", "G", "+", 0.9}, none, {"A", "G", "+", 0.1})});
    const snp& hole = r.site(0);
    EXPECT_EQ(2, hole.type);
    EXPECT_EQ(2, hole.hap_type);
    EXPECT_TRUE(hole.ref_masked);
    EXPECT_EQ("A", hole.p0_a0);
    EXPECT_EQ("C", hole.p0_a1);
    EXPECT_EQ("*", hole.p0_strand);
    EXPECT_DOUBLE_EQ(0.3, hole.p0_freq);
    EXPECT_EQ(bytes(4, 2), hole.haps[0]);
    EXPECT_EQ(bytes(4, 2), hole.ref_input_haps);

    EXPECT_DOUBLE_EQ(0.7, r.site(1).p0_freq);  // A/C is G/T turned: G = A's complement of C
    EXPECT_DOUBLE_EQ(0.3, r.site(2).p0_freq);
    EXPECT_EQ(-1.0, r.site(3).p0_freq);
    EXPECT_DOUBLE_EQ(0.7, r.site(4).p0_freq);  // A/T is never turned; only the order differs
    EXPECT_EQ(-1.0, r.site(5).p0_freq);
    EXPECT_EQ("G", r.site(1).p0_a0);  // the labels of a panel that has the site stay
    EXPECT_DOUBLE_EQ(0.9, r.site(6).p0_freq);
    EXPECT_FALSE(r.site(6).ref_masked);
}

TEST(Placeholders, TwoReferencePanelsFillPanelZeroFromPanelOne) {
    placeholder_run r(2, false,
                      {// Panels 0 and 2, Panel 0 codes all missing, Panel 1 lacks it.
                       make_site(3, {"A", "G"}, none, {"A", "G", "+", 0.2}, true),
                       // Study site that Panel 1 has and Panel 0 lacks.
                       make_site(3, none, {"A", "G", "+", 0.4}, {"A", "G", "+", 0.2}),
                       // Panel 1 only.
                       make_site(3, none, {"C", "T", "-", 0.25}, none),
                       // Study only: no source panel, nothing changes.
                       make_site(3, none, none, {"A", "G", "+", 0.2})});
    const snp& dropped = r.site(0);
    EXPECT_EQ("*", dropped.p0_a0);
    EXPECT_EQ("*", dropped.p0_a1);
    EXPECT_EQ(-1.0, dropped.p0_freq);
    EXPECT_TRUE(dropped.haps[0].empty());
    EXPECT_TRUE(dropped.ref_input_haps.empty());
    EXPECT_FALSE(dropped.ref_masked);

    const snp& scaffold = r.site(1);
    EXPECT_EQ(2, scaffold.type);
    EXPECT_TRUE(scaffold.ref_masked);
    EXPECT_EQ("A", scaffold.p0_a0);
    EXPECT_DOUBLE_EQ(0.4, scaffold.p0_freq);
    EXPECT_EQ(bytes(4, 2), scaffold.haps[0]);

    const snp& panel1 = r.site(2);  // Panel 1 strand "-": turned
    EXPECT_EQ(1, panel1.type);
    EXPECT_EQ(1, panel1.hap_type);
    EXPECT_EQ("A", panel1.p0_a0);
    EXPECT_EQ("G", panel1.p0_a1);
    EXPECT_DOUBLE_EQ(0.75, panel1.p0_freq);

    EXPECT_EQ(3, r.site(3).type);
    EXPECT_EQ("*", r.site(3).p0_a0);
}

TEST(Placeholders, GenotypeReferenceOnlyFillsPanelOne) {
    {
        placeholder_run r(0, true,
                          {make_site(3, none, none, {"A", "C", "+", 0.3}),
                           // Panel 1 labels on the "-" strand are complemented and swapped.
                           make_site(2, none, {"T", "C", "-", 0.5}, {"A", "G", "+", 0.3}, true)},
                          true);
        const snp& hole = r.site(0);
        EXPECT_EQ(2, hole.type);
        EXPECT_TRUE(hole.ref_masked);
        EXPECT_EQ("A", hole.p1_a0);
        EXPECT_EQ("*", hole.p1_strand);
        EXPECT_DOUBLE_EQ(0.3, hole.p1_freq);
        EXPECT_EQ(std::vector<float>(6, 0.0f), hole.gen_probs[0]);
        EXPECT_TRUE(hole.gen_calls[0].empty());
        EXPECT_EQ(bytes(4, 2), hole.haps[1]);

        const snp& turned = r.site(1);
        EXPECT_EQ("G", turned.p1_a0);
        EXPECT_EQ("A", turned.p1_a1);
        EXPECT_DOUBLE_EQ(0.7, turned.p1_freq);
    }
    {
        placeholder_run r(0, true, {make_site(3, none, none, {"A", "C", "+", 0.3})});
        EXPECT_EQ(bytes(2, 3), r.site(0).gen_calls[0]);  // no-call genotypes
        EXPECT_TRUE(r.site(0).gen_probs[0].empty());
    }
    {
        // Without any reference panel the step does nothing.
        placeholder_run r(0, false, {make_site(3, none, none, {"A", "C", "+", 0.3})});
        EXPECT_EQ(3, r.site(0).type);
        EXPECT_FALSE(r.site(0).ref_masked);
    }
}
