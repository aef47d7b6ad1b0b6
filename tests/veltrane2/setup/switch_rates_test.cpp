// Switch rates: the worked step of K = 80 and rho = 0.5, the diploid weights
// against the two single chains they are made of, and the walk over the site
// table (levels, sites without tables, negative distances, the kinds written
// in each kind of run).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e.hpp"
#include "model_run.hpp"
#include "setup/model_tables.h"

namespace {

const double L = std::log(2.0);  // a distance of K L halves exp(-rho / K)

using pair2 = std::array<double, 2>;
using triple = std::array<double, 3>;

void expect_near(const pair2& expected, const pair2& got, const std::string& what) {
    EXPECT_NEAR(expected[0], got[0], 1e-12) << what;
    EXPECT_NEAR(expected[1], got[1], 1e-12) << what;
}

void expect_near(const triple& expected, const triple& got, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], got[i], 1e-12) << what << " " << i;
}

// One haploid step: stay, move and no-switch weights of kind [c][d] at s.
void expect_haploid(const snp& s, int c, int d, double stay, double move, double no_switch) {
    const std::string what = "kind [" + std::to_string(c) + "][" + std::to_string(d) + "]";
    expect_near(pair2{stay, move}, s.trans_haploid[c][d], what);
    EXPECT_NEAR(no_switch, s.no_switch_haploid[c][d], 1e-12) << what;
}

}  // namespace

TEST(SwitchRates, WorkedStepOfEightyStates) {
    const haploid_step t = haploid_step_over(0.5, 80);
    EXPECT_NEAR(0.99376949, t.no_switch, 1e-8);
    EXPECT_NEAR(0.99384737, t.stay, 1e-8);
    EXPECT_NEAR(7.788136e-05, t.move, 1e-11);

    // Two sites at one genetic position: no switch is possible.
    const haploid_step same = haploid_step_over(0.0, 80);
    EXPECT_EQ(1.0, same.stay);
    EXPECT_EQ(0.0, same.move);
    // No state: nothing to step, and no number that is not one.
    const haploid_step none = haploid_step_over(0.5, 0);
    EXPECT_EQ(0.0, none.stay + none.move + none.no_switch);
    const diploid_step no_pair = diploid_step_over(0.5, 0);
    EXPECT_EQ(0.0, no_pair.trans[0] + no_pair.single[0] + no_pair.stay[0] + no_pair.unordered[1][1][1][1]);
}

TEST(SwitchRates, DiploidWeightsAreMadeOfTwoSingleChains) {
    const double E = 0.99376949, a = 0.99384737, b = 7.788136e-05;  // K = 80, rho = 0.5
    const diploid_step t = diploid_step_over(0.5, 80);
    EXPECT_NEAR(E * E, t.trans[0], 1e-8);
    EXPECT_NEAR(E * b, t.trans[1], 1e-11);
    EXPECT_NEAR(b * b, t.trans[2], 1e-14);
    EXPECT_NEAR(a, t.single[0], 1e-8);
    EXPECT_NEAR(b, t.single[1], 1e-11);
    // A chain stays or moves to one of the 79 others: the weights sum to 1.
    EXPECT_NEAR(1.0, t.single[0] + 79 * t.single[1], 1e-14);
    // An unordered pair {i, j} of two states is kept when both chains stay or
    // the two swap; {i, i} only when both stay.
    EXPECT_NEAR(a * a + b * b, t.stay[0], 1e-8);
    EXPECT_NEAR(a * a, t.stay[1], 1e-8);
    const double weight[2] = {a, b};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_NEAR(weight[i] * weight[j], t.product[i][j], 1e-8);
            for (int u = 0; u < 2; ++u)
                for (int v = 0; v < 2; ++v)
                    EXPECT_NEAR(weight[u] * weight[v] + weight[i] * weight[j], t.unordered[i][j][u][v], 1e-8);
        }
}

