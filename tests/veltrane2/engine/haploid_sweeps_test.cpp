// The haploid forward and backward sweeps against a brute-force enumeration
// of every copying path on tiny panels, rescaling on long sweeps, and the
// internal-consistency error of a site no copying state can explain.
#include <gtest/gtest.h>

#include <cmath>

#include "haploid_fixture.hpp"

namespace {

// Kinds, state counts, missing observations and site types worth covering.
std::vector<haploid_case> tiny_cases() {
    std::vector<haploid_case> cases;
    haploid_case a;  // Panel 0 haplotype copying Panel 0, one missing input
    a.c = 0, a.d = 0, a.lambda = 0.1;  // allele, a state's allele unknown at the last site
    a.observed = {0, 1, 2, 1};
    a.alleles = {{0, 1, 1}, {1, 1, 0}, {0, 1, 0}, {0, 2, 1}};
    a.rho = {0, 0.5, 2.0, 0.05};
    cases.push_back(a);
    haploid_case b;  // haploid study individual: calls 0 / 2 / missing
    b.c = 2, b.d = 2, b.lambda = 0.2;
    b.observed = {1, 2, 0};
    b.alleles = {{0, 1}, {1, 0}, {1, 1}};
    b.rho = {0, 1.0, 0.3};
    cases.push_back(b);
    haploid_case e;  // study haplotype copying Panel 1: type 1 sites unobserved
    e.c = 2, e.d = 1, e.lambda = 0.05;
    e.types = {2, 1, 2, 1};
    e.observed = {1, 2, 0, 2};
    e.alleles = {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}, {1, 0, 0}};
    e.rho = {0, 0.2, 0.7, 1.5};
    cases.push_back(e);
    haploid_case one;  // a single state
    one.c = 0, one.d = 0, one.lambda = 0.3;
    one.observed = {1, 0};
    one.alleles = {{1}, {1}};
    one.rho = {0, 0.4};
    cases.push_back(one);
    return cases;
}

TEST(HaploidSweeps, ForwardTotalsAndLikelihoodMatchEveryCopyingPath) {
    for (const haploid_case& hc : tiny_cases()) {
        SCOPED_TRACE("kind [" + std::to_string(hc.c) + "][" + std::to_string(hc.d) + "], K = " +
                     std::to_string(hc.K()));
        haploid_run r(hc);
        const double total = hc.total();
        double likelihood = 0;
        ASSERT_EQ(-1, r.call([&](data& run) {
            likelihood = run.forward_sweep_haploid_store_prob(0, 0, hc.c, hc.d);
        }));
        EXPECT_NEAR(total, r.kept_sum(hc.L() - 1), 1e-14 * total);
        EXPECT_NEAR(std::log10(total), likelihood, 1e-12);
        // The first site holds the start weights times the emissions.
        for (int i = 0; i < hc.K(); ++i)
            EXPECT_DOUBLE_EQ(hc.emit(hc.alleles[0][i], hc.observed[0]) / hc.K(), r.site(0).fwd_hap[i]);
        for (int l = 1; l < hc.L(); ++l) EXPECT_EQ(1.0, r.site(static_cast<std::size_t>(l)).fwd_scale);
    }
}

TEST(HaploidSweeps, BackwardSweepGivesTheEnumeratedAlleleProbabilities) {
    for (const haploid_case& hc : tiny_cases()) {
        SCOPED_TRACE("kind [" + std::to_string(hc.c) + "][" + std::to_string(hc.d) + "]");
        haploid_run r(hc);
        ASSERT_EQ(-1, r.call([&](data& run) {
            run.forward_sweep_haploid(0, 0, hc.c, hc.d);
            run.backward_sweep_haploid(0, 0, hc.c, hc.d);
            run.calculate_allele_probs(0, hc.c, hc.d, 1, false);
        }));
        for (int l = 0; l < hc.L(); ++l) {
            const snp& s = r.site(static_cast<std::size_t>(l));
            if (s.hap_type != hc.d) {
                EXPECT_EQ(-1.0, s.hap_allele_probs[1]) << "site " << l;
                continue;
            }
            EXPECT_NEAR(hc.allele_one(l), s.hap_allele_probs[1], 1e-12) << "site " << l;
            EXPECT_EQ(-1.0, s.hap_allele_probs[0]);
        }
    }
}

