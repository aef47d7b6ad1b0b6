// Update masks, phase-known individuals and hole-filling panels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "setup/update_masks.h"
#include "setup_fixture.hpp"

using setup_fixture::printed;
using setup_fixture::site;
using bits = std::vector<bool>;

namespace {

// A run with one reference panel of four complete haplotypes (type bound 3)
// and three study individuals.
void prepare(data& run, const e2e::TempDir& dir) {
    run.summary_log.open(dir.file("log"));
    run.params.h = {"a.hap"};
    run.type_bound = 3;
    run.n_haps_panel0 = 4;
    run.n_inds_panel2 = 3;
    run.n_haps_panel2 = 6;
    run.params.iter = 30;
    run.params.burnin = 10;
}

// A study site (type 2) with these calls and, when given, known-phase bits.
snp study_site(const std::vector<std::uint8_t>& calls, const bits& known = {}) {
    snp s = site(2, "A/G", "", "A/G");
    s.gen_calls[1] = calls;
    s.p2_phase_known = known;
    s.ref_input_haps = {0, 1, 0, 1};
    return s;
}

}  // namespace

TEST(UpdateMasks, HomozygousCompleteIndividualsAreNotUpdated) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.snps.emplace(100, study_site({0, 1, 2}));
    run.snps.emplace(200, study_site({2, 0, 3}));
    // A heterozygous call with known phase does not ask for an update.
    run.snps.emplace(300, study_site({1, 0, 0}, {true, false, false}));
    run.snps.emplace(400, site(3, "", "", "A/G"));  // not a scaffold site: not looked at
    run.snps.find(400)->second.gen_calls[1] = {1, 1, 1};
    set_update_masks(run);
    EXPECT_EQ((bits{false, true, true}), run.to_update_panel2);
    EXPECT_EQ((bits{false, false, false}), run.phase_known_panel2);
    EXPECT_TRUE(run.update_panel2);
    EXPECT_FALSE(run.update_panel0);
    EXPECT_EQ(30, run.params.iter);

    // -pgs writes everyone's leave-one-out probabilities, which only the
    // sweeps of an updated individual compute: all are updated.
    run.params.pgs = true;
    set_update_masks(run);
    EXPECT_EQ((bits{true, true, true}), run.to_update_panel2);
}

TEST(UpdateMasks, KnownHaplotypesMakePhaseKnownOnlyAtAHeterozygousSite) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.params.known_haps_g = "k.haps";
    run.snps.emplace(100, study_site({1, 0, 1}, {true, true, false}));
    run.snps.emplace(200, study_site({0, 2, 0}, {true, true, false}));
    set_update_masks(run);
    EXPECT_EQ((bits{true, false, false}), run.phase_known_panel2);
    EXPECT_EQ((bits{false, false, true}), run.to_update_panel2);
}

TEST(UpdateMasks, NothingToUpdateMeansOneIterationAllPhaseKnown) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.snps.emplace(100, study_site({1, 1, 0}, {true, true, true}));
    set_update_masks(run);
    EXPECT_FALSE(run.update_panel2);
    EXPECT_FALSE(run.update_panel0);
    EXPECT_EQ(1, run.params.iter);
    EXPECT_EQ(0, run.params.burnin);
    EXPECT_EQ((bits{true, true, true}), run.phase_known_panel2);

    // "-iter 0" asks for no iteration at all (no imputation results).
    data none;
    prepare(none, dir);
    none.params.iter = none.params.burnin = 0;
    none.snps.emplace(100, study_site({1, 1, 0}, {true, true, true}));
    set_update_masks(none);
    EXPECT_EQ(0, none.params.iter);
    EXPECT_EQ((bits{true, true, true}), none.phase_known_panel2);

    // Monte Carlo imputation keeps the iterations it averages its draws over.
    data mc;
    prepare(mc, dir);
    mc.params.mc_vazuri = true;
    mc.snps.emplace(100, study_site({1, 1, 0}, {true, true, true}));
    set_update_masks(mc);
    EXPECT_EQ(30, mc.params.iter);
    EXPECT_EQ(10, mc.params.burnin);
    EXPECT_EQ((bits{true, true, true}), mc.phase_known_panel2);

    // Under -pgs the phase-known individuals are still updated, so their
    // typed sites get values, and the run keeps its iterations.
    data pgs;
    prepare(pgs, dir);
    pgs.params.pgs = true;
    pgs.snps.emplace(100, study_site({1, 1, 0}, {true, true, true}));
    set_update_masks(pgs);
    EXPECT_TRUE(pgs.update_panel2);
    EXPECT_EQ(30, pgs.params.iter);
}

