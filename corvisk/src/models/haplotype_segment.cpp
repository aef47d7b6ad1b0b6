#include "models/haplotype_segment.h"

#include "utils/lfile.h"
#include "utils/myException.h"
#include "utils/sutils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

const int NH = genotype_graph::MAX_HAPS;  // rows of a column

// The column kernels below are also compiled for AVX2 and chosen at run time
// on CPUs that have it. The clones do the same operations in the same order
// (no fused multiply-add), so every CPU gives bit-identical results. Not
// under ThreadSanitizer, whose runtime is not ready when the loader runs the
// clone resolvers, nor in a build without the fast paths.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(NO_FAST_PATHS)
#define COLUMN_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define COLUMN_KERNEL
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define WIDE_COLUMN_KERNELS
#endif

// Allocates at multiples of 64 bytes, so that rows of KS doubles start at
// cache-line boundaries.
template <typename T>
struct line_aligned {
    typedef T value_type;
    line_aligned() = default;
    template <typename U>
    line_aligned(const line_aligned<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
    template <typename U>
    bool operator==(const line_aligned<U>&) const { return true; }
    template <typename U>
    bool operator!=(const line_aligned<U>&) const { return false; }
};
typedef std::vector<double, line_aligned<double>> column;

// Work memory of one thread, reused by every window it runs.
struct workspace {
    std::vector<unsigned char> cond;     // W x K: allele of conditioning haplotype k at window variant i
    std::vector<const unsigned char*> src;  // K: packed bytes of each conditioning haplotype
    std::vector<unsigned char> packed;      // K: their bytes of the 8 variants in hand
    std::vector<unsigned char> hapbits;  // W: bit h = allele of segment haplotype h at window variant i
    column colA, colB;                   // working columns, NH rows of KS
    double sumA[NH], sumB[NH];           // their row sums
    column emis;                         // 2 rows of KS: emission when the segment allele is 0 / 1
    column shared;                       // KS: column entering a new segment
    column fwd;                          // forward column at the end of every window segment
    std::vector<size_t> fwd_off;         // per window segment: its column in fwd
    std::vector<double> fwd_sum;         // per window segment: NH row sums
    std::vector<double> junction;        // per window segment w >= 1: NH x NH haploid matrix of
                                         // the boundary before it (left haplotype major)
    double bwd_sum_start[NH];            // backward row sums at the region's first variant
    std::vector<double> dip;             // scores of one boundary's transitions
};

thread_local workspace WS;

template <typename T, typename A>
void atLeast(std::vector<T, A>& v, size_t n) {
    if (v.size() < n) v.resize(n);
}

[[noreturn]] void fail(const char* what, const genotype_graph* G, int b, double v) {
    throw myException(std::string(what) + " / i=" + G->id + " b=" + sutils::int2str(b) +
                      " sp=" + sutils::double2str(v, 10));
}

// A haploid normaliser must be a finite number of at least 1e-300.
void checkHaploid(double v, const genotype_graph* G, int b) {
    if (v < 1e-300) fail("Underflow in expectation haploid", G, b, v);
    if (!std::isfinite(v)) fail("Nan in expectation haploid", G, b, v);
}

// The total score of a boundary's transitions, the same way.
void checkDiploid(double v, const genotype_graph* G, int b) {
    if (v < 1e-300) fail("Underflow in expectation diploid", G, b, v);
    if (!std::isfinite(v)) fail("Nan in expectation diploid", G, b, v);
}

double sum(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; i++) s += x[i];
    return s;
}

COLUMN_KERNEL double dot(const double* x, const double* y, int K) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= K; k += 4) {
        s0 += x[k] * y[k];
        s1 += x[k + 1] * y[k + 1];
        s2 += x[k + 2] * y[k + 2];
        s3 += x[k + 3] * y[k + 3];
    }
    for (; k < K; k++) s0 += x[k] * y[k];
    return (s0 + s1) + (s2 + s3);
}

// out[b] = dot(x, row b of y), for the n rows of y (row b at y + b * S).
COLUMN_KERNEL void dots(const double* x, const double* y, int n, int K, size_t S, double* out) {
    for (int b = 0; b < n; b++) out[b] = dot(x, y + (size_t)b * S, K);
}

