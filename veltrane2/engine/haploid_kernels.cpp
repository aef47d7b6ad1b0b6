// The haploid per-site loops, four states at a time on four-double vectors
// (two SSE registers, or one AVX2 register in the clone chosen at run time on
// processors that have it), and eight at a time in the AVX-512 forms of the
// forward step and the backward visit (and sixteen states' bits at a time
// in the carrier sums). All of them do the same operations in the same
// order, without fused multiply-add, so every processor gives the same bits;
// sums run over eight interleaved running sums (haploid_sum).
#include "engine/haploid_kernels.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/wide_vectors.h"

namespace {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(NO_FAST_PATHS)
#define HAPLOID_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define HAPLOID_KERNEL
#endif

typedef double v4d __attribute__((vector_size(32)));
typedef long long v4l __attribute__((vector_size(32)));

// Helpers take and give vectors by reference, so that no vector crosses a
// function boundary by value (whose calling convention depends on AVX).
#define SPLAT(x) v4d{(x), (x), (x), (x)}

inline void load(const double* p, v4d& v) { std::memcpy(&v, p, sizeof v); }

inline void store(double* p, const v4d& v) { std::memcpy(p, &v, sizeof v); }

// The 64-bit masks of four alleles (each 0 or 1): all bits set for allele 1.
// One multiplication gathers the four bytes' low bits into a 4-bit index
// (byte k's bit lands on bit 24 + k, no two partial products meet there),
// which picks one of 16 mask vectors: a few instructions, where widening the
// bytes one by one took a dozen.
struct mask_rows {
    alignas(32) long long m[16][4];
    constexpr mask_rows() : m() {
        for (int k = 0; k < 16; ++k)
            for (int l = 0; l < 4; ++l) m[k][l] = (k >> l) & 1 ? -1LL : 0LL;
    }
};
constexpr mask_rows allele_masks{};
inline void masks(const std::uint8_t* a, v4l& mask) {
    std::uint32_t bytes;
    std::memcpy(&bytes, a, sizeof bytes);
    const std::uint32_t k = ((bytes * 0x01020408u) >> 24) & 15u;
    std::memcpy(&mask, allele_masks.m[k], sizeof mask);
}

// The emissions of four states: e1 where the allele is 1, else e0, chosen
// bit-wise so that each lane holds exactly one of the two values.
inline void emissions(const std::uint8_t* a, const v4d& e0, const v4d& e1, v4d& e) {
    v4l mask;
    masks(a, mask);
    e = (v4d)(((v4l)e1 & mask) | ((v4l)e0 & ~mask));
}

inline double emission(std::uint8_t a, double e0, double e1) { return a ? e1 : e0; }

// The total of eight running sums (state i in sum i mod 8), added in the one
// fixed order every kernel here uses.
inline double lane_total(const double* lane) {
    return ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
}

// Runs `block(i, v)` (writes states i .. i+3, sets v to their new values)
// and `one(i)` (writes state i, returns its new value) over K states, and
// returns the sum of the new values by the eight running sums of
// haploid_sum, in its order, so that the sum is haploid_sum's to the bit
// without a second pass: blocks at i mod 8 = 0 go to the first four lanes,
// at i mod 8 = 4 to the last four, a single state i to lane i mod 8.
template <class Block, class One>
__attribute__((always_inline)) inline double write_and_sum(int K, Block block, One one) {
    v4d low = SPLAT(0.0), high = SPLAT(0.0);
    int i = 0;
    for (; i + 8 <= K; i += 8) {
        v4d u, v;
        block(i, u);
        block(i + 4, v);
        low += u;
        high += v;
    }
    if (i + 4 <= K) {
        v4d u;
        block(i, u);
        low += u;
        i += 4;
    }
    double lane[8];
    std::memcpy(lane, &low, sizeof low);
    std::memcpy(lane + 4, &high, sizeof high);
    for (; i < K; ++i) lane[i & 7] += one(i);
    return lane_total(lane);
}

#if WIDE_PATHS
// Paths for processors with AVX-512, chosen at run time: eight states per
// instruction, the eight running sums in the eight lanes of one register
// (state i in lane i mod 8, as everywhere here), so that each value and sum
// is the four-wide code's to the bit. The build compiles this file without
// contraction, which AVX-512's fused multiply-adds would otherwise allow.

// The mask of eight alleles (each 0 or 1), bit k for byte k: one
// multiplication moves byte k's bit to bit 56 + k, and no other partial
// product lands in the top byte or shares a bit with another (no carries).
inline __mmask8 allele_bits(const std::uint8_t* a) {
    std::uint64_t bytes;
    std::memcpy(&bytes, a, sizeof bytes);
    return static_cast<__mmask8>((bytes * 0x0102040810204080ull) >> 56);
}

WIDE_KERNEL double forward_step_wide(const double* from, double* f, const std::uint8_t* a, int K, double E, double J,
                                     double e0, double e1) {
    const __m512d Ev = _mm512_set1_pd(E), Jv = _mm512_set1_pd(J), e0v = _mm512_set1_pd(e0), e1v = _mm512_set1_pd(e1);
    __m512d sum = _mm512_setzero_pd();
    int i = 0;
    for (; i + 8 <= K; i += 8) {
        const __m512d e = _mm512_mask_blend_pd(allele_bits(a + i), e0v, e1v);
        const __m512d v = _mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(from + i), Ev), Jv), e);
        _mm512_storeu_pd(f + i, v);
        sum = _mm512_add_pd(sum, v);
    }
    double lane[8];
    _mm512_storeu_pd(lane, sum);
    // What is left as write_and_sum takes it: a block of four into the
    // first four lanes, then single states.
    if (i + 4 <= K) {
        v4d x, e, low;
        load(from + i, x);
        emissions(a + i, SPLAT(e0), SPLAT(e1), e);
        const v4d v = (x * SPLAT(E) + SPLAT(J)) * e;
        store(f + i, v);
        load(lane, low);
        store(lane, low + v);
        i += 4;
    }
    for (; i < K; ++i) lane[i & 7] += f[i] = (from[i] * E + J) * emission(a[i], e0, e1);
    return lane_total(lane);
}
#endif

