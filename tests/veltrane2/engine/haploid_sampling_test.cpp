// The haploid path samplers: path frequencies over many draws against the
// exact posterior of every copying path (chi-square), the number of draws
// each call takes, the redrawn alleles and the hole filling of a panel.
#include <gtest/gtest.h>

#include <map>

#include "haploid_fixture.hpp"

namespace {

// Three states over three sites (27 paths); the second input allele missing.
haploid_case three_by_three() {
    haploid_case hc;
    hc.c = 0, hc.d = 0, hc.lambda = 0.15;
    hc.observed = {1, 2, 0};
    hc.alleles = {{0, 1, 1}, {1, 0, 1}, {0, 1, 1}};
    hc.rho = {0, 0.8, 1.6};
    return hc;
}

std::vector<int> drawn_path(haploid_run& r) {
    std::vector<int> path;
    for (int l = 0; l < r.cs.L(); ++l) path.push_back(r.site(static_cast<std::size_t>(l)).hap_state);
    return path;
}

// Pearson's statistic of path counts against the enumerated posterior.
double chi_square(const haploid_case& hc, const std::map<std::vector<int>, int>& counts, int n) {
    const double total = hc.total();
    double chi2 = 0;
    hc.each_path([&](const std::vector<int>& p) {
        const double expected = n * hc.path_weight(p) / total;
        const auto it = counts.find(p);
        const double seen = it == counts.end() ? 0 : it->second;
        chi2 += (seen - expected) * (seen - expected) / expected;
    });
    return chi2;
}

// 99.9% point of the chi-square distribution with 26 degrees of freedom.
const double chi2_26_999 = 54.05;

TEST(HaploidSampling, PathFrequenciesOfBothSamplersMatchTheExactPosterior) {
    const haploid_case hc = three_by_three();
    const int n = 40000;
    for (bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive inference" : "older sampler");
        haploid_run r(hc);
        counting_generator generator(recursive ? 0.125 : 0.375);
        std::map<std::vector<int>, int> counts;
        int ones = 0;
        ASSERT_EQ(-1, r.call([&](data& run) {
            run.forward_sweep_haploid(0, 0, 0, 0);
            for (int t = 0; t < n; ++t) {
                if (recursive)
                    run.infer_recursive_haploid(true, false, false, false, 0, 0, 0, 0, 0, 0, false, false);
                else
                    run.sample_haplotype(0, 0, 0, 0, false);
                ++counts[drawn_path(r)];
                ones += r.site(1).haps[0][0];
            }
        }));
        EXPECT_LT(chi_square(hc, counts, n), chi2_26_999);
        // One draw per site for the path and one for the missing allele.
        EXPECT_EQ(4L * n, generator.draws);
        EXPECT_EQ(2LL * n, r.run.hap_sampling_successes + r.run.hap_sampling_failures);
        // The redrawn allele follows the copied state through the mutation model.
        const double p = hc.allele_one(1);
        EXPECT_NEAR(p, static_cast<double>(ones) / n, 4 * std::sqrt(p * (1 - p) / n));
        // The observed alleles stay as they are.
        EXPECT_EQ(1, r.site(0).haps[0][0]);
        EXPECT_EQ(0, r.site(2).haps[0][0]);
    }
}

// With one state every step keeps it: only stays are counted.
TEST(HaploidSampling, SingleStateAlwaysStays) {
    haploid_case hc;
    hc.c = 0, hc.d = 0, hc.lambda = 0.3;
    hc.observed = {1, 2, 0, 1};
    hc.alleles = {{1}, {0}, {0}, {1}};
    hc.rho = {0, 0.1, 0.2, 0.3};
    haploid_run r(hc);
    counting_generator generator(0.5);
    ASSERT_EQ(-1, r.call([](data& run) {
        run.forward_sweep_haploid(0, 0, 0, 0);
        run.sample_haplotype(0, 0, 0, 0, false);
    }));
    EXPECT_EQ(3, r.run.hap_sampling_successes);
    EXPECT_EQ(0, r.run.hap_sampling_failures);
    EXPECT_EQ(5, generator.draws);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(0, r.site(static_cast<std::size_t>(l)).hap_state);
}

// Counting the draws of a stored iteration: a reference-only run adds two
// per allele 1, and only inside the output window.
TEST(HaploidSampling, CountedDrawsAddToTheSitesAlleleTotals) {
    haploid_case hc = three_by_three();
    hc.observed = {2, 2, 2};
    for (bool reference_only : {false, true}) {
        haploid_run r(hc);
        r.run.reference_only_run = reference_only;
        r.run.interval_end = 2000;  // the third site lies outside
        counting_generator generator(0.75);
        ASSERT_EQ(-1, r.call([](data& run) {
            run.forward_sweep_haploid(0, 0, 0, 0);
            run.sample_haplotype(0, 0, 0, 0, true);
        }));
        for (int l = 0; l < 3; ++l) {
            const snp& s = r.site(static_cast<std::size_t>(l));
            const int expected = l < 2 ? (reference_only ? 2 : 1) * s.haps[0][0] : 0;
            EXPECT_EQ(expected, s.sampled_allele_sum) << "site " << l;
        }
        EXPECT_EQ(6, generator.draws);
    }
}

// Hole filling of Panel 0 from Panel 1: the holes get alleles drawn from the
// copied states, the other alleles stay, and each call takes one draw per
// site plus one per hole.
TEST(HaploidSampling, HoleFillingDrawsTheHolesFromTheirPosterior) {
    haploid_case hc;
    hc.c = 0, hc.d = 1, hc.lambda = 0.1;
    hc.types = {1, 2, 1, 2};
    hc.observed = {1, 2, 0, 2};
    hc.alleles = {{1, 0, 0}, {1, 0, 1}, {0, 1, 0}, {0, 0, 1}};
    hc.rho = {0, 0.5, 0.9, 0.3};
    haploid_run r(hc);
    r.keep_enumerated_forward();
    counting_generator generator(0.625);
    const int n = 20000;
    int ones1 = 0, ones3 = 0;
    ASSERT_EQ(-1, r.call([&](data& run) {
        for (int t = 0; t < n; ++t) {
            run.sample_haplotype_hole_filling(0, 0, 1, false);
            ones1 += r.site(1).haps[0][0];
            ones3 += r.site(3).haps[0][0];
            r.site(1).haps[0][0] = r.site(3).haps[0][0] = 2;
        }
    }));
    EXPECT_EQ(6L * n, generator.draws);
    for (auto [l, ones] : {std::pair<int, int>{1, ones1}, {3, ones3}}) {
        const double p = hc.allele_one(l);
        EXPECT_NEAR(p, static_cast<double>(ones) / n, 4 * std::sqrt(p * (1 - p) / n)) << "site " << l;
    }
    EXPECT_EQ(1, r.site(0).haps[0][0]);
    EXPECT_EQ(0, r.site(2).haps[0][0]);
}

// One path draw for haplotype 0 of panel c copying panel d, on the older
// road or the default one.
void sample_on_road(data& run, bool old_road, int c, int d) {
    run.forward_sweep_haploid(0, 0, c, d);
    if (old_road)
        run.sample_haplotype(0, 0, c, d, false);
    else
        run.infer_recursive_haploid(true, false, false, false, -1, 0, 0, -1, c, d, false, false);
}

}  // namespace