// Four doubles in one vector (two SSE registers without AVX): the kernels
// below do, lane by lane, the very operations of the plain loops, so their
// results are the same to the bit.
typedef double v4d __attribute__((vector_size(32)));
typedef unsigned long long v4u __attribute__((vector_size(32)));

// Rows h < n of column p from rows of q (row h at q + h * qstride; qstride 0:
// one row for all): p_h[k] = (q_h[k] * t + qs_h) * e_h[k], with qs_h =
// qsum[h] * nk (0 when qsum is null) and e_h = e1 when bit h of `bits` is set,
// else e0. ps[h] = the sum of p_h, as four partial sums over k mod 4 (the
// elements past the last multiple of 4 going to the first one), combined as
// (s0 + s1) + (s2 + s3). Two rows at a time, so that the partial sums of two
// rows advance together.
struct row_in_step {
    const double* q;
    const double* e;
    double* p;
    double c;
};

// The elements past the last multiple of 4, then the row's sum.
__attribute__((always_inline)) inline double finishRow(const row_in_step& r, double t, v4d acc, int k, int K) {
    double s0 = acc[0];
    for (; k < K; k++) {
        const double v = (r.q[k] * t + r.c) * r.e[k];
        r.p[k] = v;
        s0 += v;
    }
    return (s0 + acc[1]) + (acc[2] + acc[3]);
}

__attribute__((always_inline)) inline row_in_step rowOf(const double* q, size_t qstride, const double* qsum, double nk,
                                                    const double* e0, const double* e1, unsigned bits, double* p,
                                                    int h, size_t S) {
    return row_in_step{q + (size_t)h * qstride, (bits >> h) & 1 ? e1 : e0, p + (size_t)h * S, qsum ? qsum[h] * nk : 0.0};
}

COLUMN_KERNEL void stepRows(const double* q, size_t qstride, double t, const double* qsum, double nk,
                            const double* e0, const double* e1, unsigned bits, double* p, double* ps, int n, int K,
                            size_t S) {
    const v4d tv = {t, t, t, t};
    int h = 0;
    for (; h + 2 <= n; h += 2) {
        const row_in_step a = rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h, S);
        const row_in_step b = rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h + 1, S);
        const v4d ca = {a.c, a.c, a.c, a.c}, cb = {b.c, b.c, b.c, b.c};
        v4d sa = {0.0, 0.0, 0.0, 0.0}, sb = {0.0, 0.0, 0.0, 0.0};
        int k = 0;
        for (; k + 4 <= K; k += 4) {
            v4d xa, ea, xb, eb;
            std::memcpy(&xa, a.q + k, sizeof xa);
            std::memcpy(&ea, a.e + k, sizeof ea);
            std::memcpy(&xb, b.q + k, sizeof xb);
            std::memcpy(&eb, b.e + k, sizeof eb);
            const v4d va = (xa * tv + ca) * ea;
            const v4d vb = (xb * tv + cb) * eb;
            std::memcpy(a.p + k, &va, sizeof va);
            std::memcpy(b.p + k, &vb, sizeof vb);
            sa += va;
            sb += vb;
        }
        ps[h] = finishRow(a, t, sa, k, K);
        ps[h + 1] = finishRow(b, t, sb, k, K);
    }
    if (h < n) {
        const row_in_step a = rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h, S);
        const v4d ca = {a.c, a.c, a.c, a.c};
        v4d sa = {0.0, 0.0, 0.0, 0.0};
        int k = 0;
        for (; k + 4 <= K; k += 4) {
            v4d xa, ea;
            std::memcpy(&xa, a.q + k, sizeof xa);
            std::memcpy(&ea, a.e + k, sizeof ea);
            const v4d va = (xa * tv + ca) * ea;
            std::memcpy(a.p + k, &va, sizeof va);
            sa += va;
        }
        ps[h] = finishRow(a, t, sa, k, K);
    }
}

