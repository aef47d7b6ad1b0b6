// Allele labels and the matching of a reference or study record to the sites
// at its position.
#include <gtest/gtest.h>

#include "data.h"
#include "e2e.hpp"

namespace {

// Builds a site with study labels only; "*" marks a label or strand that is not set. haps has one
// slot per panel, while gen_calls and gen_probs have two, for Panels 1 and 2, so their index is
// the panel number minus one.
snp site(const std::string& p2_a0, const std::string& p2_a1, const std::string& rs = "rs") {
    snp s;
    s.rs_id = rs;
    s.p0_a0 = s.p0_a1 = s.p0_strand = s.p1_a0 = s.p1_a1 = s.p1_strand = s.p2_strand = "*";
    s.p2_a0 = p2_a0;
    s.p2_a1 = p2_a1;
    s.haps.assign(3, {});
    s.gen_calls.assign(2, {});
    s.gen_probs.assign(2, {});
    return s;
}

// A run object whose warnings go to a file of `dir`.
struct matcher {
    explicit matcher(const e2e::TempDir& dir) : path(dir.file("warnings")) {
        run.warnings_log.open(path);
    }
    // Resets found first, so a result from an earlier call cannot pass for a new one. A position
    // without sites gives an empty range. Ambiguous positions collect in the run object across
    // calls.
    int match(const std::string& a0, const std::string& a1, int panel, long position = 100) {
        found = run.snps.end();
        return run.find_compatible_snp(a0, a1, panel, found, run.snps.equal_range(position),
                                       run.multi_match_posns);
    }
    // The stream is still open and may hold text in its buffer, so it is flushed before the file
    // is read back. The result holds all warnings since the matcher was made, not just the latest.
    std::string warnings() {
        run.warnings_log.flush();
        return e2e::read_file(path);
    }
    std::string path;
    data run;
    site_iterator found;
};

}  // namespace

// Only the single capital letters A, C, G and T have a complement; lower case, longer labels and
// "*" come back unchanged. Pair names put the two labels in sorted order, so T with A and A with T
// both give "AT".
TEST(AlleleLabels, FlipAndPairNames) {
    EXPECT_EQ("T", flip("A"));
    EXPECT_EQ("A", flip("T"));
    EXPECT_EQ("G", flip("C"));
    EXPECT_EQ("C", flip("G"));
    EXPECT_EQ("a", flip("a"));
    EXPECT_EQ("AT", flip("AT"));
    EXPECT_EQ("*", flip("*"));
    EXPECT_EQ("AT", allele_comb("T", "A"));
    EXPECT_EQ("AT", allele_comb("A", "T"));
    EXPECT_EQ("AA", allele_comb("A", "A"));
    EXPECT_EQ("ACG", allele_comb("AC", "G"));
    EXPECT_EQ("GT", allele_comb("T", "G"));
    EXPECT_EQ("CG", allele_comb("G", "C"));
}

TEST(CompatibleSite, ReferenceRecordsMatchInEitherOrderAndOnEitherStrand) {
    struct row {
        std::string q0, q1;  // study labels of the one site at the position
        std::string a0, a1;  // the record's labels
        int panel;
        int expected;
    };
    // For the record A/G the complement is T/C, so study labels T/C match directly and C/T match
    // after a swap. Against A/C the complement is T/G, which C/T fits in neither order. Panel 2
    // records may be swapped but not complemented, and a single study label then needs both record
    // labels to equal it.
    const std::vector<row> rows{
        {"T", "C", "A", "G", 0, 1},  // complement
        {"G", "A", "A", "G", 0, 1},  // swap
        {"C", "T", "A", "G", 0, 1},  // complement and swap
        {"C", "T", "A", "C", 0, 0},
        {"A", "G", "T", "C", 2, 0},  // a study side file never uses the complement
        {"A", "G", "G", "A", 2, 1},
        {"A", "A", "A", "G", 0, 1},  // one study label: either record label may name it
        {"A", "A", "G", "A", 1, 1},
        {"A", "A", "A", "G", 2, 0},
        {"A", "A", "A", "A", 2, 1},
        {"*", "*", "A", "G", 1, 0},  // a site without study labels
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.q0 + r.q1 + " vs " + r.a0 + r.a1 + " panel " + std::to_string(r.panel));
        e2e::TempDir dir;
        matcher m(dir);
        m.run.snps.emplace(100, site(r.q0, r.q1));
        EXPECT_EQ(r.expected, m.match(r.a0, r.a1, r.panel));
        // The iterator is looked at only for a match; nothing is required of it when the result is
        // 0.
        if (r.expected == 1) {
            EXPECT_EQ(m.run.snps.begin(), m.found);
        }
    }
    e2e::TempDir dir;
    matcher none(dir);
    EXPECT_EQ(0, none.match("A", "G", 0));  // empty range
}

