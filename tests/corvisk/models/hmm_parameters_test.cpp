#include "models/hmm_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A variant set with the given positions and genetic positions (cM).
void fill(snp_set& set, const std::vector<int>& bp, const std::vector<double>& cm) {
    for (size_t i = 0; i < bp.size(); i++) {
        snp* s = new snp(bp[i], "A", "G");
        s->cm = cm[i];
        set.put(s);
    }
}

}  // namespace

TEST(hmmParameters, MapFormWithWorkedValues) {
    snp_set set;
    fill(set, {1000, 2000, 3000, 4000}, {1.0, 1.5, 1.5, 1.75});
    hmm_parameters M;
    M.initialise(set, 10000);  // 4 Ne / 100 = 400 per cM
    ASSERT_EQ(3u, M.rho.size());
    EXPECT_DOUBLE_EQ(200.0, M.rho[0]);
    EXPECT_EQ(1e-5, M.rho[1]);  // two variants at one genetic position
    EXPECT_DOUBLE_EQ(100.0, M.rho[2]);

    M.update(10, 4);
    // nH = 10: H = 1 + 1/2 + ... + 1/8 = 761/280, theta = 280/761.
    EXPECT_NEAR(0.017743979721166033, M.ed, 1e-15);
    EXPECT_NEAR(0.982256020278834, M.ee, 1e-15);
    EXPECT_DOUBLE_EQ(1.0, M.ee + M.ed);
    EXPECT_DOUBLE_EQ(M.ee / 4, M.eek);
    EXPECT_DOUBLE_EQ(M.ed / 4, M.edk);
    // The redraw rate is scaled by nH, the switch to one haplotype by K.
    EXPECT_NEAR(2.061153622438558e-09, M.t[0], 1e-20);
    EXPECT_DOUBLE_EQ(std::exp(-1e-6), M.t[1]);
    EXPECT_LT(M.t[1], 1.0);
    EXPECT_DOUBLE_EQ(std::exp(-10.0), M.t[2]);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(1.0 - M.t[i], M.nt[i]);
        EXPECT_DOUBLE_EQ(M.nt[i] / 4, M.ntk[i]);
    }
}

TEST(hmmParameters, RateFormAndSmallSets) {
    snp_set set;
    fill(set, {5000, 6000, 6000}, {0, 0, 0});
    hmm_parameters M;
    M.initialise(set, 0.0004);
    ASSERT_EQ(2u, M.rho.size());
    EXPECT_DOUBLE_EQ(0.4, M.rho[0]);
    EXPECT_EQ(1e-5, M.rho[1]);

    // One variant: no interval; update sets only the emissions.
    snp_set one;
    fill(one, {100}, {0.3});
    M.initialise(one, 15000);
    EXPECT_TRUE(M.rho.empty() && M.t.empty() && M.nt.empty() && M.ntk.empty());
    M.update(3, 3);  // H = 1, theta = 1
    EXPECT_DOUBLE_EQ(0.125, M.ed);
    EXPECT_DOUBLE_EQ(0.875, M.ee);

    // Two haplotypes or fewer: the harmonic sum is empty; the constants stay finite.
    M.update(2, 2);
    EXPECT_TRUE(std::isfinite(M.ee) && std::isfinite(M.ed));
    EXPECT_DOUBLE_EQ(1.0, M.ee + M.ed);
}

TEST(hmmParameters, SwitchProbabilitiesGivenDirectly) {
    snp_set set;
    fill(set, {1, 2, 3, 4}, {0.0, 0.1, 0.2, 0.3});
    hmm_parameters M;
    M.initialise(set, 1000);
    M.update(20, 5);
    const double ee = M.ee, r0 = M.rho[0];
    std::vector<double> p = {0.2, 1e-7, 0.0};
    M.update(p, 4);
    EXPECT_EQ(std::vector<double>({0.0, 0.0, 0.0}), p);
    EXPECT_DOUBLE_EQ(0.8, M.t[0]);
    EXPECT_DOUBLE_EQ(0.2, M.nt[0]);
    EXPECT_DOUBLE_EQ(0.05, M.ntk[0]);
    EXPECT_DOUBLE_EQ(1e-5, M.nt[1]);  // raised to the floor
    EXPECT_DOUBLE_EQ(1.0 - 1e-5, M.t[2]);
    EXPECT_DOUBLE_EQ(2.5e-6, M.ntk[2]);
    EXPECT_EQ(ee, M.ee);
    EXPECT_EQ(r0, M.rho[0]);
}
