// The block kernels of the AVX-512 pass against the one-haplotype kernels on
// each lane's column, bit for bit: rows, sums and carried sums, for row
// lengths around the groups of four states and the 64-state words, lanes of
// either study allele or of none, and rows updated in place.
#include "kernels.hpp"
#include "lanes.hpp"
#include "lanes_masked.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Runs each masked block kernel once on rows holding four haplotypes side by side, then takes the
// result apart lane by lane and repeats the work with the one-haplotype kernels. The value of
// state k in lane l sits at k * L + l, and all lanes share one set of carrier bits. What differs
// between lanes is the study allele, expressed through the weight and pick tables, and the
// transition's add term. Comparisons are exact, so the block kernels have to add their terms in an
// order that rounds as the one-haplotype kernels do.
constexpr std::size_t L = 4;

std::vector<double> random_row(std::size_t n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.05, 3.0);
    std::vector<double> v(n * L);
    for (double& x : v) x = u(rng);
    return v;
}

// Takes every L-th value from l on: lane 1 of a row of two states is the entries 1 and 5. The
// result has one entry per state, the layout the one-haplotype kernels read.
std::vector<double> column(const std::vector<double>& v, std::size_t l) {
    std::vector<double> out;
    for (std::size_t k = l; k < v.size(); k += L) out.push_back(v[k]);
    return out;
}

// Study alleles per lane: 0, 1, or 2 for a pattern no reference haplotype
// has (the lane has no carriers).
struct lane_alleles {
    const char* name;
    int allele[L];
};

