// Several haplotypes per pass: each lane of the vector kernels against the
// one-haplotype kernels on that lane's column (bit for bit), and the dosages
// of the whole pass against the one-haplotype pass for every vector width
// this processor runs, stretch lengths and lane sets (passes that step every
// haplotype; segments_test.cpp compares the passes over segments).
#include "kernels.hpp"
#include "lane_pass.hpp"
#include "stretch_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Checks the lane code at two levels. The kernel tests interleave two haplotypes in one row, run
// the vector kernels at a width of two doubles, and compare each lane's column with the
// one-haplotype kernels. The dosage tests impute every haplotype singly, keep a copy of the table,
// then refill it through impute_lanes or impute_group for each supported vector width. The width
// follows from lane_simd, so that field is set before lane_width is read. Segment passes are
// switched off in these tests, and all comparisons are exact.
typedef double v2d_test __attribute__((vector_size(16)));
// Has to equal the number of doubles in v2d_test: 16 bytes hold two.
constexpr std::size_t L = 2;

struct lane_rows {
    std::vector<double> in, beta, row;  // n x L, interleaved
    // One bit per state, shared by both lanes; the lanes differ only in how they read it.
    std::vector<uint64_t> bits;
};

lane_rows make(std::size_t n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.1, 2.0);
    lane_rows c;
    for (std::size_t k = 0; k < n * L; ++k) {
        c.in.push_back(u(rng));
        c.beta.push_back(u(rng));
        c.row.push_back(u(rng));
    }
    for (std::size_t w = 0; w < (n + 63) / 64; ++w) c.bits.push_back(rng());
    return c;
}

// Lane 1 is the entries 1, 3, 5 and so on, giving one value per state.
std::vector<double> column(const std::vector<double>& v, std::size_t l) {
    std::vector<double> out;
    for (std::size_t k = l; k < v.size(); k += L) out.push_back(v[k]);
    return out;
}

// Lane 0 carries at bit 1 (study allele 1), lane 1 at bit 0 (allele 0) or,
// with `none`, nowhere (a study pattern no reference haplotype has).
void emissions(double r, bool none, v2d_test* weight, v2d_test* pick) {
    for (unsigned x = 0; x < 2; ++x) {
        weight[x][0] = x == 1 ? r : 1.0;
        pick[x][0] = x == 1 ? 1.0 : 0.0;
        // With r = 35.5 lane 1 has weight 35.5 and pick 1 at bit 0, and weight 1 and pick 0 at bit
        // 1. With none set both bits give weight 1 and pick 0, so the emission changes nothing and
        // adds nothing to the sums.
        weight[x][1] = !none && x == 0 ? r : 1.0;
        pick[x][1] = !none && x == 0 ? 1.0 : 0.0;
    }
}