// Rows holding an unknown allele take the plain loop over the table.
double first_site_plain(double* f, const std::uint8_t* a, int K, double w, const double* e) {
    for (int i = 0; i < K; ++i) f[i] = w * e[a[i]];
    return haploid_sum(f, K);
}
double forward_step_plain(const double* from, double* f, const std::uint8_t* a, int K, double E, double J,
                          const double* e) {
    for (int i = 0; i < K; ++i) f[i] = (from[i] * E + J) * e[a[i]];
    return haploid_sum(f, K);
}
double emit_plain(double* b, const std::uint8_t* a, int K, const double* e) {
    for (int i = 0; i < K; ++i) b[i] = b[i] * e[a[i]];
    return haploid_sum(b, K);
}

}  // namespace

// Eight running sums, state i going to sum i mod 8, then added in a fixed
// order: the vector and the plain code do the same additions, so the result
// does not depend on the processor, and eight independent chains do not wait
// on one another as a single running sum would.
HAPLOID_KERNEL double haploid_sum(const double* f, int K) {
    v4d a = SPLAT(0.0), b = SPLAT(0.0);
    int i = 0;
    for (; i + 8 <= K; i += 8) {
        v4d x, y;
        load(f + i, x);
        load(f + i + 4, y);
        a += x;
        b += y;
    }
    double lane[8];
    std::memcpy(lane, &a, sizeof a);
    std::memcpy(lane + 4, &b, sizeof b);
    for (; i < K; ++i) lane[i & 7] += f[i];
    return lane_total(lane);
}

HAPLOID_KERNEL double haploid_first_site(double* f, const std::uint8_t* a, int K, double w, const double* e,
                                         bool unknown) {
    if (unknown) return first_site_plain(f, a, K, w, e);
    const double e0 = e[0], e1 = e[1];
    const v4d wv = SPLAT(w), e0v = SPLAT(e0), e1v = SPLAT(e1);
    return write_and_sum(
        K,
        [&](int i, v4d& v) {
            v4d e;
            emissions(a + i, e0v, e1v, e);
            v = wv * e;
            store(f + i, v);
        },
        [&](int i) { return f[i] = w * emission(a[i], e0, e1); });
}