// r[k] = t * (sum over the n rows of q of q[h][k]) + c: the column every
// haplotype of a new segment starts from (each haplotype of the segment left
// behind may lead to each haplotype of the new one).
COLUMN_KERNEL void enterSegment(const double* q, int n, int K, size_t S, double t, double c, double* r) {
    const v4d tv = {t, t, t, t}, cv = {c, c, c, c};
    int k = 0;
    for (; k + 4 <= K; k += 4) {
        v4d s;
        std::memcpy(&s, q + k, sizeof s);
        for (int h = 1; h < n; h++) {
            v4d x;
            std::memcpy(&x, q + (size_t)h * S + k, sizeof x);
            s += x;
        }
        s = s * tv + cv;
        std::memcpy(r + k, &s, sizeof s);
    }
    for (; k < K; k++) {
        double s = q[k];
        for (int h = 1; h < n; h++) s += q[(size_t)h * S + k];
        r[k] = s * t + c;
    }
}

// Emission rows of one variant: e0 for segment haplotypes carrying allele 0,
// e1 for those carrying 1, from the conditioning alleles c (0 or 1). Only the
// rows the segment needs (`bits` = alleles of its haplotypes, `full` = all
// carry 1). Each element is one of the two values, chosen bit-wise.
COLUMN_KERNEL void emissionRows(const unsigned char* c, int K, double match, double differ, unsigned bits,
                                unsigned full, double* e0, double* e1) {
    unsigned long long mb, db;
    std::memcpy(&mb, &match, 8);
    std::memcpy(&db, &differ, 8);
    const v4u mv = {mb, mb, mb, mb}, xv = {mb ^ db, mb ^ db, mb ^ db, mb ^ db};
    const bool need0 = bits != full, need1 = bits != 0;
    int k = 0;
    for (; k + 4 <= K; k += 4) {
        const v4u ci = {c[k], c[k + 1], c[k + 2], c[k + 3]};
        const v4u sel = xv & -ci;  // match ^ differ where the allele is 1
        if (need0) {
            const v4u v = mv ^ sel;  // allele 1 differs from 0
            std::memcpy(e0 + k, &v, sizeof v);
        }
        if (need1) {
            const v4u v = mv ^ (xv ^ sel);  // allele 0 differs from 1
            std::memcpy(e1 + k, &v, sizeof v);
        }
    }
    for (; k < K; k++) {
        if (need0) e0[k] = c[k] ? differ : match;
        if (need1) e1[k] = c[k] ? match : differ;
    }
}

// Divides the n rows of p and their sums by the sum of the sums. A column
// that has underflowed to 0 is left as it is (dividing would turn it into
// NaN); the boundary it reaches then reports the underflow.
COLUMN_KERNEL void rescale(double* p, double* ps, int n, int K, size_t S) {
    const double T = sum(ps, n);
    if (T == 0.0) return;
    const v4d tv = {T, T, T, T};
    for (int h = 0; h < n; h++) {
        ps[h] /= T;
        double* ph = p + (size_t)h * S;
        int k = 0;
        for (; k + 4 <= K; k += 4) {
            v4d x;
            std::memcpy(&x, ph + k, sizeof x);
            x /= tv;
            std::memcpy(ph + k, &x, sizeof x);
        }
        for (; k < K; k++) ph[k] /= T;
    }
}

#ifdef WIDE_COLUMN_KERNELS
// 512-bit versions of the column kernels for processors with AVX-512. Every
// element gets the very operations of the kernels above, and every row sum
// gets its additions in the same order: the four partial sums over k mod 4
// take the low half of each 8-wide result, then its high half. So the results
// are the same to the bit, and a run gives the same haplotypes whichever
// kernels it uses.
#define WIDE __attribute__((target("avx512f")))

typedef double v8d __attribute__((vector_size(64)));

