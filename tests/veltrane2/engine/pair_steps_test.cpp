// The pair-matrix kernels of pair_steps.h against plain loops written from
// the model, on sizes that leave every remainder of the vector widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/pair_steps.h"
#include "wide_paths.hpp"

TEST(PairKernels, StreamedCopyEqualsTheSourceAndLeavesTheRestAlone) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Every destination offset within a 64-byte line, lengths around the
    // vector widths and a long run; the guard values around it must stay.
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 15u, 17u, 3241u}) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", n " + std::to_string(n));
            std::vector<double> from(n);
            for (double& v : from) v = u(rng);
            if (n > 2) from[1] = 1e-300 * 1e-10;  // a subnormal copies as it is
            std::vector<double> to(n + 16, -7.0);
            stream_values(to.data() + offset, from.data(), n);
            for (std::size_t k = 0; k < to.size(); ++k) {
                if (k >= offset && k < offset + n)
                    ASSERT_EQ(0, std::memcmp(&to[k], &from[k - offset], sizeof(double))) << "value " << k - offset;
                else
                    ASSERT_EQ(-7.0, to[k]) << "guard " << k;
            }
        }
    }
}

TEST(PairKernels, StateWeightsAreTheMovedSumsOfEveryState) {
    // x1 (S[m] + D[m]) for every state, whatever the count's remainder by
    // the vector width; nothing past n is touched.
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 8u, 81u}) {
        SCOPED_TRACE("n " + std::to_string(n));
        std::vector<double> sums(n + 1), diagonal(n + 1);
        for (std::size_t m = 0; m <= n; ++m) {
            sums[m] = u(rng);
            diagonal[m] = u(rng);
        }
        const std::vector<double> before = sums;
        const double x1 = 0.013;
        state_weights(sums.data(), diagonal.data(), n, x1);
        for (std::size_t m = 0; m < n; ++m) ASSERT_EQ(x1 * (before[m] + diagonal[m]), sums[m]) << m;
        ASSERT_EQ(before[n], sums[n]);
    }
}

TEST(PairKernels, AllelesFromWordsAreTheBitsAtTheShift) {
    // Every shift, counts round the eight-state steps; nothing past K is
    // touched. The portable path, and the wide one where the processor has
    // it.
    const wide_paths_back_on on_exit;
    const bool wide_too = use_wide_vectors(true);
    std::mt19937_64 rng(8);
    for (const bool wide : {false, true}) {
        if (wide && !wide_too) continue;
        ASSERT_EQ(wide, use_wide_vectors(wide));
        for (const int K : {0, 1, 7, 8, 9, 16, 80, 83})
            for (unsigned shift = 0; shift < 64; ++shift) {
                SCOPED_TRACE("K " + std::to_string(K) + ", shift " + std::to_string(shift) +
                             (wide ? ", wide path" : ", portable path"));
                const std::size_t k = static_cast<std::size_t>(K);
                std::vector<std::uint64_t> words(k);
                for (auto& w : words) w = rng();
                std::vector<std::uint8_t> allele(k + 1, 7);
                std::vector<std::int64_t> mask(k + 1, 7);
                alleles_from_words(words.data(), K, shift, allele.data(), mask.data());
                for (std::size_t m = 0; m < k; ++m) {
                    const bool one = (words[m] >> shift) & 1;
                    ASSERT_EQ(one ? 1 : 0, allele[m]) << m;
                    ASSERT_EQ(one ? -1 : 0, mask[m]) << m;
                }
                ASSERT_EQ(7, allele[k]);
                ASSERT_EQ(7, mask[k]);
            }
    }
}

namespace {

// One unordered step's inputs on K states, drawn at random, and the arrays
// it writes.
struct unordered_case {
    int K;
    std::vector<double> pairs, keep, weight, next_sums, next_diagonal;
    std::vector<std::int64_t> mask;
    std::vector<std::uint8_t> allele;
    double stay = 0.0, both_move = 0.0, emission[2][2] = {{0.0, 0.0}, {0.0, 0.0}};

    unordered_case(int k, std::mt19937& rng) : K(k) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const std::size_t n = triangle_size(K), s = static_cast<std::size_t>(K);
        pairs.resize(n);
        for (double& v : pairs) v = u(rng);
        keep.assign(n, -1.0);
        weight.resize(s);
        for (double& v : weight) v = 0.01 * u(rng);
        next_sums.assign(s, 0.0);
        next_diagonal.assign(s, 0.0);
        allele.resize(s);
        mask.resize(s);
        for (std::size_t m = 0; m < s; ++m) {
            allele[m] = u(rng) < 0.4 ? 1 : 0;
            mask[m] = allele[m] ? -1 : 0;
        }
        stay = 0.9 + 0.1 * u(rng);
        both_move = 1e-4 * u(rng);
        const double e[3] = {u(rng), u(rng), u(rng)};
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) emission[a][b] = e[a + b];
    }

    pair_step step(bool with_keep) {
        pair_step s{};
        s.pairs = pairs.data();
        s.keep = with_keep ? keep.data() : nullptr;
        s.weight = weight.data();
        s.allele_mask = mask.data();
        s.allele = allele.data();
        s.next_sums = next_sums.data();
        s.next_diagonal = next_diagonal.data();
        s.stay = stay;
        s.both_move = both_move;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) s.emission[a][b] = emission[a][b];
        s.K = K;
        return s;
    }
};

// K values around the vector widths (4 and 8 values), with both parities of K.
const int unordered_sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 31, 33, 80};

}  // namespace