HAPLOID_KERNEL double haploid_forward_step(const double* from, double* f, const std::uint8_t* a, int K, double E,
                                           double J, const double* e, bool unknown) {
    if (unknown) return forward_step_plain(from, f, a, K, E, J, e);
    const double e0 = e[0], e1 = e[1];
#if WIDE_PATHS
    if (wide_vectors()) return forward_step_wide(from, f, a, K, E, J, e0, e1);
#endif
    const v4d Ev = SPLAT(E), Jv = SPLAT(J), e0v = SPLAT(e0), e1v = SPLAT(e1);
    return write_and_sum(
        K,
        [&](int i, v4d& v) {
            v4d x, e;
            load(from + i, x);
            emissions(a + i, e0v, e1v, e);
            v = (x * Ev + Jv) * e;
            store(f + i, v);
        },
        [&](int i) { return f[i] = (from[i] * E + J) * emission(a[i], e0, e1); });
}

HAPLOID_KERNEL double haploid_emit(double* b, const std::uint8_t* a, int K, const double* e, bool unknown) {
    if (unknown) return emit_plain(b, a, K, e);
    const double e0 = e[0], e1 = e[1];
    const v4d e0v = SPLAT(e0), e1v = SPLAT(e1);
    return write_and_sum(
        K,
        [&](int i, v4d& v) {
            v4d x, e;
            load(b + i, x);
            emissions(a + i, e0v, e1v, e);
            v = x * e;
            store(b + i, v);
        },
        [&](int i) { return b[i] = b[i] * emission(a[i], e0, e1); });
}

HAPLOID_KERNEL void haploid_backward_move(double* b, int K, double E, double t) {
    const v4d Ev = SPLAT(E), tv = SPLAT(t);
    int i = 0;
    for (; i + 4 <= K; i += 4) {
        v4d x;
        load(b + i, x);
        store(b + i, x * Ev + tv);
    }
    for (; i < K; ++i) b[i] = b[i] * E + t;
}

HAPLOID_KERNEL void haploid_scale(double* f, int K, double s) {
    const v4d sv = SPLAT(s);
    int i = 0;
    for (; i + 4 <= K; i += 4) {
        v4d x;
        load(f + i, x);
        store(f + i, x * sv);
    }
    for (; i < K; ++i) f[i] = f[i] * s;
}

HAPLOID_KERNEL void haploid_multiply(double* f, const double* b, int K) {
    int i = 0;
    for (; i + 4 <= K; i += 4) {
        v4d x, y;
        load(f + i, x);
        load(b + i, y);
        store(f + i, x * y);
    }
    for (; i < K; ++i) f[i] = f[i] * b[i];
}

namespace {

// Sums of values by the state's allele: the same eight-lane scheme as
// haploid_sum for each allele, the allele picked by a bit mask (exact). The
// values come from `four(i, v)` (states i .. i+3) and `one(i)` (state i).
template <class Four, class One>
__attribute__((always_inline)) inline void class_sums_of(const std::uint8_t* a, int K, bool unknown, double* sums,
                                                         Four four, One one) {
    double lane[3][8] = {};
    int i = 0;
    if (!unknown) {
        v4d z1 = SPLAT(0.0), z2 = SPLAT(0.0), o1 = SPLAT(0.0), o2 = SPLAT(0.0);
        for (; i + 8 <= K; i += 8) {
            v4d x, y;
            four(i, x);
            four(i + 4, y);
            v4l k1, k2;
            masks(a + i, k1);
            masks(a + i + 4, k2);
            o1 += (v4d)((v4l)x & k1);
            z1 += (v4d)((v4l)x & ~k1);
            o2 += (v4d)((v4l)y & k2);
            z2 += (v4d)((v4l)y & ~k2);
        }
        std::memcpy(lane[0], &z1, sizeof z1);
        std::memcpy(lane[0] + 4, &z2, sizeof z2);
        std::memcpy(lane[1], &o1, sizeof o1);
        std::memcpy(lane[1] + 4, &o2, sizeof o2);
    }
    for (; i < K; ++i) lane[a[i] < 2 ? a[i] : 2][i & 7] += one(i);
    for (int c = 0; c < 3; ++c) {
        const double* l = lane[c];
        sums[c] = lane_total(l);
    }
}

}  // namespace