TEST(UpdateMasks, MissingReferenceAllelesMarkTheirHaplotypes) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.reference_only_run = true;
    snp s = study_site({0, 0, 0});
    s.ref_input_haps = {0, 2, 1, 1};
    run.snps.emplace(100, s);
    snp t = site(0, "A/G", "", "");
    t.ref_input_haps = {2, 0, 1, 1};
    run.snps.emplace(200, t);
    // A site without a copy as read (its panel had no missing allele, the
    // reader made none): its working alleles are those as read.
    snp u = site(0, "A/C", "", "");
    u.haps[0] = {1, 1, 0, 0};
    run.snps.emplace(300, u);
    set_update_masks(run);
    EXPECT_EQ((bits{true, true, false, false}), run.to_update_panel0);
    EXPECT_TRUE(run.update_panel0);
    EXPECT_TRUE(run.reference_only_run);
    // The updates read Panel 0 as it was read.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 2, 1, 1}), run.snps.find(100)->second.ref_input_haps);
    EXPECT_EQ((std::vector<std::uint8_t>{2, 0, 1, 1}), run.snps.find(200)->second.ref_input_haps);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 1, 0, 0}), run.snps.find(300)->second.ref_input_haps);
}

TEST(UpdateMasks, CompleteReferencePanelKeepsOneCopy) {
    // No Panel 0 allele is missing: nothing is updated there, and only the
    // working copy of the panel stays.
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.reference_only_run = true;
    snp s = study_site({0, 0, 0});
    s.ref_input_haps = {0, 1, 1, 0};
    s.haps[0] = {0, 1, 1, 0};
    run.snps.emplace(100, s);
    set_update_masks(run);
    EXPECT_FALSE(run.update_panel0);
    EXPECT_FALSE(run.reference_only_run);
    const snp& kept = run.snps.find(100)->second;
    EXPECT_TRUE(kept.ref_input_haps.empty());
    EXPECT_EQ(0u, kept.ref_input_haps.capacity());
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 1, 0}), kept.haps[0]);
}

TEST(UpdateMasks, PrephasedStudyGenotypesMustBeComplete) {
    e2e::TempDir dir;
    data run;
    prepare(run, dir);
    run.params.use_prephased_g = true;
    run.snps.emplace(100, study_site({0, 3, 0}));
    int status = 0;
    const std::string out = printed([&] { set_update_masks(run); }, status);
    run.summary_log.close();
    const std::string message =
        "\nERROR: The -use_prephased_g option requires that all of your input genotypes be completely "
        "phased with no missing values.\n\n";
    EXPECT_EQ(1, status);
    EXPECT_EQ(message, out);
    EXPECT_EQ(message, e2e::read_file(dir.file("log")));
}

TEST(UpdateMasks, HoleFillingNeedsAHole) {
    e2e::TempDir dir;
    {
        data run;
        prepare(run, dir);
        run.params.fill_holes = true;
        run.fill_target_panel = 0;
        run.fill_source_panel = 2;
        run.snps.emplace(100, study_site({0, 1, 0}));
        set_update_masks(run);
        EXPECT_EQ(-1, run.fill_target_panel);
        EXPECT_EQ(-1, run.fill_source_panel);
        EXPECT_FALSE(run.params.fill_holes);
    }
    {
        // A hole of Panel 0 is found and filled from the study panel; its
        // haplotypes are not marked as missing.
        data run;
        prepare(run, dir);
        run.params.fill_holes = true;
        run.fill_target_panel = 0;
        run.fill_source_panel = 2;
        snp hole = study_site({0, 1, 0});
        hole.ref_masked = true;
        hole.ref_input_haps = {2, 2, 2, 2};
        run.snps.emplace(100, hole);
        set_update_masks(run);
        EXPECT_EQ(0, run.fill_target_panel);
        EXPECT_EQ(2, run.fill_source_panel);
        EXPECT_TRUE(run.params.fill_holes);
        EXPECT_FALSE(run.update_panel0);
        EXPECT_EQ(2, run.snps.find(100)->second.type);
    }
    {
        // Hole filling without a filling panel: the hole keeps only its study data.
        data run;
        prepare(run, dir);
        run.params.fill_holes = true;
        snp hole = study_site({0, 1, 0});
        hole.ref_masked = true;
        hole.p0_freq = 0.5;
        hole.haps[0] = {1, 1, 1, 1};
        run.snps.emplace(100, hole);
        set_update_masks(run);
        const snp& s = run.snps.find(100)->second;
        EXPECT_FALSE(run.params.fill_holes);
        EXPECT_EQ(3, s.type);
        EXPECT_EQ(3, s.hap_type);
        EXPECT_FALSE(s.ref_masked);
        EXPECT_EQ("*", s.p0_a0);
        EXPECT_EQ(-1.0, s.p0_freq);
        EXPECT_TRUE(s.ref_input_haps.empty());
        EXPECT_TRUE(s.haps[0].empty());
    }
}