TEST(HaploidSweeps, SelfCheckLeavesTheSitesOwnObservationOut) {
    haploid_case hc = tiny_cases()[2];  // study haplotype copying Panel 1
    haploid_run r(hc);
    for (auto& s : r.run.snps) s.second.selfcheck_hap_probs = {{{-1.0, -1.0}, {-1.0, -1.0}}};
    ASSERT_EQ(-1, r.call([&](data& run) {
        run.forward_sweep_haploid(0, 0, 2, 1);
        run.backward_sweep_haploid(0, 0, 2, 1);
        run.calculate_allele_probs(0, 2, 1, 0, true);
    }));
    for (int l = 0; l < hc.L(); ++l) {
        const snp& s = r.site(static_cast<std::size_t>(l));
        if (hc.types[l] == 2) {
            EXPECT_NEAR(hc.allele_one(l, true), s.selfcheck_hap_probs[1][0], 1e-12) << "site " << l;
            EXPECT_EQ(-1.0, s.hap_allele_probs[0]);
        } else {
            EXPECT_NEAR(hc.allele_one(l), s.hap_allele_probs[0], 1e-12) << "site " << l;
        }
    }
}

// A long sweep whose sums fall below 1e-50: the sites record the sums they
// were rescaled from, and the likelihood is still the whole data's.
TEST(HaploidSweeps, RescalingKeepsTheLikelihoodOfTheWholeHaplotype) {
    haploid_case hc;
    hc.c = 0, hc.d = 0, hc.lambda = 1e-4;
    const int L = 60;
    for (int l = 0; l < L; ++l) {
        hc.observed.push_back(l % 3 == 0 ? 2 : 1);
        hc.alleles.push_back({l % 7 == 0 ? 1 : 0, 0, l % 11 == 0 ? 1 : 0});
        hc.rho.push_back(l == 0 ? 0.0 : 0.01 * (1 + l % 5));
    }
    // A plain forward pass in log space, normalised at every site.
    std::vector<double> f(3);
    double log_total = 0;
    for (int l = 0; l < L; ++l) {
        std::vector<double> g(3);
        for (int j = 0; j < 3; ++j) {
            double in = 0;
            if (l == 0)
                in = 1.0 / 3;
            else
                for (int i = 0; i < 3; ++i) in += f[i] * (i == j ? hc.stay(l) : hc.move(l));
            g[j] = in * hc.emit(hc.alleles[l][j], hc.observed[l]);
        }
        const double s = g[0] + g[1] + g[2];
        log_total += std::log10(s);
        for (int j = 0; j < 3; ++j) f[j] = g[j] / s;
    }
    haploid_run r(hc);
    double likelihood = 0;
    ASSERT_EQ(-1, r.call([&](data& run) { likelihood = run.forward_sweep_haploid_store_prob(0, 0, 0, 0); }));
    EXPECT_NEAR(log_total, likelihood, 1e-9);
    int rescaled = 0;
    for (int l = 1; l < L; ++l) {
        const double scale = r.site(static_cast<std::size_t>(l)).fwd_scale;
        if (scale != 1.0) {
            ++rescaled;
            EXPECT_LT(scale, 1e-50);
            EXPECT_NEAR(1.0, r.kept_sum(l), 1e-12);
        }
    }
    EXPECT_GE(rescaled, 2);
}

TEST(HaploidSweeps, SiteThatNoStateCanExplainEndsTheRun) {
    haploid_case hc = tiny_cases()[1];  // haploid study individual
    haploid_run r(hc);
    // A hand-made table without mutation: the observed allele 1 at the
    // third site is carried by no state there.
    auto& M = r.run.mutation_matrix[0][2][2];
    M[0] = {1.0, 0.0, 1.0, 0.0};
    M[1] = {0.0, 1.0, 1.0, 0.0};
    r.site(2).haps[2][1] = r.site(2).haps[2][2] = 0;
    r.site(2).gen_calls[1][0] = 2;
    EXPECT_EQ(1, r.call([](data& run) { run.forward_sweep_haploid(0, 0, 2, 2); }));
    EXPECT_NE(std::string::npos, r.out.find("ERROR: Internal consistency check failed"));
    EXPECT_NE(std::string::npos, r.out.find("at position 3000"));
    EXPECT_NE(std::string::npos, r.out.find("Please contact the authors for assistance."));
    EXPECT_EQ(std::string::npos, r.out.find("nan"));
}

TEST(HaploidSweeps, UpdateWithoutStatesEndsTheRun) {
    haploid_run r(tiny_cases()[0]);
    r.run.n_states[0][0][0] = -1;
    EXPECT_EQ(1, r.call([](data& run) { run.forward_sweep_haploid(0, 0, 0, 0); }));
    EXPECT_NE(std::string::npos, r.out.find("has no copying states"));
}

}  // namespace