WIDE inline v8d load8(const double* x) {
    v8d v;
    std::memcpy(&v, x, sizeof v);
    return v;
}
WIDE inline void store8(double* x, v8d v) { std::memcpy(x, &v, sizeof v); }
WIDE inline v4d low4(v8d v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
WIDE inline v4d high4(v8d v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

// stepRows() for R rows at a time (R independent sums in flight hide the
// latency of their additions).
template <int R>
WIDE __attribute__((always_inline)) inline void stepRowsWideR(const row_in_step* r, double t, double* ps, int K) {
    const v8d tv = {t, t, t, t, t, t, t, t};
    const v4d tv4 = {t, t, t, t};
    const double* q[R];
    const double* e[R];
    double* p[R];
    v8d c[R];
    v4d s[R];
#pragma GCC unroll 4
    for (int i = 0; i < R; i++) {
        q[i] = r[i].q;
        e[i] = r[i].e;
        p[i] = r[i].p;
        const double ci = r[i].c;
        c[i] = v8d{ci, ci, ci, ci, ci, ci, ci, ci};
        s[i] = v4d{0.0, 0.0, 0.0, 0.0};
    }
    int k = 0;
    for (; k + 8 <= K; k += 8) {
        v8d v[R];
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) {
            v[i] = (load8(q[i] + k) * tv + c[i]) * load8(e[i] + k);
            store8(p[i] + k, v[i]);
        }
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) s[i] += low4(v[i]);
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) s[i] += high4(v[i]);
    }
    if (k + 4 <= K) {
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) {
            v4d x, y;
            std::memcpy(&x, q[i] + k, sizeof x);
            std::memcpy(&y, e[i] + k, sizeof y);
            const v4d v = (x * tv4 + low4(c[i])) * y;
            std::memcpy(p[i] + k, &v, sizeof v);
            s[i] += v;
        }
        k += 4;
    }
#pragma GCC unroll 4
    for (int i = 0; i < R; i++) ps[i] = finishRow(r[i], t, s[i], k, K);
}

WIDE void stepRowsWide(const double* q, size_t qstride, double t, const double* qsum, double nk, const double* e0,
                       const double* e1, unsigned bits, double* p, double* ps, int n, int K, size_t S) {
    int h = 0;
    for (; h + 4 <= n; h += 4) {
        const row_in_step r[4] = {rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h, S),
                                  rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h + 1, S),
                                  rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h + 2, S),
                                  rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h + 3, S)};
        stepRowsWideR<4>(r, t, ps + h, K);
    }
    for (; h + 2 <= n; h += 2) {
        const row_in_step r[2] = {rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h, S),
                                  rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h + 1, S)};
        stepRowsWideR<2>(r, t, ps + h, K);
    }
    if (h < n) {
        const row_in_step r[1] = {rowOf(q, qstride, qsum, nk, e0, e1, bits, p, h, S)};
        stepRowsWideR<1>(r, t, ps + h, K);
    }
}

WIDE void enterSegmentWide(const double* q, int n, int K, size_t S, double t, double c, double* r) {
    const __m512d tv = _mm512_set1_pd(t), cv = _mm512_set1_pd(c);
    int k = 0;
    for (; k + 8 <= K; k += 8) {
        __m512d s = _mm512_loadu_pd(q + k);
        for (int h = 1; h < n; h++) s = _mm512_add_pd(s, _mm512_loadu_pd(q + (size_t)h * S + k));
        _mm512_storeu_pd(r + k, _mm512_add_pd(_mm512_mul_pd(s, tv), cv));
    }
    for (; k < K; k++) {
        double s = q[k];
        for (int h = 1; h < n; h++) s += q[(size_t)h * S + k];
        r[k] = s * t + c;
    }
}

// (The compiler's byte widening starts from an undefined vector, which it
// then reports as maybe uninitialised.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
WIDE void emissionRowsWide(const unsigned char* c, int K, double match, double differ, unsigned bits, unsigned full,
                           double* e0, double* e1) {
    const __m512d mv = _mm512_set1_pd(match), dv = _mm512_set1_pd(differ);
    const bool need0 = bits != full, need1 = bits != 0;
    int k = 0;
    for (; k + 8 <= K; k += 8) {
        const __m512i ci = _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + k)));
        const __mmask8 one = _mm512_test_epi64_mask(ci, ci);
        if (need0) _mm512_storeu_pd(e0 + k, _mm512_mask_blend_pd(one, mv, dv));
        if (need1) _mm512_storeu_pd(e1 + k, _mm512_mask_blend_pd(one, dv, mv));
    }
    for (; k < K; k++) {
        if (need0) e0[k] = c[k] ? differ : match;
        if (need1) e1[k] = c[k] ? match : differ;
    }
}
#pragma GCC diagnostic pop

