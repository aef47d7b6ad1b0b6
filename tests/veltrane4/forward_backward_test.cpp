// The run's one-pass imputation, which keeps only every K-th forward row and
// recomputes the rows of each stretch of K blocks in the backward pass: its
// dosages must be those of the pair that keeps the whole block table.
#include "stretch_fixture.hpp"

#include <cmath>

namespace {

TEST(Veltrane4Stretches, SameDosagesForEveryStretchLength) {
    for (double epsilon : {-1.0, 0.02}) {
        SCOPED_TRACE("epsilon " + std::to_string(epsilon));
        stretch_fixture f(9, 4, 660, epsilon);
        const std::size_t B = static_cast<std::size_t>(f.d.n_blocks);
        ASSERT_EQ(220u, B);
        for (int h = 0; h < 4; ++h) {
            f.d.forward_backward(h);
            f.d.predict(h);
        }
        const std::vector<uint16_t> plain = f.dosages();
        // The forward rows grow past the rescaling bound inside the run, so
        // the recomputed stretches start from rescaled checkpoints too.
        bool rescaled = false;
        for (std::size_t b = 1; b + 1 < B; ++b) rescaled = rescaled || f.d.forward_sums[b] == 1.0;
        if (epsilon == -1.0) {
            EXPECT_TRUE(rescaled);
        }
        for (std::size_t K : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(15), B - 1, B, B + 3,
                              std::size_t(0)}) {
            std::fill(f.d.dosages.get(), f.d.dosages.get() + f.d.dosages.size(), uint16_t(0));
            for (int h = 0; h < 4; ++h) f.d.impute(h, K);
            ASSERT_EQ(plain, f.dosages()) << "stretch " << K;
        }
    }
}

// The dosage of every reference-only site from the block posteriors, summed
// directly over the reference haplotypes that carry allele 1 (the
// prediction sums over the shorter of the carrier and non-carrier lists).
TEST(Veltrane4Stretches, DosagesFromThePosteriorsOfTheCarriers) {
    stretch_fixture f(9, 4, 660, -1.0);
    const std::size_t N = 9, S = 4;
    const double e = f.d.mutation_rate();
    int complemented = 0;
    for (uint8_t c : f.d.type1_complement) complemented += c;
    EXPECT_GT(complemented, 50);
    for (int h = 0; h < 4; ++h) {
        f.d.impute(h, 5);
        f.d.forward_backward(h);
        std::size_t checked = 0;
        for (std::size_t i = 0; i < f.d.interval_sites.size(); ++i) {
            const interval_site& site = f.d.interval_sites[i];
            if (site.type != 1) continue;
            const std::vector<int>& alleles = f.ref_alleles[static_cast<std::size_t>(site.position - 1000) / 100];
            double p = 0;
            for (std::size_t k = 0; k < N; ++k)
                if (alleles[k] == 1)
                    p += site.weight1 * f.d.block_probs[static_cast<std::size_t>(site.block1) * N + k] +
                         (site.weight1 == 1.0f ? 0.0 : site.weight2 * f.d.block_probs[static_cast<std::size_t>(site.block2) * N + k]);
            const double q = e * (1 - p) + (1 - e) * p;
            const double expected = std::floor(65535.0 * q / (p * e + (1 - p) * (1 - e) + q));
            ASSERT_NEAR(expected, f.d.dosages[i * S + static_cast<std::size_t>(h)], 1.0) << "h " << h << " site " << i;
            ++checked;
        }
        EXPECT_EQ(440u, checked);
    }
}

// A run of one block: a single stretch, no backward step.
TEST(Veltrane4Stretches, SingleBlock) {
    stretch_fixture f(5, 2, 3, -1.0);
    ASSERT_EQ(1, f.d.n_blocks);
    for (int h = 0; h < 2; ++h) {
        f.d.forward_backward(h);
        f.d.predict(h);
    }
    const std::vector<uint16_t> plain = f.dosages();
    std::fill(f.d.dosages.get(), f.d.dosages.get() + f.d.dosages.size(), uint16_t(0));
    for (int h = 0; h < 2; ++h) f.d.impute(h, 1);
    EXPECT_EQ(plain, f.dosages());
}

}  // namespace