HAPLOID_KERNEL void haploid_class_sums(const double* w, const std::uint8_t* a, int K, bool unknown, double* sums) {
    class_sums_of(
        a, K, unknown, sums, [&](int i, v4d& v) { load(w + i, v); }, [&](int i) { return w[i]; });
}

HAPLOID_KERNEL void haploid_class_dots(const double* f, const double* b, const std::uint8_t* a, int K, bool unknown,
                                       double* sums) {
    class_sums_of(
        a, K, unknown, sums,
        [&](int i, v4d& v) {
            v4d x, y;
            load(f + i, x);
            load(b + i, y);
            v = x * y;
        },
        [&](int i) { return f[i] * b[i]; });
}

HAPLOID_KERNEL double haploid_dot(const double* f, const double* b, int K) {
    v4d s = SPLAT(0.0), t = SPLAT(0.0);
    int i = 0;
    for (; i + 8 <= K; i += 8) {
        v4d x, y, u, v;
        load(f + i, x);
        load(b + i, y);
        load(f + i + 4, u);
        load(b + i + 4, v);
        s += x * y;
        t += u * v;
    }
    double lane[8];
    std::memcpy(lane, &s, sizeof s);
    std::memcpy(lane + 4, &t, sizeof t);
    for (; i < K; ++i) lane[i & 7] += f[i] * b[i];
    return lane_total(lane);
}