TEST(SwitchRates, NegativeDistances) {
    bool negative = false;
    EXPECT_EQ(0.25, step_distance(0.5, 0.75, negative));
    EXPECT_FALSE(negative);
    EXPECT_EQ(2.2250738585072014e-308, step_distance(0.5, 0.4, negative));
    EXPECT_TRUE(negative);
    EXPECT_EQ(2.2250738585072014e-308, step_distance(0.5, std::nan(""), negative));
    EXPECT_TRUE(negative);

    for (bool warn : {true, false}) {
        e2e::TempDir dir;
        model_run m;  // a study panel alone: one level
        m.run.type_bound = 4;
        m.set_counts(2);
        m.run.params.warn = warn;
        m.run.warnings_log.open(dir.file("w"));
        m.add(2000, 0.5, 3);
        m.add(3000, 0.4, 3);
        ASSERT_EQ(-1, m.call([](data& r) { r.set_switch_rates(false); }));
        EXPECT_EQ("\n-setting switch rates\n", m.out);
        m.run.warnings_log.close();
        EXPECT_EQ(warn ? 1 : 0, m.run.n_warnings);
        std::ifstream in(dir.file("w"));
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(warn ? "WARNING: Positions 2000 and 3000 (with genetic map positions 0.500000 and 0.400000, "
                         "respectively) are separated by negative genetic distance -0.100000; this will be set "
                         "to a positive number just slightly larger than zero.\n"
                       : "",
                  text.str());
        expect_near(triple{1, 0, 0}, m.site(1).trans_diploid[1], "no switch over the replaced distance");
    }
}

TEST(SwitchRates, WalkOverPanelZeroAndStudySites) {
    model_run m;
    m.run.params.h = {"r.hap"};
    m.run.params.g = "s.gen";
    m.run.update_panel0 = true;
    m.set_counts(2);
    m.run.n_states[0][0][0] = 4;
    m.add(100, 0, 2);
    m.add(200, 4 * L, 0);
    m.add(300, 8 * L, 2);
    m.add(400, 10 * L, 3);  // Panel 2 only: no part in the model
    m.add(500, 8 * L, 2);
    m.call([](data& r) { r.set_switch_rates(false); });

    const snp& first = m.site(0);  // receives no tables
    expect_haploid(first, 2, 0, 0, 0, 0);
    expect_near(triple{0, 0, 0}, first.trans_diploid[1], "first site");

    const snp& type0 = m.site(1);  // 4L from the first site: K = 2 gives E = 1/4, K = 4 gives E = 1/2
    expect_haploid(type0, 2, 0, 0.625, 0.375, 0.25);
    expect_haploid(type0, 0, 0, 0.625, 0.125, 0.5);
    expect_near(triple{0, 0, 0}, type0.trans_diploid[1], "diploid tables only at types 1 and up");

    const snp& type2 = m.site(2);
    expect_haploid(type2, 2, 0, 0.625, 0.375, 0.25);
    expect_haploid(type2, 0, 0, 0.625, 0.125, 0.5);
    expect_haploid(type2, 2, 1, 0, 0, 0);  // no Panel 1
    // Level 2 steps 8L from the first site: E = 1/16, so a = 17/32, b = 15/32.
    expect_near(triple{1.0 / 256, 15.0 / 512, 225.0 / 1024}, type2.trans_diploid[1], "diploid");
    expect_near(pair2{17.0 / 32, 15.0 / 32}, type2.trans_diploid_single[1], "single");
    expect_near(pair2{(289.0 + 225.0) / 1024, 289.0 / 1024}, type2.trans_diploid_stay[1], "stay");
    EXPECT_NEAR(17.0 * 15 / 1024, type2.trans_diploid_product[1][0][1], 1e-15);
    EXPECT_NEAR(2 * 17.0 * 15 / 1024, type2.trans_diploid_unordered[1][0][1][1][0], 1e-15);

    expect_haploid(m.site(3), 2, 0, 0, 0, 0);  // the Panel-2-only site keeps nothing
    const snp& same = m.site(4);  // at the genetic position of the site before the skipped one
    expect_haploid(same, 2, 0, 1, 0, 1);
    expect_near(triple{1, 0, 0}, same.trans_diploid[1], "same genetic position");
}