TEST(PairKernels, UnorderedStepEqualsThePlainSumOverPairs) {
    // The new values from the model written out pair by pair: a pair {i, j}
    // off the diagonal keeps its value (x0), has one of its states move
    // (the other's per-state weight) or both (2 x2 T, either order), times
    // its emission; S[m] sums every pair holding m (the diagonal once). With
    // a kept copy the step goes row by row, without one two rows at a time
    // (four where the processor has AVX-512).
    std::mt19937 rng(11);
    for (bool with_keep : {true, false})
        for (int K : unordered_sizes) {
            SCOPED_TRACE("K = " + std::to_string(K) + (with_keep ? ", kept" : ", not kept"));
            unordered_case c(K, rng);
            const std::vector<double> before = c.pairs;
            pair_step s = c.step(with_keep);
            const double total = unordered_pair_step(s);
            std::vector<double> sums(static_cast<std::size_t>(K), 0.0);
            double expected_total = 0.0;
            for (int i = 0; i < K; ++i)
                for (int j = 0; j <= i; ++j) {
                    const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(i + 1) / 2 +
                                           static_cast<std::size_t>(j);
                    const std::size_t si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
                    const double moved = i == j ? c.both_move + c.weight[si]
                                                : 2.0 * c.both_move + c.weight[si] + c.weight[sj];
                    const double v = (c.stay * before[at] + moved) * c.emission[c.allele[si]][c.allele[sj]];
                    EXPECT_NEAR(v, c.pairs[at], 1e-14 * v) << "pair " << i << ", " << j;
                    if (with_keep) {
                        EXPECT_EQ(c.pairs[at], c.keep[at]) << "kept pair " << i << ", " << j;
                    }
                    sums[si] += v;
                    if (j != i) sums[sj] += v;
                    if (j == i) {
                        EXPECT_EQ(c.pairs[at], c.next_diagonal[si]) << "diagonal " << i;
                    }
                    expected_total += v;
                }
            for (int m = 0; m < K; ++m)
                EXPECT_NEAR(sums[static_cast<std::size_t>(m)], c.next_sums[static_cast<std::size_t>(m)],
                            1e-13 * sums[static_cast<std::size_t>(m)])
                    << "state " << m;
            EXPECT_NEAR(expected_total, total, 1e-13 * expected_total);
        }
}

TEST(PairKernels, UnorderedStepGivesTheSameBitsWithAndWithoutAKeptCopy) {
    // With a kept copy the step goes row by row; without one it takes two
    // rows at a time, or on the wide path (where the processor has AVX-512)
    // four rows (then two, then one) with eight pairs per instruction; the
    // sizes below end in each of those, and where the processor has both
    // paths without a copy, both run here. The walks replay steps without a
    // copy and read sweeps that kept some, so every value, sum and total
    // must be the same to the bit.
    const wide_paths_back_on on_exit;
    const bool wide_too = use_wide_vectors(true);
    std::mt19937 rng(13);
    for (int K : unordered_sizes) {
        unordered_case kept(K, rng);
        const unordered_case start = kept;
        const double kept_total = unordered_pair_step(kept.step(true));
        for (const bool wide : {false, true}) {
            if (wide && !wide_too) continue;
            SCOPED_TRACE("K = " + std::to_string(K) + (wide ? ", wide path" : ", portable path"));
            ASSERT_EQ(wide, use_wide_vectors(wide));
            unordered_case plain = start;
            const double plain_total = unordered_pair_step(plain.step(false));
            EXPECT_TRUE(same_bits(kept.pairs, plain.pairs));
            EXPECT_TRUE(same_bits(kept.next_sums, plain.next_sums));
            EXPECT_TRUE(same_bits(kept.next_diagonal, plain.next_diagonal));
            EXPECT_EQ(0, std::memcmp(&kept_total, &plain_total, sizeof(double)));
        }
    }
}

TEST(PairKernels, OrderedStepEqualsThePlainSumOverPairs) {
    // Ordered pairs (i, j) with an emission that depends on which state
    // copies which allele (as where the phase is known): new F[i][j] =
    // (x0 F + x2 T + w[i] + w[j]) e(a_i, a_j); S[m] = row m plus column m.
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int K : unordered_sizes) {
        SCOPED_TRACE("K = " + std::to_string(K));
        unordered_case c(K, rng);
        const std::size_t k = static_cast<std::size_t>(K);
        c.pairs.resize(square_size(K));
        for (double& v : c.pairs) v = u(rng);
        c.keep.assign(square_size(K), -1.0);
        c.emission[0][1] = 0.25 * c.emission[1][0];
        const std::vector<double> before = c.pairs;
        pair_step s = c.step(true);
        const double total = ordered_pair_step(s);
        std::vector<double> sums(k, 0.0);
        double expected_total = 0.0;
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = 0; j < k; ++j) {
                const std::size_t at = i * k + j;
                const double v = (c.stay * before[at] + c.both_move + c.weight[i] + c.weight[j]) *
                                 c.emission[c.allele[i]][c.allele[j]];
                EXPECT_NEAR(v, c.pairs[at], 1e-14 * v) << "pair " << i << ", " << j;
                EXPECT_EQ(c.pairs[at], c.keep[at]) << "kept pair " << i << ", " << j;
                sums[i] += v;
                sums[j] += v;
                expected_total += v;
            }
        for (std::size_t m = 0; m < k; ++m) EXPECT_NEAR(sums[m], c.next_sums[m], 1e-13 * sums[m]) << "state " << m;
        EXPECT_NEAR(expected_total, total, 1e-13 * expected_total);
    }
}
