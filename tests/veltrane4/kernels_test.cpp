// The dense emission kernels against a plain loop over the states: carrier
// bits spread over several 64-bit words, a partial last word, and both the
// plain and the flipped reading of the bits.
#include "kernels.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Draws random rows and carrier bits in make, runs each dense kernel on them and checks every
// output against a loop that asks carrier about one state at a time. The kernels work in place on
// some arrays, so each call gets fresh copies and the drawn case stays constant for computing the
// expected values. Row entries must match exactly; the sums are allowed 1e-12 per state, because a
// sum depends on the order in which its terms are added.
struct case_data {
    std::vector<double> in, beta, row;
    std::vector<uint64_t> bits;
};

case_data make(std::size_t n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.1, 2.0);
    case_data c;
    for (std::size_t k = 0; k < n; ++k) {
        c.in.push_back(u(rng));
        c.beta.push_back(u(rng));
        c.row.push_back(u(rng));
    }
    // One bit per state, rounded up to whole words. The bits past n in the last word are random
    // too: for n = 65 the second word has 63 of them, and a kernel that counted them would get a
    // wrong sum.
    for (std::size_t w = 0; w < (n + 63) / 64; ++w) c.bits.push_back(rng());
    return c;
}

// State k is bit k % 64 of word k / 64, so state 130 is bit 2 of word 2. A flip of all ones turns
// every clear bit into a carrier.
bool carrier(const case_data& c, std::size_t k, uint64_t flip) { return ((c.bits[k / 64] ^ flip) >> (k % 64)) & 1; }

TEST(Veltrane4Kernels, EmissionsFromCarrierBits) {
    std::mt19937_64 rng(7);
    const double stay = 0.93, add = 0.004, r = 35.5;
    const kernels::emission_nibbles w(r);
    for (std::size_t n : {1u, 3u, 4u, 7u, 63u, 64u, 65u, 130u, 257u}) {
        for (uint64_t flip : {uint64_t(0), ~uint64_t(0)}) {
            SCOPED_TRACE("n " + std::to_string(n) + (flip ? " flipped" : ""));
            const case_data c = make(n, rng);

            // transition_emit
            std::vector<double> out(n);
            const double C = kernels::transition_emit(out.data(), c.in.data(), n, stay, add, w, c.bits.data(), flip);
            double expected_C = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const double t = stay * c.in[k] + add;
                // The returned sum takes the carriers' values before the factor r, while the row
                // stores them after it.
                if (carrier(c, k, flip)) expected_C += t;
                ASSERT_EQ(carrier(c, k, flip) ? t * r : t, out[k]) << k;
            }
            EXPECT_NEAR(expected_C, C, 1e-12 * n);

            // emit
            std::vector<double> v = c.beta;
            const double E = kernels::emit(v.data(), n, w, c.bits.data(), flip);
            double expected_E = 0;
            for (std::size_t k = 0; k < n; ++k) {
                if (carrier(c, k, flip)) expected_E += c.beta[k];
                ASSERT_EQ(carrier(c, k, flip) ? c.beta[k] * r : c.beta[k], v[k]) << k;
            }
            EXPECT_NEAR(expected_E, E, 1e-12 * n);

            // backward_posterior_emit: the posterior sweep, then the next
            // block's emission on the new beta.
            std::vector<double> beta = c.beta, row = c.row;
            // No sum of these positive terms can be -1, so a kernel that never writes the carried
            // sum fails the check below.
            double carried = -1;
            const double Z = kernels::backward_posterior_emit(beta.data(), row.data(), n, stay, add, w, c.bits.data(),
                                                              flip, &carried);
            double expected_Z = 0, expected_carried = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const double b = stay * c.beta[k] + add;
                // The posterior uses beta after the transition but before the emission; only the
                // stored beta gets the factor r.
                ASSERT_EQ(c.row[k] * b, row[k]) << k;
                expected_Z += c.row[k] * b;
                if (carrier(c, k, flip)) expected_carried += b;
                ASSERT_EQ(carrier(c, k, flip) ? b * r : b, beta[k]) << k;
            }
            EXPECT_NEAR(expected_Z, Z, 1e-12 * n);
            EXPECT_NEAR(expected_carried, carried, 1e-12 * n);
            // The same row and sum as the sweep without the emission.
            std::vector<double> beta2 = c.beta, row2 = c.row;
            EXPECT_EQ(kernels::backward_posterior(beta2.data(), row2.data(), n, stay, add), Z);
            EXPECT_EQ(row2, row);
        }
    }
}

}  // namespace