TEST(SwitchRates, LevelsOfTwoReferencePanels) {
    // Panel 1 skips the donut site (absent from Panel 1); Panel 2 sweeps visit
    // it, so level 2 steps through it.
    for (bool type0_from_panel1 : {false, true}) {
        model_run m;
        m.run.params.h = {"r.hap", "r2.hap"};
        m.run.params.use_panel1_for_type0_imputation = type0_from_panel1;
        m.set_counts(2);
        m.add(100, 0, 2);
        m.add(200, 4 * L, 2).p1_masked = true;
        m.add(300, 8 * L, 2);
        m.call([](data& r) { r.set_switch_rates(false); });
        const snp& last = m.site(2);
        // Level 2 from the donut site (4L): E = 1/4, a = 5/8, b = 3/8.
        expect_near(pair2{5.0 / 8, 3.0 / 8}, last.trans_diploid_single[1], "level 2");
        // Level 1 from the first site (8L): E = 1/16.
        expect_near(pair2{17.0 / 32, 15.0 / 32}, last.trans_diploid_single[0], "level 1");
        // [2][1] follows level 1, or level 0 when type-0 sites are imputed
        // from Panel 1; [1][0] exists only then.
        if (type0_from_panel1) {
            expect_haploid(last, 2, 1, 0.625, 0.375, 0.25);
            expect_haploid(last, 1, 0, 0.625, 0.375, 0.25);
        } else {
            expect_haploid(last, 2, 1, 17.0 / 32, 15.0 / 32, 1.0 / 16);
            expect_haploid(last, 1, 0, 0, 0, 0);
        }
    }
}

TEST(SwitchRates, TypeZeroPassOfPanelOneInTheFirstStage) {
    model_run m;
    m.run.params.h = {"r.hap", "r2.hap"};
    m.run.params.use_panel1_for_type0_imputation = true;
    m.run.params.stage_one = true;
    m.set_counts(2);
    m.add(100, 0, 0);
    m.add(200, 4 * L, 0);
    m.call([](data& r) { r.set_switch_rates(false); });
    expect_haploid(m.site(1), 1, 0, 0.625, 0.375, 0.25);
}

TEST(SwitchRates, HaploidTablesOfAStudyPanelAlone) {
    for (bool haploid : {false, true}) {
        model_run m;
        m.run.type_bound = 4;
        m.run.params.haploid_g = haploid;
        m.set_counts(2);
        m.add(100, 0, 3);
        snp& second = m.add(200, 4 * L, 3);
        second.trans_haploid[2][2] = {7, 7};
        m.call([](data& r) { r.set_switch_rates(false); });
        expect_near(pair2{5.0 / 8, 3.0 / 8}, second.trans_diploid_single[1], "diploid");
        expect_near(haploid ? pair2{0.625, 0.375} : pair2{7, 7}, second.trans_haploid[2][2], "haploid");
    }
}

TEST(SwitchRates, WholePoolCountsOnReset) {
    model_run m;
    m.run.type_bound = 4;
    m.set_counts(80);
    m.set_counts(2, true);
    m.add(100, 0, 3);
    m.add(200, 4 * L, 3);
    m.call([](data& r) { r.set_switch_rates(true); });
    expect_near(pair2{5.0 / 8, 3.0 / 8}, m.site(1).trans_diploid_single[1], "reset");
}

TEST(SwitchRates, TypeZeroFromPanelOneNeedsPanelOne) {
    model_run m;
    m.run.params.h = {"r.hap"};
    m.run.params.use_panel1_for_type0_imputation = true;
    m.set_counts(2);
    m.add(100, 0, 2);
    EXPECT_EQ(1, m.call([](data& r) { r.set_switch_rates(false); }));
    EXPECT_EQ("\nERROR: The -use_panel1_for_type0_imputation option needs a second reference panel (-g_ref, "
              "or a second -h file).\n\n",
              m.out);
    m.run.params.stage_one = true;  // the first stage imputes from Panel 0 alone
    EXPECT_EQ(-1, m.call([](data& r) { r.set_switch_rates(false); }));
}
