// The recursive haploid inference: posterior allele probabilities and a
// haploid individual's genotype sums against the enumeration of every copying
// path, and the -mem_save_1 walk against the walk over kept forward values.
#include <gtest/gtest.h>

#include "haploid_fixture.hpp"
#include "setup/checkpoints.h"

namespace {

// A haploid study individual: typed 1, missing, typed 0, typed 1.
haploid_case haploid_study() {
    haploid_case hc;
    hc.c = 2, hc.d = 2, hc.lambda = 0.12;
    hc.observed = {1, 2, 0, 1};
    hc.alleles = {{0, 1, 1}, {1, 0, 1}, {0, 0, 1}, {1, 1, 0}};
    hc.rho = {0, 0.6, 0.2, 1.1};
    return hc;
}

void size_sums(haploid_run& r) {
    for (auto& entry : r.run.snps) {
        entry.second.gt_sums.assign(2, 1, 0.0);
        entry.second.allele_prob_sums.assign(2, 1, 0.0);
    }
}

TEST(HaploidInference, PosteriorsAndGenotypeSumsMatchEveryCopyingPath) {
    const haploid_case hc = haploid_study();
    haploid_run r(hc);
    r.run.params.pgs = true;
    r.run.params.print_allele_probs = true;
    size_sums(r);
    counting_generator generator(0.3);
    ASSERT_EQ(-1, r.call([](data& run) {
        run.forward_sweep_haploid(0, 0, 2, 2);
        run.infer_recursive_haploid(false, true, true, true, 0, 0, 1, 0, 2, 2, false, false);
    }));
    EXPECT_EQ(0, generator.draws);
    for (int l = 0; l < hc.L(); ++l) {
        const snp& s = r.site(static_cast<std::size_t>(l));
        // The allele probability uses the site's own observation, the
        // genotype sum leaves it out.
        EXPECT_NEAR(hc.allele_one(l), s.hap_allele_probs[1], 1e-12) << "site " << l;
        EXPECT_NEAR(hc.allele_one(l, true), s.gt_sums[1][0], 1e-12) << "site " << l;
        EXPECT_NEAR(hc.allele_one(l, true), s.allele_prob_sums[0][0], 1e-12) << "site " << l;
        EXPECT_EQ(0.0, s.gt_sums[0][0]);
    }
}

// Without a "-pgs" option a typed site adds its call, a missing one the
// posterior; known haplotypes add their allele, except where they read "?"
// (listed in the file, but not phase-known there): the posterior again.
TEST(HaploidInference, PlainRunsAddTypedAllelesAsTheyStand) {
    const haploid_case hc = haploid_study();
    haploid_run r(hc);
    r.run.params.print_allele_probs = true;
    size_sums(r);
    r.site(3).p2_in_known_haps = {true};
    r.site(3).p2_phase_known = {true};
    r.site(3).haps[2][0] = 1;
    r.site(1).p2_in_known_haps = {true};
    r.site(1).p2_phase_known = {false};
    ASSERT_EQ(-1, r.call([](data& run) {
        run.forward_sweep_haploid(0, 0, 2, 2);
        run.infer_recursive_haploid(false, true, true, false, 0, 0, 0, 0, 2, 2, false, false);
    }));
    const std::vector<double> expected = {1.0, hc.allele_one(1), 0.0, 1.0};
    for (int l = 0; l < hc.L(); ++l) {
        EXPECT_NEAR(expected[l], r.site(static_cast<std::size_t>(l)).allele_prob_sums[0][0], 1e-12) << "site " << l;
        EXPECT_EQ(0.0, r.site(static_cast<std::size_t>(l)).gt_sums[1][0]);
    }
}

// A longer sweep whose forward values are kept only at checkpoints: the
// sites 4 and 5 are neighbours (a checkpoint right after another) and the
// stretch 6..10 is longer than the buffer. Draws and probabilities are those
// of the walk over all kept values.
TEST(HaploidInference, MemorySavingWalkRecomputesTheSameValues) {
    haploid_case hc;
    hc.c = 0, hc.d = 0, hc.lambda = 0.08;
    const int L = 12;
    for (int l = 0; l < L; ++l) {
        hc.observed.push_back(l % 4 == 1 ? 2 : (l / 3) % 2);
        hc.alleles.push_back({l % 2, (l / 2) % 2, (l % 3 == 0) ? 1 : 0});
        hc.rho.push_back(l == 0 ? 0.0 : 0.3 + 0.1 * (l % 4));
    }
    std::vector<std::vector<int>> states(2);
    std::vector<std::vector<double>> probs(2);
    for (int saving = 0; saving < 2; ++saving) {
        haploid_run r(hc);
        if (saving) {
            r.run.params.mem_save_1 = true;
            r.site(4).checkpoint_flags = r.site(5).checkpoint_flags = checkpoint_bit(0, 0, 0);
            r.run.hap_forward_buffer.assign(3, r.run.hap_forward);
        }
        counting_generator generator(0.4);
        ASSERT_EQ(-1, r.call([](data& run) {
            run.forward_sweep_haploid(0, 0, 0, 0);
            run.infer_recursive_haploid(true, true, false, true, 0, 0, 0, 0, 0, 0, false, false);
        }));
        for (int l = 0; l < L; ++l) {
            const snp& s = r.site(static_cast<std::size_t>(l));
            states[saving].push_back(s.hap_state);
            probs[saving].push_back(s.hap_allele_probs[0]);
            if (saving && l != 0 && l != 4 && l != 5 && l != L - 1) {
                EXPECT_TRUE(s.fwd_hap.empty()) << "site " << l;
            }
        }
    }
    EXPECT_EQ(states[0], states[1]);
    for (int l = 0; l < L; ++l) EXPECT_NEAR(probs[0][l], probs[1][l], 1e-12) << "site " << l;
    EXPECT_NE(std::vector<int>(L, states[0][0]), states[0]);  // the path switches somewhere
}

}  // namespace