TEST(Veltrane4Lanes, KernelsMatchTheOneHaplotypeKernelsLaneByLane) {
    std::mt19937_64 rng(11);
    const double stay = 0.93, r = 35.5;
    const kernels::emission_nibbles w(r);
    // The same reading of the bits as the tables from emissions, in the form the one-haplotype
    // kernels take: lane 0 as stored, lane 1 inverted.
    const uint64_t flips[L] = {0, ~uint64_t(0)};
    for (std::size_t n : {1u, 3u, 4u, 7u, 63u, 64u, 65u, 130u, 257u}) {
        for (bool none : {false, true}) {
            SCOPED_TRACE("n " + std::to_string(n) + (none ? ", lane 1 without carriers" : ""));
            const lane_rows c = make(n, rng);
            v2d_test weight[2], pick[2];
            emissions(r, none, weight, pick);
            const v2d_test add = {0.004, 0.0007};

            std::vector<double> out(n * L);
            const v2d_test C =
                lanes_transition_emit<v2d_test>(out.data(), c.in.data(), n, stay, add, weight, pick, c.bits.data());
            std::vector<double> beta = c.beta;
            const v2d_test E = lanes_emit<v2d_test>(beta.data(), n, weight, pick, c.bits.data());
            // beta2 is updated in place, while the posterior goes to post and leaves the forward
            // row in c intact for the next call.
            std::vector<double> beta2 = c.beta, post(n * L);
            v2d_test carried;
            const v2d_test Z = lanes_backward_posterior<v2d_test>(beta2.data(), c.row.data(), post.data(), n, stay,
                                                                 add, weight, pick, c.bits.data(), &carried);
            // Without the next block's emission (the step into block 0).
            std::vector<double> beta3 = c.beta, post3(n * L);
            v2d_test unused;
            // No tables and no bits are passed, since this step applies no emission; the sum
            // written to the last argument is not checked.
            const v2d_test Z3 = lanes_backward_posterior<v2d_test>(beta3.data(), c.row.data(), post3.data(), n, stay,
                                                                  add, nullptr, nullptr, nullptr, &unused);
            for (std::size_t l = 0; l < L; ++l) {
                SCOPED_TRACE("lane " + std::to_string(l));
                const bool no_carriers = none && l == 1;
                std::vector<double> in = column(c.in, l), expected(n);
                double expected_C;
                if (no_carriers) {
                    kernels::transition(expected.data(), in.data(), n, stay, add[l]);
                    // The null pair is an empty list, so this is a sum over no carriers and the
                    // row stays as the plain transition left it. Lane 1 of C must equal it when
                    // all its picks are 0.
                    expected_C = kernels::gather_sum_scale(expected.data(), nullptr, nullptr, r);
                } else {
                    expected_C = kernels::transition_emit(expected.data(), in.data(), n, stay, add[l], w,
                                                          c.bits.data(), flips[l]);
                }
                EXPECT_EQ(expected, column(out, l));
                EXPECT_EQ(expected_C, C[l]);

                std::vector<double> b = column(c.beta, l);
                const double expected_E =
                    no_carriers ? 0.0 : kernels::emit(b.data(), n, w, c.bits.data(), flips[l]);
                EXPECT_EQ(b, column(beta, l));
                EXPECT_EQ(expected_E, E[l]);

                // The backward step writes the posterior beside the forward
                // row rather than over it.
                std::vector<double> b2 = column(c.beta, l), row2 = column(c.row, l);
                // Stays zero without carriers, where the plain backward step returns no carried
                // sum.
                double expected_carried = 0.0;
                const double expected_Z =
                    no_carriers ? kernels::backward_posterior(b2.data(), row2.data(), n, stay, add[l])
                                : kernels::backward_posterior_emit(b2.data(), row2.data(), n, stay, add[l], w,
                                                                   c.bits.data(), flips[l], &expected_carried);
                EXPECT_EQ(row2, column(post, l));
                EXPECT_EQ(b2, column(beta2, l));
                EXPECT_EQ(expected_Z, Z[l]);
                EXPECT_EQ(expected_carried, carried[l]);

                std::vector<double> b3 = column(c.beta, l), row3 = column(c.row, l);
                // The call overwrites b3 and row3 with the new beta and the posterior, which the
                // next two lines compare; it must come first.
                EXPECT_EQ(kernels::backward_posterior(b3.data(), row3.data(), n, stay, add[l]), Z3[l]);
                EXPECT_EQ(row3, column(post3, l));
                EXPECT_EQ(b3, column(beta3, l));
            }
        }
    }
}

// The gathers read an unscaled row and scale each term: the sums are those
// of the one-haplotype gathers over the scaled row.
TEST(Veltrane4Lanes, GathersOverUnscaledRows) {
    std::mt19937_64 rng(5);
    for (std::size_t n : {1u, 4u, 9u, 200u}) {
        const lane_rows c = make(n, rng);
        std::vector<uint16_t> list;
        for (std::size_t k = 0; k < n; ++k)
            if (rng() % 3 != 0) list.push_back(static_cast<uint16_t>(k));
        // One factor per lane for each row. Lane 1 of f2 is 1.0, so a scaled and an unscaled row
        // also meet in one sum.
        const v2d_test f1 = {1.0 / 3.7, 1.0 / 0.9}, f2 = {1.0 / 11.0, 1.0};
        // Floats widened to double: 0.3f is not exactly 0.3, but both sides receive the same
        // value.
        const double w1 = 0.3f, w2 = 0.7f;
        const v2d_test s1 = lanes_gather_sum<v2d_test>(c.in.data(), f1, list.data(), list.data() + list.size());
        const v2d_test s2 = lanes_gather_sum2<v2d_test>(c.in.data(), f1, c.row.data(), f2, w1, w2, list.data(),
                                                        list.data() + list.size());
        for (std::size_t l = 0; l < L; ++l) {
            SCOPED_TRACE("n " + std::to_string(n) + " lane " + std::to_string(l));
            std::vector<double> a = column(c.in, l), b = column(c.row, l);
            // The expected side scales the whole column first and gathers afterwards. Exact
            // equality therefore needs the lane gathers to scale each term before adding it, not
            // to scale the finished sum.
            kernels::scale(a.data(), n, f1[l]);
            kernels::scale(b.data(), n, f2[l]);
            EXPECT_EQ(kernels::gather_sum(a.data(), list.data(), list.data() + list.size()), s1[l]);
            EXPECT_EQ(kernels::gather_sum2(a.data(), b.data(), w1, w2, list.data(), list.data() + list.size()),
                      s2[l]);
        }
    }
}

std::string name(lanes::simd s) {
    return s == lanes::simd::avx512 ? "avx512" : s == lanes::simd::avx2 ? "avx2" : "generic";
}

