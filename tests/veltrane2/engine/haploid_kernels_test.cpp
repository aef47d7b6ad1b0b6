// The haploid per-site kernels against plain loops written from their
// definitions: every state's new value must be the same to the bit, whatever
// the pattern of alleles in a group of four states, and the sums must be
// sums of those values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/haploid_kernels.h"
#include "wide_paths.hpp"

namespace {

// Alleles whose groups of eight run through all 256 patterns (so those of
// four through all 16), then a random tail, so that every mask the kernels
// build, four or eight states wide, is used.
std::vector<std::uint8_t> all_patterns(int K, std::mt19937& rng) {
    std::vector<std::uint8_t> a(static_cast<std::size_t>(K));
    for (int i = 0; i < K; ++i) {
        const int group = i / 8;
        a[static_cast<std::size_t>(i)] =
            group < 256 ? static_cast<std::uint8_t>((group >> (i % 8)) & 1) : static_cast<std::uint8_t>(rng() & 1);
    }
    return a;
}

double plain_sum(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return s;
}

}  // namespace

TEST(HaploidKernels, EveryAllelePatternGivesThePlainValuesToTheBit) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double e[3] = {0.93, 0.07, 1.0};
    for (const int K : {1, 3, 4, 7, 12, 13, 64, 67, 500, 2051}) {
        SCOPED_TRACE("K = " + std::to_string(K));
        const std::vector<std::uint8_t> a = all_patterns(K, rng);
        std::vector<double> f(static_cast<std::size_t>(K));
        for (double& x : f) x = u(rng);
        const double E = 0.97, J = 1e-3, w = 0.25;

        std::vector<double> first(f.size()), step = f, emit = f, step_apart(f.size());
        const double first_sum = haploid_first_site(first.data(), a.data(), K, w, e, false);
        const double step_sum = haploid_forward_step(step.data(), step.data(), a.data(), K, E, J, e, false);
        const double apart_sum = haploid_forward_step(f.data(), step_apart.data(), a.data(), K, E, J, e, false);
        ASSERT_EQ(step, step_apart);
        ASSERT_EQ(step_sum, apart_sum);
        const double emit_sum = haploid_emit(emit.data(), a.data(), K, e, false);
        double sums[3];
        haploid_class_sums(f.data(), a.data(), K, false, sums);
        double by_allele[2] = {0.0, 0.0};
        for (std::size_t i = 0; i < f.size(); ++i) {
            const double ei = e[a[i]];
            ASSERT_EQ(w * ei, first[i]) << "first site, state " << i;
            ASSERT_EQ((f[i] * E + J) * ei, step[i]) << "forward step, state " << i;
            ASSERT_EQ(f[i] * ei, emit[i]) << "emission, state " << i;
            by_allele[a[i]] += f[i];
        }
        // The sums come in the same order as haploid_sum's, to the bit.
        EXPECT_EQ(haploid_sum(first.data(), K), first_sum);
        EXPECT_EQ(haploid_sum(step.data(), K), step_sum);
        EXPECT_EQ(haploid_sum(emit.data(), K), emit_sum);
        EXPECT_NEAR(plain_sum(first), first_sum, 1e-13 * first_sum);
        EXPECT_NEAR(plain_sum(step), step_sum, 1e-13 * step_sum);
        EXPECT_NEAR(plain_sum(emit), emit_sum, 1e-13 * emit_sum);
        EXPECT_NEAR(by_allele[0], sums[0], 1e-13 * by_allele[0]);
        EXPECT_NEAR(by_allele[1], sums[1], 1e-13 * (by_allele[1] + 1e-300));
        EXPECT_EQ(0.0, sums[2]);
    }
}

// The class sums of products, with and without states of unknown allele:
// those of the products written out, to the bit, and the plain sums by class.
TEST(HaploidKernels, ClassDotsAreTheClassSumsOfTheProducts) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const bool unknown : {false, true})
        for (const int K : {3, 8, 67, 500}) {
            SCOPED_TRACE("K = " + std::to_string(K) + (unknown ? ", unknown alleles" : ""));
            std::vector<std::uint8_t> a = all_patterns(K, rng);
            if (unknown) a[static_cast<std::size_t>(K / 2)] = 2;
            std::vector<double> f(static_cast<std::size_t>(K)), b(f.size()), w(f.size());
            double plain[3] = {0.0, 0.0, 0.0};
            for (std::size_t i = 0; i < f.size(); ++i) {
                f[i] = u(rng);
                b[i] = u(rng);
                w[i] = f[i] * b[i];
                plain[a[i]] += w[i];
            }
            double sums[3], dots[3];
            haploid_class_sums(w.data(), a.data(), K, unknown, sums);
            haploid_class_dots(f.data(), b.data(), a.data(), K, unknown, dots);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(sums[c], dots[c]) << "class " << c;
                EXPECT_NEAR(plain[c], dots[c], 1e-13 * (plain[c] + 1e-300)) << "class " << c;
            }
        }
}