WIDE void rescaleWide(double* p, double* ps, int n, int K, size_t S) {
    const double T = sum(ps, n);
    if (T == 0.0) return;
    const __m512d tv = _mm512_set1_pd(T);
    for (int h = 0; h < n; h++) {
        ps[h] /= T;
        double* ph = p + (size_t)h * S;
        int k = 0;
        for (; k + 8 <= K; k += 8) _mm512_storeu_pd(ph + k, _mm512_div_pd(_mm512_loadu_pd(ph + k), tv));
        for (; k < K; k++) ph[k] /= T;
    }
}

// dots() with the four partial sums of dot(), each over k mod 4 in order of
// k; R rows at a time.
template <int R>
WIDE __attribute__((always_inline)) inline void dotsWideR(const double* x, const double* y, int K, size_t S,
                                                          double* out) {
    v4d s[R];
#pragma GCC unroll 4
    for (int i = 0; i < R; i++) s[i] = v4d{0.0, 0.0, 0.0, 0.0};
    int k = 0;
    for (; k + 8 <= K; k += 8) {
        const v8d xv = load8(x + k);
        v8d v[R];
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) v[i] = xv * load8(y + (size_t)i * S + k);
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) s[i] += low4(v[i]);
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) s[i] += high4(v[i]);
    }
    if (k + 4 <= K) {
        v4d xv;
        std::memcpy(&xv, x + k, sizeof xv);
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) {
            v4d yv;
            std::memcpy(&yv, y + (size_t)i * S + k, sizeof yv);
            s[i] += xv * yv;
        }
        k += 4;
    }
#pragma GCC unroll 4
    for (int i = 0; i < R; i++) {
        const double* yi = y + (size_t)i * S;
        double s0 = s[i][0];
        for (int j = k; j < K; j++) s0 += x[j] * yi[j];
        out[i] = (s0 + s[i][1]) + (s[i][2] + s[i][3]);
    }
}

WIDE void dotsWide(const double* x, const double* y, int n, int K, size_t S, double* out) {
    int b = 0;
    for (; b + 4 <= n; b += 4) dotsWideR<4>(x, y + (size_t)b * S, K, S, out + b);
    for (; b + 2 <= n; b += 2) dotsWideR<2>(x, y + (size_t)b * S, K, S, out + b);
    if (b < n) dotsWideR<1>(x, y + (size_t)b * S, K, S, out + b);
}

#undef WIDE

bool processorHasWide() {
#if !defined(NO_FAST_PATHS)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
#else
    return false;  // a build without the fast paths
#endif
}
#else
bool processorHasWide() { return false; }
#endif

std::atomic<bool> use_wide{processorHasWide()};

// The column kernels of one expectation() call.
struct column_kernels {
    decltype(&stepRows) step = stepRows;
    decltype(&enterSegment) enter = enterSegment;
    decltype(&emissionRows) emission = emissionRows;
    decltype(&rescale) scale = rescale;
    decltype(&dots) products = dots;

    column_kernels() {
#ifdef WIDE_COLUMN_KERNELS
        if (use_wide.load(std::memory_order_relaxed)) {
            step = stepRowsWide;
            enter = enterSegmentWide;
            emission = emissionRowsWide;
            scale = rescaleWide;
            products = dotsWide;
        }
#endif
    }
};

// Writes an outer boundary: each transition scores the product of its two
// chromosomes' haplotype probabilities F / sum(F) in the segment inside the
// window (right nibbles at boundary 0, left nibbles at the last boundary).
void writeOuter(genotype_graph* G, int b, const double* F, int n, bool right, std::vector<double>* exact) {
    const double S = sum(F, n);
    checkHaploid(S, G, b);
    double r[NH];
    for (int h = 0; h < n; h++) r[h] = F[h] / S;
    const int N = (int)G->trans_count[b], first = (int)G->trans_first[b];
    if (N == 0) return;
    corvisk_assert(N <= haplotype_segment::MAX_TRANS);
    const int shift = right ? 4 : 0;
    double T = 0.0;
    for (int j = 0; j < N; j++) {
        const int x = (G->trans[2 * (first + j)] >> shift) & 15, y = (G->trans[2 * (first + j) + 1] >> shift) & 15;
        corvisk_assert(x < n && y < n);
        WS.dip[j] = r[x] * r[y];
        T += WS.dip[j];
    }
    checkDiploid(T, G, b);
    for (int j = 0; j < N; j++) {
        const double p = WS.dip[j] / T;
        G->prob_cur[first + j] = (float)p;
        if (exact) (*exact)[first + j] = p;
    }
}

