// The sums over the carrying states against the class sums of the haploid
// kernels, taken over a byte row of the states' alleles read from the bits
// one by one: the same eight running sums in the same order, so the same
// bits; and against plain sums, so that the order is a real one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "carrier_sums.h"
#include "haploid_kernels.h"

TEST(CarrierSums, AreTheClassSumsOfTheCarryingStates) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Rows of 1 to 3 words, 8 to 16 (held in registers) and 32 (gathered);
    // K round the sixteen-state steps; carriers from none to all.
    for (const int n_rows : {40, 130, 1000, 1024, 2048})
        for (const int K : {1, 7, 8, 15, 16, 17, 33, 80})
            for (const int per_mille : {0, 30, 500, 1000}) {
                if (K > n_rows) continue;
                SCOPED_TRACE("rows " + std::to_string(n_rows) + ", K " + std::to_string(K) + ", carriers " +
                             std::to_string(per_mille) + "/1000");
                const int words = (n_rows + 63) / 64;
                std::vector<std::uint64_t> bits(static_cast<std::size_t>(words));
                for (int r = 0; r < n_rows; ++r)
                    if (static_cast<int>(rng() % 1000) < per_mille) bits[r / 64] |= std::uint64_t{1} << (r % 64);
                // Distinct rows, the last row among them so that the top bit
                // is read.
                std::vector<int> all(static_cast<std::size_t>(n_rows));
                for (int r = 0; r < n_rows; ++r) all[static_cast<std::size_t>(r)] = r;
                std::shuffle(all.begin(), all.end(), rng);
                std::iter_swap(all.begin(), std::find(all.begin(), all.end(), n_rows - 1));
                const std::vector<int> rows(all.begin(), all.begin() + K);
                // f and b hold exactly K values, so that a read past them
                // shows under the address sanitizer.
                std::vector<double> f(static_cast<std::size_t>(K)), b(static_cast<std::size_t>(K));
                for (int i = 0; i < K; ++i) f[i] = u(rng), b[i] = u(rng) * 1e-3;
                std::vector<std::uint8_t> a(static_cast<std::size_t>(K));
                std::uint32_t carriers = 0;
                double fb_plain = 0.0, f_plain = 0.0, b_plain = 0.0;
                for (int i = 0; i < K; ++i) {
                    const int r = rows[static_cast<std::size_t>(i)];
                    a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((bits[r / 64] >> (r % 64)) & 1);
                    if (a[static_cast<std::size_t>(i)]) {
                        ++carriers;
                        fb_plain += f[i] * b[i];
                        f_plain += f[i];
                        b_plain += b[i];
                    }
                }
                double dots[3], fs[3], bs[3];
                haploid_class_dots(f.data(), b.data(), a.data(), K, false, dots);
                haploid_class_sums(f.data(), a.data(), K, false, fs);
                haploid_class_sums(b.data(), a.data(), K, false, bs);
                const carrier_sums c = haploid_carrier_sums(bits.data(), words, rows.data(), K, f.data(), b.data());
                EXPECT_EQ(carriers, c.n);
                EXPECT_EQ(dots[1], c.fb);
                EXPECT_EQ(fs[1], c.f);
                EXPECT_EQ(bs[1], c.b);
                EXPECT_NEAR(fb_plain, c.fb, 1e-12 * K);
                EXPECT_NEAR(f_plain, c.f, 1e-12 * K);
                EXPECT_NEAR(b_plain, c.b, 1e-12 * K);
            }
}
