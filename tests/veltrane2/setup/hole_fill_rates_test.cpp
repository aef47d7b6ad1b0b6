// Hole-filling switch rates: the panel with holes steps over them, the
// filling kind follows the filling panel's sites, and runs without a panel
// to fill are left alone.
#include <gtest/gtest.h>

#include <cmath>

#include "model_run.hpp"

namespace {

const double L = std::log(2.0);  // a distance of K L halves exp(-rho / K)

using pair2 = std::array<double, 2>;

void expect_pair(const pair2& expected, const pair2& got, const std::string& what) {
    EXPECT_NEAR(expected[0], got[0], 1e-12) << what;
    EXPECT_NEAR(expected[1], got[1], 1e-12) << what;
}

// Three type 2 sites at genetic positions 0, 4L, 8L, the middle one a hole
// (and the first one too when `first_is_hole`); their tables start at 7.
struct holes_run : model_run {
    explicit holes_run(bool first_is_hole = false) {
        set_counts(2);
        run.params.fill_holes = true;
        for (int k = 0; k < 3; ++k) {
            snp& s = add(100 * (k + 1), 4 * L * k, 2);
            s.ref_masked = k == 1 || (k == 0 && first_is_hole);
            for (auto& row : s.trans_haploid)
                for (auto& pair : row) pair = {7, 7};
            for (auto& row : s.trans_diploid_single) row = {7, 7};
            s.trans_diploid_product[0][0] = {7, 7};
        }
    }
    int fill() { return call([](data& r) { r.set_switch_rates_for_hole_filling(false); }); }
};

}  // namespace

TEST(HoleFillRates, PanelZeroStepsOverItsHoles) {
    holes_run m;
    m.run.params.h = {"r.hap"};  // no Panel 1: Panel 2 fills
    m.run.fill_target_panel = 0;
    m.run.fill_source_panel = 2;
    m.run.n_states[0][0][2] = 4;
    m.fill();
    EXPECT_EQ("\n-setting hole-filling switch rates\n", m.out);
    // The own kind over the whole 8L from the first site: E = 1/16.
    expect_pair({17.0 / 32, 15.0 / 32}, m.site(2).trans_haploid[0][0], "own kind after the hole");
    EXPECT_NEAR(1.0 / 16, m.site(2).no_switch_haploid[0][0], 1e-15);
    expect_pair({7, 7}, m.site(1).trans_haploid[0][0], "the hole keeps its own-kind values");
    // The filling kind [0][2] (K = 4) steps 4L at the hole and after it: E = 1/2.
    expect_pair({0.625, 0.125}, m.site(1).trans_haploid[0][2], "filling kind at the hole");
    expect_pair({0.625, 0.125}, m.site(2).trans_haploid[0][2], "filling kind after it");
    expect_pair({7, 7}, m.site(0).trans_haploid[0][2], "first site");
}

TEST(HoleFillRates, PanelOneStepsOverItsHolesWithEveryDiploidTable) {
    holes_run m;
    m.run.params.g_ref = "r.gen";
    m.run.fill_target_panel = 1;
    m.run.fill_source_panel = 2;
    m.fill();
    expect_pair({17.0 / 32, 15.0 / 32}, m.site(2).trans_diploid_single[0], "single chain after the hole");
    // The products step over the hole like the single chains they are made of.
    expect_pair({17.0 * 17 / 1024, 17.0 * 15 / 1024}, m.site(2).trans_diploid_product[0][0], "products");
    expect_pair({7, 7}, m.site(1).trans_diploid_single[0], "the hole");
    expect_pair({0.625, 0.375}, m.site(2).trans_haploid[1][2], "filling kind [1][2]");
}

TEST(HoleFillRates, FirstSiteHoleStartsNoOwnChain) {
    holes_run m(true);
    m.run.params.h = {"r.hap", "r2.hap"};  // Panel 1 fills
    m.run.fill_target_panel = 0;
    m.run.fill_source_panel = 1;
    m.fill();
    expect_pair({7, 7}, m.site(1).trans_haploid[0][0], "hole");
    expect_pair({7, 7}, m.site(2).trans_haploid[0][0], "first site of the own chain");
    expect_pair({0.625, 0.375}, m.site(2).trans_haploid[0][1], "filling kind [0][1]");
}

TEST(HoleFillRates, FillingChainSkipsSitesAbsentFromPanelOne) {
    holes_run m;
    m.run.params.h = {"r.hap", "r2.hap"};
    m.run.fill_target_panel = 0;
    m.run.fill_source_panel = 1;
    m.site(0).p1_masked = true;  // also when it is the first site of the table
    m.fill();
    // Panel 1 chain: the hole (4L) starts it; the last site steps 4L from it.
    expect_pair({7, 7}, m.site(1).trans_haploid[0][1], "first site of the filling chain");
    expect_pair({0.625, 0.375}, m.site(2).trans_haploid[0][1], "filling kind [0][1]");
}

TEST(HoleFillRates, RunsWithoutThatPanelToFillChangeNothing) {
    {
        holes_run m;  // neither -h nor -g_ref
        m.run.fill_target_panel = 0;
        EXPECT_EQ(-1, m.fill());
        EXPECT_EQ("", m.out);
        expect_pair({7, 7}, m.site(2).trans_haploid[0][0], "nothing to fill");
    }
    {
        holes_run m;
        m.run.params.h = {"r.hap"};
        m.run.fill_target_panel = -1;  // set-up found no hole
        m.fill();
        EXPECT_EQ("", m.out);
        expect_pair({7, 7}, m.site(2).trans_haploid[0][0], "no hole found");
    }
}