namespace {

// The end of a backward visit: states i .. K-1 one at a time into the eight
// lanes of each sum, then the sums' totals.
template <bool Move, bool Classes>
__attribute__((always_inline)) inline double finish_visit(double* b, const std::uint8_t* a, int K, int i, double e0,
                                                          double e1, double E, double t, const double* F,
                                                          double* classes, const double* before, double* dot,
                                                          double* sum, double* products, double (*by_class)[8]) {
    for (; i < K; ++i) {
        double x = b[i];
        if (Move) x = x * E + t;
        if (Classes) by_class[a[i]][i & 7] += F[i] * x;
        const double u = x * emission(a[i], e0, e1);
        b[i] = u;
        sum[i & 7] += u;
        products[i & 7] += before[i] * u;
    }
    if (Classes) {
        classes[0] = lane_total(by_class[0]);
        classes[1] = lane_total(by_class[1]);
        classes[2] = 0.0;
    }
    *dot = lane_total(products);
    return lane_total(sum);
}

// The backward visit over the vectors (no state of unknown allele): eight
// states per step, each of its sums in the lanes of the separate kernel's
// (state i in lane i mod 8), so that every value and sum is theirs.
template <bool Move, bool Classes>
__attribute__((always_inline)) inline double backward_visit_lanes(double* b, const std::uint8_t* a, int K,
                                                                  const double* e, double E, double t,
                                                                  const double* F, double* classes,
                                                                  const double* before, double* dot) {
    const double e0 = e[0], e1 = e[1];
    const v4d Ev = SPLAT(E), tv = SPLAT(t), e0v = SPLAT(e0), e1v = SPLAT(e1);
    v4d s1 = SPLAT(0.0), s2 = SPLAT(0.0), d1 = SPLAT(0.0), d2 = SPLAT(0.0);
    v4d z1 = SPLAT(0.0), z2 = SPLAT(0.0), o1 = SPLAT(0.0), o2 = SPLAT(0.0);
    int i = 0;
    for (; i + 8 <= K; i += 8) {
        v4d x, y;
        load(b + i, x);
        load(b + i + 4, y);
        if (Move) {
            x = x * Ev + tv;
            y = y * Ev + tv;
        }
        v4l k1, k2;
        masks(a + i, k1);
        masks(a + i + 4, k2);
        if (Classes) {
            v4d f, g;
            load(F + i, f);
            load(F + i + 4, g);
            const v4d p = f * x, q = g * y;
            o1 += (v4d)((v4l)p & k1);
            z1 += (v4d)((v4l)p & ~k1);
            o2 += (v4d)((v4l)q & k2);
            z2 += (v4d)((v4l)q & ~k2);
        }
        const v4d ex = (v4d)(((v4l)e1v & k1) | ((v4l)e0v & ~k1));
        const v4d ey = (v4d)(((v4l)e1v & k2) | ((v4l)e0v & ~k2));
        const v4d u = x * ex, v = y * ey;
        store(b + i, u);
        store(b + i + 4, v);
        s1 += u;
        s2 += v;
        v4d f, g;
        load(before + i, f);
        load(before + i + 4, g);
        d1 += f * u;
        d2 += g * v;
    }
    double sum[8], products[8], by_class[2][8];
    std::memcpy(sum, &s1, sizeof s1);
    std::memcpy(sum + 4, &s2, sizeof s2);
    std::memcpy(products, &d1, sizeof d1);
    std::memcpy(products + 4, &d2, sizeof d2);
    std::memcpy(by_class[0], &z1, sizeof z1);
    std::memcpy(by_class[0] + 4, &z2, sizeof z2);
    std::memcpy(by_class[1], &o1, sizeof o1);
    std::memcpy(by_class[1] + 4, &o2, sizeof o2);
    return finish_visit<Move, Classes>(b, a, K, i, e0, e1, E, t, F, classes, before, dot, sum, products, by_class);
}

#if WIDE_PATHS
// backward_visit_lanes with the eight lanes in one register each.
template <bool Move, bool Classes>
WIDE_KERNEL double backward_visit_wide(double* b, const std::uint8_t* a, int K, const double* e, double E, double t,
                                       const double* F, double* classes, const double* before, double* dot) {
    const double e0 = e[0], e1 = e[1];
    const __m512d Ev = _mm512_set1_pd(E), tv = _mm512_set1_pd(t), e0v = _mm512_set1_pd(e0), e1v = _mm512_set1_pd(e1);
    __m512d s = _mm512_setzero_pd(), d = _mm512_setzero_pd(), z = _mm512_setzero_pd(), o = _mm512_setzero_pd();
    int i = 0;
    for (; i + 8 <= K; i += 8) {
        __m512d x = _mm512_loadu_pd(b + i);
        if (Move) x = _mm512_add_pd(_mm512_mul_pd(x, Ev), tv);
        const __mmask8 k = allele_bits(a + i);
        if (Classes) {
            // Each class sum adds the product where the state has its
            // allele and +0 elsewhere, as the masked sums of four do.
            const __m512d p = _mm512_mul_pd(_mm512_loadu_pd(F + i), x);
            o = _mm512_add_pd(o, _mm512_maskz_mov_pd(k, p));
            z = _mm512_add_pd(z, _mm512_maskz_mov_pd(static_cast<__mmask8>(~k), p));
        }
        const __m512d u = _mm512_mul_pd(x, _mm512_mask_blend_pd(k, e0v, e1v));
        _mm512_storeu_pd(b + i, u);
        s = _mm512_add_pd(s, u);
        d = _mm512_add_pd(d, _mm512_mul_pd(_mm512_loadu_pd(before + i), u));
    }
    double sum[8], products[8], by_class[2][8];
    _mm512_storeu_pd(sum, s);
    _mm512_storeu_pd(products, d);
    _mm512_storeu_pd(by_class[0], z);
    _mm512_storeu_pd(by_class[1], o);
    return finish_visit<Move, Classes>(b, a, K, i, e0, e1, E, t, F, classes, before, dot, sum, products, by_class);
}
#endif

}  // namespace