TEST(Veltrane4Lanes, SameDosagesAsOneHaplotypeAtATime) {
    for (double epsilon : {-1.0, 0.02}) {
        stretch_fixture f(9, 7, 660, epsilon);
        f.d.segment_passes = data::segment_use::off;
        const std::size_t B = static_cast<std::size_t>(f.d.n_blocks);
        ASSERT_EQ(220u, B);
        for (int h = 0; h < 7; ++h) f.d.impute(h, 5);
        // A copy of the table, which the passes below clear and fill again.
        const std::vector<uint16_t> plain = f.dosages();
        for (lanes::simd s : supported_simd()) {
            f.d.lane_simd = s;
            // At width 1 the passes would be no test of several lanes.
            ASSERT_GT(f.d.lane_width(), 1u);
            const std::size_t W = f.d.lane_width();
            // Lanes out of order and one haplotype twice in a pass.
            std::vector<int> order = {6, 2, 5, 0, 3, 1, 4, 6};
            for (std::size_t K : {std::size_t(1), std::size_t(2), std::size_t(7), B - 1, B, std::size_t(0)}) {
                SCOPED_TRACE("epsilon " + std::to_string(epsilon) + ", " + name(s) + ", stretch " + std::to_string(K));
                // Cleared for every stretch length, so that dosages left from the previous one
                // cannot hide a row that was not written.
                std::fill(f.d.dosages.get(), f.d.dosages.get() + f.d.dosages.size(), uint16_t(0));
                for (std::size_t first = 0; first + W <= order.size(); first += W)
                    f.d.impute_lanes(order.data() + first, K);
                ASSERT_EQ(plain, f.dosages());
            }
        }
    }
}

// A group of passes gathers its dosages in a buffer of its own and copies
// them into the dosage table at the end: the same table, the rows of
// haplotypes outside the group untouched.
TEST(Veltrane4Lanes, GroupsOfPassesFillTheSameDosages) {
    stretch_fixture f(9, 7, 660, -1.0);
    f.d.segment_passes = data::segment_use::off;
    for (int h = 0; h < 7; ++h) f.d.impute(h, 5);
    const std::vector<uint16_t> plain = f.dosages();
    // The table has one row per site with S haplotypes in it, so haplotype h of row i is at i * S
    // + h.
    const std::size_t S = 7, rows = plain.size() / S;
    for (lanes::simd s : supported_simd()) {
        f.d.lane_simd = s;
        const std::size_t W = f.d.lane_width();
        // Out of order, one haplotype twice, haplotype 3 left out.
        const std::vector<int> order = {6, 2, 5, 0, 1, 4, 6, 2};
        // One pass, two passes, and as many whole passes as the list holds: 2, 4 and 8 haplotypes
        // at width 2. Each count is a multiple of the width.
        for (std::size_t count : {W, 2 * W, order.size() - order.size() % W}) {
            SCOPED_TRACE(name(s) + ", " + std::to_string(count) + " haplotypes");
            // A nonzero fill shows whether the copy at the end touched a haplotype outside the
            // group; those entries must still be 7.
            std::fill(f.d.dosages.get(), f.d.dosages.get() + f.d.dosages.size(), uint16_t(7));
            f.d.impute_group(order.data(), count, 7);
            const std::vector<uint16_t> got = f.dosages();
            for (std::size_t h = 0; h < S; ++h) {
                // Only the first count entries belong to the group. With count 2 these are 6 and
                // 2, and all other haplotypes must keep the fill value; 3 keeps it for every
                // count.
                const bool in_group = std::find(order.begin(), order.begin() + count, static_cast<int>(h)) !=
                                      order.begin() + count;
                for (std::size_t i = 0; i < rows; ++i)
                    ASSERT_EQ(in_group ? plain[i * S + h] : uint16_t(7), got[i * S + h]) << "h " << h << " row " << i;
            }
        }
    }
}

// Three sites give a single block, so the pass has no transition between blocks and goes straight
// from the only forward row to the posterior.
TEST(Veltrane4Lanes, SingleBlock) {
    stretch_fixture f(5, 4, 3, -1.0);
    f.d.segment_passes = data::segment_use::off;
    ASSERT_EQ(1, f.d.n_blocks);
    for (int h = 0; h < 4; ++h) f.d.impute(h, 1);
    const std::vector<uint16_t> plain = f.dosages();
    for (lanes::simd s : supported_simd()) {
        f.d.lane_simd = s;
        std::fill(f.d.dosages.get(), f.d.dosages.get() + f.d.dosages.size(), uint16_t(0));
        const int haps[4] = {0, 1, 2, 3};
        // Four haplotypes make two passes at width 2 and one at width 4; the offset moves the
        // start of each pass through haps.
        for (std::size_t first = 0; first < 4; first += f.d.lane_width()) f.d.impute_lanes(haps + first, 1);
        EXPECT_EQ(plain, f.dosages()) << name(s);
    }
}

}  // namespace