TEST(Veltrane4MaskedKernels, EachLaneAsTheOneHaplotypeKernels) {
#if defined(NO_FAST_PATHS)
    // The build switch keeps the wide paths off on every processor.
    EXPECT_EQ(lanes::simd::generic, lanes::best_simd());
    GTEST_SKIP() << "the build switch FAST_PATHS=OFF turned the wide paths off (the run never takes them)";
#else
    // The masked kernels are called directly below, without a dispatch that could fall back to
    // narrower code, so the processor has to be checked first.
    if (lanes::best_simd() != lanes::simd::avx512) GTEST_SKIP() << "no AVX-512 on this processor";
#endif
    const lane_alleles cases[] = {
        {"mixed", {1, 0, 1, 0}}, {"all 1", {1, 1, 1, 1}}, {"all 0", {0, 0, 0, 0}},
        {"one lane without carriers", {0, 2, 1, 1}}, {"no carriers", {2, 2, 2, 2}},
    };
    std::mt19937_64 rng(29);
    // With r = 0 the carriers' row entries become zero, yet the sums must still hold their values
    // from before the emission. A kernel that recovered the sums from the scaled row would fail
    // here.
    for (double r : {35.5, 0.0}) {
        const kernels::emission_nibbles w(r);
        for (const lane_alleles& c : cases) {
            double weight[2][4], pick[2][4];
            for (unsigned x = 0; x < 2; ++x)
                for (std::size_t l = 0; l < L; ++l) {
                    // The first index is the carrier bit, the second the lane. For r = 35.5 a lane
                    // with allele 1 gets weights 1 and 35.5 and picks 0 and 1 for bits 0 and 1.
                    // Allele 2 equals neither bit value, so that lane keeps weight 1 and pick 0
                    // for both.
                    weight[x][l] = c.allele[l] == static_cast<int>(x) ? r : 1.0;
                    pick[x][l] = c.allele[l] == static_cast<int>(x) ? 1.0 : 0.0;
                }
            const lanes::masked::emissions e{weight, pick};
            // 5 is one group of four states and one left over, 67 is a full word and three states
            // more, and 257 is four full words and a single state.
            for (std::size_t n : {1u, 3u, 4u, 5u, 7u, 8u, 63u, 64u, 65u, 67u, 130u, 257u}) {
                std::vector<uint64_t> bits((n + 63) / 64);
                for (uint64_t& b : bits) b = rng();
                const std::vector<double> in = random_row(n, rng), beta = random_row(n, rng),
                                          row = random_row(n, rng);
                // The add terms differ per lane, from 1e-9 to 0.02, so using another lane's term
                // changes the result.
                const double stay = 0.93, add[L] = {0.004, 0.0007, 0.02, 1e-9};

                std::vector<double> out(n * L), in_place = in, emitted = beta;
                double C[L], C_in_place[L], E[L];
                lanes::masked::transition_emit(out.data(), in.data(), n, stay, add, e, bits.data(), C);
                // In place, as the forward pass runs between checkpoints.
                lanes::masked::transition_emit(in_place.data(), in_place.data(), n, stay, add, e, bits.data(),
                                               C_in_place);
                lanes::masked::emit(emitted.data(), n, e, bits.data(), E);
                // With the next block's emission and without it (the step
                // into block 0).
                std::vector<double> beta_next = beta, post_next(n * L), beta_last = beta, post_last(n * L);
                double Z_next[L], carried[L], Z_last[L], unused[L];
                lanes::masked::backward_posterior(beta_next.data(), row.data(), post_next.data(), n, stay, add, e,
                                                  bits.data(), Z_next, carried);
                // Null tables ask for the step without an emission. The carried sum has no meaning
                // then and is not compared.
                lanes::masked::backward_posterior(beta_last.data(), row.data(), post_last.data(), n, stay, add,
                                                  lanes::masked::emissions{nullptr, nullptr}, bits.data(), Z_last,
                                                  unused);

                for (std::size_t l = 0; l < L; ++l) {
                    SCOPED_TRACE(std::string(c.name) + ", r " + std::to_string(r) + ", n " + std::to_string(n) +
                                 ", lane " + std::to_string(l));
                    const bool none = c.allele[l] == 2;
                    // Allele 1 reads the bits as they are, allele 0 reads them inverted. A lane
                    // without carriers also gets the inverted mask here, but its branches below
                    // call kernels that take no bits.
                    const uint64_t flip = c.allele[l] == 1 ? 0 : ~uint64_t(0);
                    std::vector<double> expected(n);
                    const std::vector<double> in_l = column(in, l);
                    // Stays zero for a lane without carriers, whose picks are all 0.
                    double expected_C = 0.0;
                    if (none)
                        kernels::transition(expected.data(), in_l.data(), n, stay, add[l]);
                    else
                        expected_C =
                            kernels::transition_emit(expected.data(), in_l.data(), n, stay, add[l], w, bits.data(), flip);
                    EXPECT_EQ(expected, column(out, l));
                    EXPECT_EQ(expected_C, C[l]);
                    EXPECT_EQ(expected, column(in_place, l));
                    EXPECT_EQ(expected_C, C_in_place[l]);

                    std::vector<double> b = column(beta, l);
                    // Without carriers no entry is scaled, so b keeps the drawn beta and the sum
                    // is zero.
                    const double expected_E = none ? 0.0 : kernels::emit(b.data(), n, w, bits.data(), flip);
                    EXPECT_EQ(b, column(emitted, l));
                    EXPECT_EQ(expected_E, E[l]);

                    // The one-haplotype step writes the posterior over the
                    // forward row.
                    std::vector<double> b2 = column(beta, l), row2 = column(row, l);
                    double expected_carried = 0.0;
                    const double expected_Z =
                        none ? kernels::backward_posterior(b2.data(), row2.data(), n, stay, add[l])
                             : kernels::backward_posterior_emit(b2.data(), row2.data(), n, stay, add[l], w,
                                                                bits.data(), flip, &expected_carried);
                    EXPECT_EQ(b2, column(beta_next, l));
                    EXPECT_EQ(row2, column(post_next, l));
                    EXPECT_EQ(expected_Z, Z_next[l]);
                    EXPECT_EQ(expected_carried, carried[l]);

                    std::vector<double> b3 = column(beta, l), row3 = column(row, l);
                    // This call updates b3 and row3 in place, so it has to run before the two
                    // comparisons that follow.
                    EXPECT_EQ(kernels::backward_posterior(b3.data(), row3.data(), n, stay, add[l]), Z_last[l]);
                    EXPECT_EQ(b3, column(beta_last, l));
                    EXPECT_EQ(row3, column(post_last, l));
                }
            }
        }
    }
}

}  // namespace