// The backward visit in one sweep against the separate kernels run in its
// order (move, class sums of the products, emission, dot product), with and
// without the move and the class sums and with states of unknown allele:
// every value and sum the same to the bit.
TEST(HaploidKernels, BackwardVisitIsTheSeparateKernelsInTurn) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double e[3] = {0.91, 0.09, 1.0};
    const double E = 0.95, t = 2e-3;
    for (const bool unknown : {false, true})
        for (const bool move : {false, true})
            for (const bool classes : {false, true})
                for (const int K : {1, 5, 8, 12, 67, 500, 2051}) {
                    SCOPED_TRACE("K = " + std::to_string(K) + (move ? ", move" : "") + (classes ? ", classes" : "") +
                                 (unknown ? ", unknown alleles" : ""));
                    std::vector<std::uint8_t> a = all_patterns(K, rng);
                    if (unknown) a[static_cast<std::size_t>(K / 2)] = 2;
                    std::vector<double> b(static_cast<std::size_t>(K)), F(b.size()), before(b.size());
                    for (std::size_t i = 0; i < b.size(); ++i) {
                        b[i] = u(rng);
                        F[i] = u(rng);
                        before[i] = u(rng);
                    }
                    std::vector<double> apart = b;
                    if (move) haploid_backward_move(apart.data(), K, E, t);
                    double want[3] = {-1.0, -1.0, -1.0};
                    if (classes) haploid_class_dots(F.data(), apart.data(), a.data(), K, unknown, want);
                    const double want_sum = haploid_emit(apart.data(), a.data(), K, e, unknown);
                    const double want_dot = haploid_dot(before.data(), apart.data(), K);

                    double got[3] = {-1.0, -1.0, -1.0}, dot = -1.0;
                    const double sum = haploid_backward_visit(b.data(), a.data(), K, e, unknown, move, E, t,
                                                              classes ? F.data() : nullptr, got, before.data(), &dot);
                    ASSERT_EQ(apart, b);
                    EXPECT_EQ(want_sum, sum);
                    EXPECT_EQ(want_dot, dot);
                    for (int c = 0; c < 3; ++c) EXPECT_EQ(want[c], got[c]) << "class " << c;
                }
}

// The sums over the carrying states against the class sums over a byte row
// of the states' alleles read from the bits one by one: the same eight
// running sums in the same order, so the same bits; and against plain sums,
// so that the order is a real one. The bits from K up are set, which the
// kernel must not read as carriers.
TEST(HaploidKernels, CarrierSumsAreTheClassSumsOfTheCarryingStates) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // K round the sixteen-state steps and the 64-bit words; carriers from
    // none to all.
    for (const int K : {1, 7, 8, 15, 16, 17, 33, 64, 65, 80, 130, 500})
        for (const int per_mille : {0, 30, 500, 1000}) {
            SCOPED_TRACE("K " + std::to_string(K) + ", carriers " + std::to_string(per_mille) + "/1000");
            const int words = (K + 63) / 64;
            std::vector<std::uint64_t> bits(static_cast<std::size_t>(words), 0);
            for (int i = 0; i < 64 * words; ++i)
                if (i >= K || static_cast<int>(rng() % 1000) < per_mille) bits[i / 64] |= std::uint64_t{1} << (i % 64);
            // f and b hold exactly K values, so that a read past them shows
            // under the address sanitizer.
            std::vector<double> f(static_cast<std::size_t>(K)), b(static_cast<std::size_t>(K));
            for (int i = 0; i < K; ++i) f[i] = u(rng), b[i] = u(rng) * 1e-3;
            std::vector<std::uint8_t> a(static_cast<std::size_t>(K));
            std::uint32_t carriers = 0;
            double fb_plain = 0.0, f_plain = 0.0, b_plain = 0.0;
            for (int i = 0; i < K; ++i) {
                a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((bits[i / 64] >> (i % 64)) & 1);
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
            const carrier_sums c = haploid_carrier_sums(bits.data(), K, f.data(), b.data());
            EXPECT_EQ(carriers, c.n);
            EXPECT_EQ(dots[1], c.fb);
            EXPECT_EQ(fs[1], c.f);
            EXPECT_EQ(bs[1], c.b);
            EXPECT_NEAR(fb_plain, c.fb, 1e-12 * K);
            EXPECT_NEAR(f_plain, c.f, 1e-12 * K);
            EXPECT_NEAR(b_plain, c.b, 1e-12 * K);
        }
}