// Writes inner boundary b from its haploid matrix H (nL x nR used, row stride
// NH). Returns 1 when the chromosome products underflowed and the sums were
// used instead, else 0.
int writeInner(genotype_graph* G, int b, const double* H, int nL, int nR, std::vector<double>* exact) {
    double Z = 0.0;
    for (int i = 0; i < nL; i++) Z += sum(H + i * NH, nR);
    checkHaploid(Z, G, b);
    const int N = (int)G->trans_count[b], first = (int)G->trans_first[b];
    if (N == 0) return 0;
    corvisk_assert(N <= haplotype_segment::MAX_TRANS);
    double r[NH][NH];
    for (int i = 0; i < nL; i++)
        for (int j = 0; j < nR; j++) r[i][j] = H[i * NH + j] / Z;
    double T = 0.0;
    for (int j = 0; j < N; j++) {
        const int x = G->trans[2 * (first + j)], y = G->trans[2 * (first + j) + 1];
        corvisk_assert((x & 15) < nL && (x >> 4) < nR && (y & 15) < nL && (y >> 4) < nR);
        WS.dip[j] = r[x & 15][x >> 4] * r[y & 15][y >> 4];
        T += WS.dip[j];
    }
    int recovered = 0;
    if (T < 1e-300) {
        T = 0.0;
        for (int j = 0; j < N; j++) {
            const int x = G->trans[2 * (first + j)], y = G->trans[2 * (first + j) + 1];
            WS.dip[j] = r[x & 15][x >> 4] + r[y & 15][y >> 4];
            T += WS.dip[j];
        }
        recovered = 1;
    }
    checkDiploid(T, G, b);
    for (int j = 0; j < N; j++) {
        double p = WS.dip[j] / T;
        if (p < 1e-30) p = 1e-30;
        G->prob_cur[first + j] = (float)p;
        if (exact) (*exact)[first + j] = p;
    }
    return recovered;
}

}  // namespace

bool haplotype_segment::useWideKernels(bool on) {
    use_wide.store(on && processorHasWide(), std::memory_order_relaxed);
    return use_wide.load(std::memory_order_relaxed);
}

haplotype_segment::haplotype_segment(const std::vector<chaplotype>& vecH, const std::vector<int>& idxH,
                                     int seg_from, int seg_to, int locus_from, int locus_to)
    : seg_from(seg_from), seg_to(seg_to), locus_from(locus_from), locus_to(locus_to), vecH(vecH), idxH(idxH) {}

