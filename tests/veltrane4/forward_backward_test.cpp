// The run's one-pass imputation, which keeps only every K-th forward row and
// recomputes the rows of each stretch of K blocks in the backward pass: its
// dosages must be those of the pair that keeps the whole block table.
#include "data.hpp"
#include "fixture.hpp"

#include <cmath>
#include <random>

namespace {

// A random panel (mosaics of three founders, so that the posteriors are far
// from uniform) with reference-only sites before the first typed site and
// between typed sites, and study-only sites, taken through every step up to
// the per-haplotype loop.
struct stretch_fixture {
    e2e::TempDir dir;
    data d;
    std::vector<std::vector<int>> ref_alleles;  // [site][haplotype]

    stretch_fixture(int N, int S, int sites, double epsilon) {
        std::mt19937 rng(2025);
        std::vector<std::vector<int>> founders(3, std::vector<int>(sites));
        for (auto& f : founders)
            for (int& a : f) a = static_cast<int>(rng() % 2);
        auto mosaic = [&](int n) {
            std::vector<std::string> rows(sites);
            ref_alleles.assign(sites, std::vector<int>());
            for (int k = 0; k < n; ++k) {
                int src = static_cast<int>(rng() % 3);
                for (int i = 0; i < sites; ++i) {
                    if (rng() % 8 == 0) src = static_cast<int>(rng() % 3);
                    const int a = rng() % 40 == 0 ? 1 - founders[src][i] : founders[src][i];
                    rows[i] += std::string(k ? " " : "") + std::to_string(a);
                    ref_alleles[i].push_back(a);
                }
            }
            return rows;
        };
        const std::vector<std::string> study = mosaic(S), ref = mosaic(N);
        v4test::panel p;
        std::string study_text;
        for (int i = 0; i < sites; ++i) {
            const long pos = 1000 + 100 * i;
            p.add(pos, "A", "G", ref[i]);
            if (i % 3 == 2) study_text += v4test::study_line("s", pos, "A", "G", study[i]);
            if (i % 50 == 7) study_text += v4test::study_line("s", pos + 50, "C", "T", study[i]);
        }
        v4test::write_inputs(dir, p, study_text);
        d.params.ref_hap_file = dir.file("ref.hap");
        d.params.legend_file = dir.file("ref.legend");
        d.params.study_haps_file = dir.file("study.haps");
        d.params.map_file = dir.file("gmap.txt");
        d.params.epsilon = epsilon;
        d.region_start = d.interval_start = 0;
        d.region_end = d.interval_end = 1000000;
        v4test::prepare_run(d);
    }

    std::vector<uint16_t> dosages() const { return {d.dosages.get(), d.dosages.get() + d.dosages.size()}; }
};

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