HAPLOID_KERNEL double haploid_backward_visit(double* b, const std::uint8_t* a, int K, const double* e, bool unknown,
                                             bool move, double E, double t, const double* F, double* classes,
                                             const double* before, double* dot) {
    if (unknown) {
        if (move) haploid_backward_move(b, K, E, t);
        if (F) haploid_class_dots(F, b, a, K, true, classes);
        const double S = haploid_emit(b, a, K, e, true);
        *dot = haploid_dot(before, b, K);
        return S;
    }
#if WIDE_PATHS
    if (wide_vectors()) {
        if (move)
            return F ? backward_visit_wide<true, true>(b, a, K, e, E, t, F, classes, before, dot)
                     : backward_visit_wide<true, false>(b, a, K, e, E, t, F, classes, before, dot);
        return F ? backward_visit_wide<false, true>(b, a, K, e, E, t, F, classes, before, dot)
                 : backward_visit_wide<false, false>(b, a, K, e, E, t, F, classes, before, dot);
    }
#endif
    if (move)
        return F ? backward_visit_lanes<true, true>(b, a, K, e, E, t, F, classes, before, dot)
                 : backward_visit_lanes<true, false>(b, a, K, e, E, t, F, classes, before, dot);
    return F ? backward_visit_lanes<false, true>(b, a, K, e, E, t, F, classes, before, dot)
             : backward_visit_lanes<false, false>(b, a, K, e, E, t, F, classes, before, dot);
}

namespace {

// Bit i of a row of state bits.
inline bool carries(const std::uint64_t* carrying, int i) {
    const unsigned u = static_cast<unsigned>(i);
    return ((carrying[u / 64] >> (u % 64)) & 1u) != 0;
}

// The carrier sums state by state: a carrying state's values go to the
// running sums of its lane, nothing to the others.
carrier_sums carrier_sums_plain(const std::uint64_t* carrying, int K, const double* f, const double* b) {
    double fb[8] = {}, fs[8] = {}, bs[8] = {};
    std::uint32_t n = 0;
    for (int i = 0; i < K; ++i) {
        if (carries(carrying, i)) {
            fb[i & 7] += f[i] * b[i];
            fs[i & 7] += f[i];
            bs[i & 7] += b[i];
            ++n;
        }
    }
    return {lane_total(fb), lane_total(fs), lane_total(bs), n};
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f"))) inline __mmask16 first_lanes(int left) {
    return left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1u);
}

// Adds states i .. i + 7 (those set in m) to the carrier sums' lanes.
__attribute__((target("avx512f"))) inline void add_eight(const double* f, const double* b, int i, __mmask8 m,
                                                         __m512d& fb, __m512d& fs, __m512d& bs) {
    const __m512d fv = _mm512_maskz_loadu_pd(m, f + i), bv = _mm512_maskz_loadu_pd(m, b + i);
    fb = _mm512_mask_add_pd(fb, m, fb, _mm512_mul_pd(fv, bv));
    fs = _mm512_mask_add_pd(fs, m, fs, fv);
    bs = _mm512_mask_add_pd(bs, m, bs, bv);
}

// The carrier sums sixteen states per step: sixteen bits of the row are the
// mask of the carrying ones, whose values are added under it.
__attribute__((target("avx512f"))) carrier_sums carrier_sums_wide(const std::uint64_t* carrying, int K,
                                                                  const double* f, const double* b) {
    __m512d fb = _mm512_setzero_pd(), fs = _mm512_setzero_pd(), bs = _mm512_setzero_pd();
    unsigned n = 0;
    for (int i = 0; i < K; i += 16) {
        const unsigned u = static_cast<unsigned>(i);
        const __mmask16 m = static_cast<__mmask16>((carrying[u / 64] >> (u % 64)) & first_lanes(K - i));
        // Both halves unconditionally: the masks follow the data, and a
        // branch on them would be mispredicted half the time.
        n += static_cast<unsigned>(__builtin_popcount(m));
        add_eight(f, b, i, static_cast<__mmask8>(m), fb, fs, bs);
        add_eight(f, b, i + 8, static_cast<__mmask8>(m >> 8), fb, fs, bs);
    }
    alignas(64) double lane[3][8];
    _mm512_store_pd(lane[0], fb);
    _mm512_store_pd(lane[1], fs);
    _mm512_store_pd(lane[2], bs);
    return {lane_total(lane[0]), lane_total(lane[1]), lane_total(lane[2]), n};
}
#endif

}  // namespace

carrier_sums haploid_carrier_sums(const std::uint64_t* carrying, int K, const double* f, const double* b) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide_vectors()) return carrier_sums_wide(carrying, K, f, b);
#endif
    return carrier_sums_plain(carrying, K, f, b);
}