int haplotype_segment::expectation(const hmm_parameters& M, genotype_graph* G, std::vector<double>* exact) {
    const int K = (int)idxH.size();
    const int W = locus_to - locus_from + 1;
    const int nw = seg_to - seg_from + 1;
    const int S = G->nSegments();

    // The window must be whole segments of the graph, inside the run's variants.
    corvisk_assert(seg_from >= 0 && seg_from <= seg_to && seg_to < S && K > 0);
    corvisk_assert(locus_from >= 0 && (int)M.t.size() >= locus_to);
    {
        long before = 0, n_snp = 0;
        for (int s = 0; s < seg_from; s++) before += G->seg_nsnp[s];
        corvisk_assert(before == locus_from);
        for (int s = seg_from; s <= seg_to; s++) {
            corvisk_assert(G->seg_nhap[s] >= 1 && G->seg_nhap[s] <= (unsigned)NH);
            n_snp += G->seg_nsnp[s];
        }
        corvisk_assert(n_snp == W);
    }
    if (exact) corvisk_assert((int)exact->size() >= G->nTransitions());

    // Rows of K doubles start every KS doubles, at multiples of 64 bytes.
    const size_t KS = ((size_t)K + 7) & ~(size_t)7;
    workspace& ws = WS;
    atLeast(ws.cond, (size_t)W * K);
    atLeast(ws.src, (size_t)K);
    atLeast(ws.packed, (size_t)K);
    atLeast(ws.hapbits, (size_t)W);
    atLeast(ws.colA, NH * KS);
    atLeast(ws.colB, NH * KS);
    atLeast(ws.emis, 2 * KS);
    atLeast(ws.shared, KS);
    atLeast(ws.fwd_off, (size_t)nw + 1);
    atLeast(ws.fwd_sum, (size_t)nw * NH);
    atLeast(ws.junction, (size_t)nw * NH * NH);
    atLeast(ws.dip, (size_t)MAX_TRANS);

    // Conditioning alleles, one contiguous row of K bytes per window variant:
    // the packed byte of every haplotype is gathered once per 8 variants and
    // spread over the 8 rows.
    unsigned char* cond = ws.cond.data();
    {
        const unsigned char** src = ws.src.data();
        for (int k = 0; k < K; k++) {
            const chaplotype& H = vecH[idxH[k]];
            corvisk_assert((int)H.size() > locus_to);
            src[k] = H.bytes.data();
        }
        unsigned char* packed = ws.packed.data();
        for (int byte = locus_from >> 3; byte <= locus_to >> 3; byte++) {
            for (int k = 0; k < K; k++) packed[k] = src[k][byte];
            const int m0 = std::max(byte * 8, locus_from), m1 = std::min(byte * 8 + 7, locus_to);
            for (int m = m0; m <= m1; m++) {
                unsigned char* c = cond + (size_t)(m - locus_from) * K;
                const int bit = m & 7;
                // Eight haplotypes at a time: bit `bit` of each byte of the
                // word, moved to the bottom of its byte.
                int k = 0;
                for (; k + 8 <= K; k += 8) {
                    uint64_t w;
                    std::memcpy(&w, packed + k, 8);
                    w = (w >> bit) & 0x0101010101010101ULL;
                    std::memcpy(c + k, &w, 8);
                }
                for (; k < K; k++) c[k] = (packed[k] >> bit) & 1;
            }
        }
    }
    // Segment haplotype alleles, one byte per window variant, and the place of
    // each segment's saved forward column.
    unsigned char* hapbits = ws.hapbits.data();
    {
        size_t off = 0;
        for (int w = 0, i = 0; w < nw; w++) {
            const int s = seg_from + w, n = (int)G->seg_nhap[s], L = (int)G->seg_nsnp[s];
            for (int p = 0; p < L; p++) {
                unsigned v = 0;
                for (int h = 0; h < n; h++) v |= (unsigned)G->getA(s, h, p) << h;
                hapbits[i + p] = (unsigned char)v;
            }
            i += L;
            ws.fwd_off[w] = off;
            off += (size_t)n * KS;
        }
        ws.fwd_off[nw] = off;
        atLeast(ws.fwd, off);
    }

    const column_kernels ck;
    double* e0 = ws.emis.data();
    double* e1 = e0 + KS;
    double* shared = ws.shared.data();

    // ---- Forward pass ----
    {
        const double* prev = nullptr;
        const double* prevS = nullptr;
        int prevN = 0;
        for (int w = 0, i = 0; w < nw; w++) {
            const int s = seg_from + w, n = (int)G->seg_nhap[s], L = (int)G->seg_nsnp[s];
            const unsigned full = (1u << n) - 1;
            for (int p = 0; p < L; p++, i++) {
                const int m = locus_from + i;
                const bool last = p == L - 1;
                double* cur = last ? ws.fwd.data() + ws.fwd_off[w] : (prev == ws.colA.data() ? ws.colB.data()
                                                                                            : ws.colA.data());
                double* curS = last ? ws.fwd_sum.data() + (size_t)w * NH : (prevS == ws.sumA ? ws.sumB : ws.sumA);
                const unsigned bits = hapbits[i] & full;
                ck.emission(cond + (size_t)i * K, K, M.ee, M.ed, bits, full, e0, e1);
                if (i == 0) {
                    for (int h = 0; h < n; h++) {
                        const double* e = (bits >> h) & 1 ? e1 : e0;
                        double* ph = cur + (size_t)h * KS;
                        for (int k = 0; k < K; k++) ph[k] = e[k];
                        curS[h] = sum(ph, K);
                    }
                } else if (p == 0) {
                    ck.enter(prev, prevN, K, KS, M.t[m - 1], sum(prevS, prevN) * M.ntk[m - 1], shared);
                    ck.step(shared, 0, 1.0, nullptr, 0.0, e0, e1, bits, cur, curS, n, K, KS);
                } else {
                    ck.step(prev, KS, M.t[m - 1], prevS, M.ntk[m - 1], e0, e1, bits, cur, curS, n, K, KS);
                }
                if (i % RESCALE_EVERY == 0) ck.scale(cur, curS, n, K, KS);
                prev = cur;
                prevS = curS;
                prevN = n;
            }
        }
    }

    // ---- Last boundary ----
    if (seg_to == S - 1)
        writeOuter(G, S, ws.fwd_sum.data() + (size_t)(nw - 1) * NH, (int)G->seg_nhap[seg_to], false, exact);

    // ---- Backward pass, with the haploid matrix of every inner boundary ----
    {
        const double* prev = nullptr;
        const double* prevS = nullptr;
        int prevN = 0;
        for (int w = nw - 1, i = W - 1; w >= 0; w--) {
            const int s = seg_from + w, n = (int)G->seg_nhap[s], L = (int)G->seg_nsnp[s];
            const unsigned full = (1u << n) - 1;
            for (int p = L - 1; p >= 0; p--, i--) {
                const int m = locus_from + i;
                double* cur = prev == ws.colA.data() ? ws.colB.data() : ws.colA.data();
                double* curS = prevS == ws.sumA ? ws.sumB : ws.sumA;
                const unsigned bits = hapbits[i] & full;
                if (i == W - 1) {
                    ck.emission(cond + (size_t)i * K, K, M.eek, M.edk, bits, full, e0, e1);
                    for (int h = 0; h < n; h++) {
                        const double* e = (bits >> h) & 1 ? e1 : e0;
                        double* ph = cur + (size_t)h * KS;
                        for (int k = 0; k < K; k++) ph[k] = e[k];
                        curS[h] = sum(ph, K);
                    }
                } else {
                    ck.emission(cond + (size_t)i * K, K, M.ee, M.ed, bits, full, e0, e1);
                    if (p == L - 1) {
                        ck.enter(prev, prevN, K, KS, M.t[m], sum(prevS, prevN) * M.ntk[m], shared);
                        ck.step(shared, 0, 1.0, nullptr, 0.0, e0, e1, bits, cur, curS, n, K, KS);
                    } else {
                        ck.step(prev, KS, M.t[m], prevS, M.ntk[m], e0, e1, bits, cur, curS, n, K, KS);
                    }
                }
                if (i % RESCALE_EVERY == 0) ck.scale(cur, curS, n, K, KS);
                if (p == 0 && i != 0) {
                    // Boundary s, between window segments w - 1 and w:
                    // H[a][b] = sum over k of (F[a][k] t + Fs[a] ntk) B[b][k].
                    const int nL = (int)G->seg_nhap[s - 1];
                    const double* F = ws.fwd.data() + ws.fwd_off[w - 1];
                    const double* Fs = ws.fwd_sum.data() + (size_t)(w - 1) * NH;
                    const double t = M.t[m - 1], nk = M.ntk[m - 1];
                    double* H = ws.junction.data() + (size_t)w * NH * NH;
                    double d[NH];
                    for (int a = 0; a < nL; a++) {
                        ck.products(F + (size_t)a * KS, cur, n, K, KS, d);
                        for (int b = 0; b < n; b++) H[a * NH + b] = t * d[b] + Fs[a] * nk * curS[b];
                    }
                }
                if (m == 0)
                    for (int h = 0; h < n; h++) ws.bwd_sum_start[h] = curS[h];
                prev = cur;
                prevS = curS;
                prevN = n;
            }
        }
    }

    // ---- First boundary, then the inner ones in order ----
    if (seg_from == 0) writeOuter(G, 0, ws.bwd_sum_start, (int)G->seg_nhap[0], true, exact);
    int recovered = 0;
    for (int w = 1; w < nw; w++) {
        const int b = seg_from + w;
        recovered += writeInner(G, b, ws.junction.data() + (size_t)w * NH * NH, (int)G->seg_nhap[b - 1],
                                (int)G->seg_nhap[b], exact);
    }
    return recovered;
}