TEST(CompatibleSite, SecondReferenceRecordAtOnePositionIsAmbiguous) {
    e2e::TempDir dir;
    matcher m(dir);
    m.run.snps.emplace(100, site("A", "G", "rs9"));
    ASSERT_EQ(1, m.match("A", "G", 1));
    // The labels are stored by hand between the two calls. Their presence marks the site as
    // already taken by Panel 1, which turns the next compatible record from a match into an
    // ambiguity.
    m.found->second.p1_a0 = "A";
    m.found->second.p1_a1 = "G";
    EXPECT_EQ(0, m.match("G", "A", 1));
    EXPECT_EQ(std::set<long>{100}, m.run.multi_match_posns);
    EXPECT_EQ(1, m.run.n_warnings);
    EXPECT_EQ(
        "WARNING: Multiple SNPs at position 100 in Panel 1 have alleles that are compatible with "
        "those of SNP rs9 in Panel 2. Due to this ambiguity, the Panel 2 SNP at this position will "
        "be converted to Type 3, which implies that it will not match any reference SNP nor inform "
        "the imputation.\n",
        m.warnings());

    // A Panel 0 record must agree with the Panel 1 labels, then is ambiguous
    // only when Panel 0 is there already.
    EXPECT_EQ(0, m.match("A", "C", 0));
    // T/C is the complement of A/G, so it agrees with both the study and the Panel 1 labels, while
    // A/C above does not. Setting p0_a0 alone on the next line is enough to count Panel 0 as
    // present.
    EXPECT_EQ(1, m.match("T", "C", 0));
    m.found->second.p0_a0 = "A";
    EXPECT_EQ(0, m.match("A", "G", 0));
    EXPECT_TRUE(e2e::contains(m.warnings(), " in Panel 0 have alleles that are compatible with "));

    // Without warnings the ambiguity is recorded but neither written nor counted.
    e2e::TempDir quiet_dir;
    // A directory of its own gives this matcher an empty warnings file, so the final check for no
    // text is not met by warnings from the first matcher.
    matcher quiet(quiet_dir);
    quiet.run.params.warn = false;
    quiet.run.snps.emplace(100, site("A", "G"));
    quiet.run.snps.begin()->second.p1_a0 = "A";
    EXPECT_EQ(0, quiet.match("A", "G", 1));
    EXPECT_EQ(1u, quiet.run.multi_match_posns.size());
    EXPECT_EQ(0, quiet.run.n_warnings);
    EXPECT_EQ("", quiet.warnings());
}

TEST(CompatibleSite, PanelZeroRecordJoinsAPanelOneSiteOrStopsOnOneLabel) {
    e2e::TempDir dir;
    matcher m(dir);
    snp reference_only = site("*", "*");
    reference_only.p1_a0 = reference_only.p1_a1 = "*";
    m.run.snps.emplace(100, reference_only);  // skipped: no labels at all
    snp panel1 = site("*", "*");
    panel1.p1_a0 = "C";
    panel1.p1_a1 = "T";
    m.run.snps.emplace(100, panel1);
    // Neither site has study labels, so the match rests on Panel 1: the complement of A/G is T/C,
    // which fits C/T after a swap. Sites at one position keep their insertion order, so the match
    // must be the second one.
    EXPECT_EQ(1, m.match("A", "G", 0));
    EXPECT_EQ(std::next(m.run.snps.begin()), m.found);

    snp one_label = site("*", "*");
    one_label.p1_a0 = one_label.p1_a1 = "C";
    m.run.snps.emplace(200, one_label);
    testing::internal::CaptureStdout();
    try {
        m.match("A", "G", 0, 200);
        ADD_FAILURE() << "no error";
    } catch (const run_end& end) {
        EXPECT_EQ(1, end.status);
    }
    EXPECT_EQ("\nERROR: Found monomorphic allele labels in Panel 1 at position 200.\n\n",
              testing::internal::GetCapturedStdout());
}

// Copies one full site with different panel lists. An empty list keeps every panel, and
// phase_certainty of the target is left as it was, here {0.9, 0.8} and not {0.5}.
TEST(CopySnp, KeepsTheChosenPanelsAndRetypes) {
    data run;
    run.params.h = {"ref.hap"};
    snp full = site("A", "G", "rs1");
    full.p0_a0 = "A";
    full.p0_a1 = "G";
    full.p1_a0 = "A";
    full.p1_a1 = "G";
    full.p1_freq = 0.25;
    full.type = full.hap_type = 2;
    full.haps = {{0, 1}, {1, 1}, {0, 0}};
    full.gen_calls = {{2}, {0}};
    full.phase_certainty = {0.5};
    full.p1_masked = true;

    snp copy;
    copy.phase_certainty = {0.9, 0.8};
    run.copy_snp(full, copy, {});
    EXPECT_EQ("rs1", copy.rs_id);
    EXPECT_EQ(full.haps, copy.haps);
    EXPECT_EQ((std::vector<double>{0.9, 0.8}), copy.phase_certainty);

    // Panel 1 is left out, so its labels go back to "*", its frequency to -1 and its slots are
    // emptied: haps[1], but gen_calls[0].
    run.copy_snp(full, copy, {0, 2});
    EXPECT_EQ("*", copy.p1_a0);
    EXPECT_EQ("*", copy.p1_strand);
    EXPECT_EQ(-1.0, copy.p1_freq);
    EXPECT_TRUE(copy.haps[1].empty());
    EXPECT_TRUE(copy.gen_calls[0].empty());
    EXPECT_EQ((std::vector<std::uint8_t>{0}), copy.gen_calls[1]);
    EXPECT_EQ(2, copy.type);  // study and Panel 0 left: the type stays
    EXPECT_TRUE(copy.p1_masked);

    // With only study data left the site becomes type 3 and the Panel 1 mask is dropped. Panel 0
    // alone gives type 0. Panel 1 alone gives type 1 only when no -h file is set, as the last two
    // copies show.
    run.copy_snp(full, copy, {2});
    EXPECT_EQ(3, copy.type);
    EXPECT_EQ(3, copy.hap_type);
    EXPECT_FALSE(copy.p1_masked);
    run.copy_snp(full, copy, {0});
    EXPECT_EQ(0, copy.type);
    EXPECT_EQ("*", copy.p2_a0);
    run.copy_snp(full, copy, {1});
    EXPECT_EQ(2, copy.type);  // Panel 1 alone with a -h file: unchanged
    run.params.h.clear();
    run.copy_snp(full, copy, {1});
    EXPECT_EQ(1, copy.type);
}