namespace {

// What every kernel gives on one input: the values it writes and the sums
// it returns, one after the other.
struct kernel_results {
    std::vector<double> values, sums;
};

kernel_results run_kernels(const std::vector<std::uint8_t>& a, bool unknown, const std::vector<double>& f,
                           const std::vector<double>& b, const std::vector<double>& F,
                           const std::vector<std::uint64_t>& carrying) {
    const int K = static_cast<int>(a.size());
    const double e[3] = {0.93, 0.07, 1.0};
    const double E = 0.97, J = 1e-3, t = 2e-3, w = 0.25;
    kernel_results r;
    const auto keep = [&](const std::vector<double>& v) { r.values.insert(r.values.end(), v.begin(), v.end()); };
    std::vector<double> x(f.size());
    r.sums.push_back(haploid_first_site(x.data(), a.data(), K, w, e, unknown));
    keep(x);
    r.sums.push_back(haploid_forward_step(f.data(), x.data(), a.data(), K, E, J, e, unknown));
    keep(x);
    x = f;
    r.sums.push_back(haploid_forward_step(x.data(), x.data(), a.data(), K, E, J, e, unknown));
    keep(x);
    x = b;
    r.sums.push_back(haploid_emit(x.data(), a.data(), K, e, unknown));
    keep(x);
    r.sums.push_back(haploid_sum(f.data(), K));
    r.sums.push_back(haploid_dot(f.data(), b.data(), K));
    double classes[3];
    haploid_class_sums(f.data(), a.data(), K, unknown, classes);
    r.sums.insert(r.sums.end(), classes, classes + 3);
    haploid_class_dots(f.data(), b.data(), a.data(), K, unknown, classes);
    r.sums.insert(r.sums.end(), classes, classes + 3);
    for (const bool move : {false, true})
        for (const bool with_classes : {false, true}) {
            x = b;
            double by_class[3] = {-1.0, -1.0, -1.0}, dot = -1.0;
            r.sums.push_back(haploid_backward_visit(x.data(), a.data(), K, e, unknown, move, E, t,
                                                    with_classes ? F.data() : nullptr, by_class, f.data(), &dot));
            r.sums.insert(r.sums.end(), by_class, by_class + 3);
            r.sums.push_back(dot);
            keep(x);
        }
    const carrier_sums c = haploid_carrier_sums(carrying.data(), K, f.data(), b.data());
    r.sums.insert(r.sums.end(), {c.fb, c.f, c.b, static_cast<double>(c.n)});
    return r;
}

}  // namespace

// Every kernel with the wide paths on and then off, in one process: the
// same values and sums to the bit (the AVX-512 forms promise the portable
// ones' operations in the same order). The values span many orders of
// magnitude, so that adding the eight running sums in another order, or a
// state to another one, changes the bits of a sum. Only where the
// processor has AVX-512 (elsewhere both runs would take the portable paths).
TEST(HaploidKernels, WideAndPortablePathsGiveTheSameBits) {
    if (!use_wide_vectors(true)) GTEST_SKIP() << "no AVX-512 (or a build without the fast paths)";
    const wide_paths_back_on on_exit;
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(0.5, 1.0);
    const auto spread = [&] { return std::ldexp(u(rng), -static_cast<int>(rng() % 60)); };
    for (const bool unknown : {false, true})
        for (const int K : {1, 3, 4, 7, 8, 9, 12, 15, 16, 17, 24, 64, 67, 500, 2051}) {
            SCOPED_TRACE("K = " + std::to_string(K) + (unknown ? ", unknown alleles" : ""));
            std::vector<std::uint8_t> a = all_patterns(K, rng);
            if (unknown) a[static_cast<std::size_t>(K / 2)] = 2;
            std::vector<double> f(static_cast<std::size_t>(K)), b(f.size()), F(f.size());
            for (std::size_t i = 0; i < f.size(); ++i) f[i] = spread(), b[i] = spread(), F[i] = spread();
            // Carriers at about half the states; the bits from K up set too.
            std::vector<std::uint64_t> carrying(static_cast<std::size_t>((K + 63) / 64), 0);
            for (int i = 0; i < 64 * static_cast<int>(carrying.size()); ++i)
                if (i >= K || rng() % 2) carrying[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
            ASSERT_TRUE(use_wide_vectors(true));
            const kernel_results wide = run_kernels(a, unknown, f, b, F, carrying);
            use_wide_vectors(false);
            const kernel_results portable = run_kernels(a, unknown, f, b, F, carrying);
            EXPECT_TRUE(same_bits(portable.values, wide.values)) << "values";
            EXPECT_TRUE(same_bits(portable.sums, wide.sums)) << "sums";
        }
}
