// theta per update kind: the values for the worked state counts, which kinds
// receive one in which runs, and the whole-pool reset.
#include <gtest/gtest.h>

#include "model_run.hpp"
#include "setup/model_tables.h"

TEST(Theta, WorkedStateCounts) {
    struct {
        int n;
        double theta, tolerance;
    } const cases[] = {
        {2, 1.0, 0},
        {3, 2.0 / 3.0, 1e-15},
        {10, 2520.0 / 7129.0, 1e-15},  // 1 + 1/2 + ... + 1/9 = 7129/2520
        {80, 0.201898684, 1e-9},
        {2000, 0.1222812, 1e-7},
        // Fewer than two states: no theta.
        {1, -1.0, 0},
        {0, -1.0, 0},
        {-1, -1.0, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.theta, theta_for_states(c.n), c.tolerance) << c.n;
}

TEST(Theta, KindsFilledDependOnTheRun) {
    const int always[][3] = {{0, 0, 0}, {0, 2, 0}, {0, 2, 1}, {1, 1, 1}, {1, 2, 2}};
    struct {
        const char* name;
        std::function<void(data&)> options;
        std::vector<std::array<int, 3>> extra;  // kinds filled besides those always filled
    } const cases[] = {
        {"plain run", [](data&) {}, {}},
        {"-fill_holes", [](data& r) { r.params.fill_holes = true; }, {{0, 0, 1}, {0, 0, 2}, {0, 1, 2}}},
        {"-use_panel1_for_type0_imputation", [](data& r) { r.params.use_panel1_for_type0_imputation = true; },
         {{0, 1, 0}}},
        // The type-0 pass of Panel 1 runs in the first stage too.
        {"-use_panel1_for_type0_imputation -stage_one",
         [](data& r) {
             r.params.use_panel1_for_type0_imputation = true;
             r.params.stage_one = true;
         },
         {{0, 1, 0}}},
        {"-known_haps_g", [](data& r) { r.params.known_haps_g = "k.haps"; }, {{0, 2, 2}}},
        // Haploid study individuals are swept with [0][2][2]: they get a theta
        // without known haplotypes too.
        {"-haploid_g", [](data& r) { r.params.haploid_g = true; }, {{0, 2, 2}}},
        {"males on chromosome X",
         [](data& r) {
             r.chrx_haploid_males = true;
             r.n_haploid_inds = {0, 3};
         },
         {{0, 2, 2}}},
        {"chromosome X without study males",
         [](data& r) {
             r.chrx_haploid_males = true;
             r.n_haploid_inds = {3, 0};
         },
         {}},
    };
    for (const auto& c : cases) {
        model_run m;
        m.set_counts(10);
        c.options(m.run);
        m.run.theta[0][1][1] = 7.0;  // never filled
        m.run.set_theta_panel(false);
        std::set<std::array<int, 3>> filled(c.extra.begin(), c.extra.end());
        for (const auto& k : always) filled.insert({k[0], k[1], k[2]});
        for (int p = 0; p < 2; ++p)
            for (int u = 0; u < 3; ++u)
                for (int d = 0; d < 3; ++d) {
                    const double expected = filled.count({p, u, d}) ? 2520.0 / 7129.0 : (p == 0 && u == 1 && d == 1 ? 7.0 : 0.0);
                    EXPECT_NEAR(expected, m.run.theta[p][u][d], 1e-15) << c.name << " [" << p << "][" << u << "][" << d << "]";
                }
    }
}

TEST(Theta, ResetUsesTheWholePoolAndKeepsKindsNotFilled) {
    model_run m;
    m.set_counts(80);
    m.set_counts(2000, true);
    m.run.n_states[1][2][2] = 1;  // one state: no theta
    m.run.set_theta_panel(false);
    EXPECT_NEAR(0.201898684, m.run.theta[0][2][0], 1e-9);
    EXPECT_EQ(-1.0, m.run.theta[1][2][2]);
    EXPECT_EQ(0.0, m.run.theta[0][0][1]);  // hole filling off

    m.run.theta[0][0][1] = 0.5;
    m.run.set_theta_panel(true);
    EXPECT_NEAR(0.1222812, m.run.theta[0][2][0], 1e-7);
    EXPECT_NEAR(0.1222812, m.run.theta[1][2][2], 1e-7);
    EXPECT_EQ(0.5, m.run.theta[0][0][1]);
}