// With -use_panel1_for_type0_imputation the sites of Panel 0 alone carry
// hap_type 1 (the study imputes them through Panel 1), while a Panel 1
// haplotype copying Panel 0 still needs its alleles drawn there, on either
// road; only the study haplotype goes by hap_type.
TEST(HaploidSampling, PanelOneAllelesAreDrawnAtTheSitesOfPanelZeroAlone) {
    haploid_case hc = three_by_three();
    hc.c = 1, hc.d = 0;
    hc.types = {0, 0, 0};
    hc.observed = {2, 2, 2};
    for (const bool old_road : {true, false}) {
        SCOPED_TRACE(old_road ? "-use_old_code" : "default");
        haploid_run r(hc);
        r.run.params.use_panel1_for_type0_imputation = true;
        for (int l = 0; l < 3; ++l) r.site(static_cast<std::size_t>(l)).hap_type = 1;
        counting_generator generator(0.25);
        ASSERT_EQ(-1, r.call([&](data& run) { sample_on_road(run, old_road, 1, 0); }));
        for (int l = 0; l < 3; ++l) EXPECT_LT(r.site(static_cast<std::size_t>(l)).haps[1][0], 2) << "site " << l;
    }
}

// A Panel 0 haplotype redraws its missing alleles wherever they are, also at
// sites the study panel shares (type 2): both roads take the same draws and
// leave the same alleles, and the redrawn allele is no longer the first guess.
TEST(HaploidSampling, MissingPanelZeroAllelesAreRedrawnAtEverySite) {
    haploid_case hc = three_by_three();
    hc.types = {0, 2, 2};
    hc.observed = {1, 2, 2};
    std::vector<std::vector<std::uint8_t>> alleles(2);
    std::vector<long> draws(2);
    for (const bool old_road : {true, false}) {
        SCOPED_TRACE(old_road ? "-use_old_code" : "default");
        haploid_run r(hc);
        counting_generator generator(0.35);
        ASSERT_EQ(-1, r.call([&](data& run) { sample_on_road(run, old_road, 0, 0); }));
        for (int l = 0; l < 3; ++l) alleles[old_road].push_back(r.site(static_cast<std::size_t>(l)).haps[0][0]);
        draws[old_road] = generator.draws;
    }
    EXPECT_EQ(alleles[0], alleles[1]);
    EXPECT_EQ(draws[0], draws[1]);
    EXPECT_EQ(5, draws[0]);  // a state at each of the three sites, an allele at each of the two missing
}
