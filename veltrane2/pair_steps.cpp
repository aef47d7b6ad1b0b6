// The pair-matrix step, four pairs at a time: each row of the matrix is one
// contiguous run of values, and a row's inner loop reads the per-state
// weights, allele masks and next sums as contiguous arrays too, so it runs on
// vectors. The emission of a pair is chosen bit-wise from the two values of
// its row (first state's allele fixed) by the second state's allele mask.
#include "pair_steps.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// AVX2 clone where the compiler can make one (the loader picks it on
// processors that have it); not under ThreadSanitizer, whose runtime is not
// ready when the loader runs the clone resolvers.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define PAIR_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define PAIR_KERNEL
#endif

namespace {

// Four doubles (two SSE registers without AVX) and four 64-bit masks.
typedef double v4d __attribute__((vector_size(32)));
typedef long long v4m __attribute__((vector_size(32)));

struct row_constants {
    double stay, offset, e0, e1;
};

// Pairs j .. j+3 of one row (pointers at j): v = (x0 f + offset + w) e, e
// chosen bit-wise by the mask; writes v over f (and into keep), adds it to
// next and to the row's four-lane sum.
__attribute__((always_inline)) inline void block_step(double* f, double* keep, const double* w,
                                                      const std::int64_t* mask, double* next, const v4d& stay,
                                                      const v4d& offset, const v4m& e0_bits, const v4m& e1_bits,
                                                      v4d& acc) {
    v4d fv, wv, nv;
    v4m mv;
    std::memcpy(&fv, f, sizeof fv);
    std::memcpy(&wv, w, sizeof wv);
    std::memcpy(&mv, mask, sizeof mv);
    std::memcpy(&nv, next, sizeof nv);
    const v4d e = (v4d)((e1_bits & mv) | (e0_bits & ~mv));
    const v4d v = (stay * fv + offset + wv) * e;
    std::memcpy(f, &v, sizeof v);
    if (keep) std::memcpy(keep, &v, sizeof v);
    nv += v;
    std::memcpy(next, &nv, sizeof nv);
    acc += v;
}

// Pairs j = 0 .. n-1 of one row: v = (x0 f[j] + offset + w[j]) e, e chosen
// by state j's allele; writes v over f (and into keep), adds it to next[j],
// and returns the sum of the row's values.
__attribute__((always_inline)) inline double row_step(double* f, double* keep, const double* w,
                                                      const std::int64_t* mask, const std::uint8_t* allele,
                                                      double* next, const row_constants& r, int n) {
    const v4d stay = {r.stay, r.stay, r.stay, r.stay};
    const v4d offset = {r.offset, r.offset, r.offset, r.offset};
    const v4d e0 = {r.e0, r.e0, r.e0, r.e0}, e1 = {r.e1, r.e1, r.e1, r.e1};
    const v4m e0_bits = (v4m)e0, e1_bits = (v4m)e1;
    v4d acc = {0.0, 0.0, 0.0, 0.0};
    int j = 0;
    for (; j + 4 <= n; j += 4) block_step(f + j, keep ? keep + j : nullptr, w + j, mask + j, next + j, stay, offset,
                                          e0_bits, e1_bits, acc);
    double tail = 0.0;
    for (; j < n; ++j) {
        const double v = (r.stay * f[j] + r.offset + w[j]) * (allele[j] ? r.e1 : r.e0);
        f[j] = v;
        if (keep) keep[j] = v;
        next[j] += v;
        tail += v;
    }
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + tail;
}

// A vector of four copies (a macro: no vector crosses a call by value, whose
// convention depends on AVX).
#define SPLAT(x) v4d{(x), (x), (x), (x)}

// The end of row i of an unordered step, whose off-diagonal values sum to
// `row`: its diagonal value (also into keep), the state's next diagonal and
// next sum, and the step's total.
__attribute__((always_inline)) inline void end_row(const pair_step& s, double* f, double* keep, int i, double row,
                                                   double& total) {
    const int a = s.allele[i];
    const double v = (s.stay * f[i] + s.both_move + s.weight[i]) * s.emission[a][a];
    f[i] = v;
    if (keep) keep[i] = v;
    s.next_diagonal[i] = v;
    s.next_sums[i] += row + v;
    total += row + v;
}

// Rows i and i + 1 of an unordered step without a kept copy. The pairs both
// rows hold in whole vector blocks of row i are stepped in one pass that
// reads the weights, masks and next sums once for the two rows and adds row
// i's value to next[j] before row i + 1's; then come the rest of row i (its
// tail, diagonal and sums) and the rest of row i + 1. Every value and every
// sum gets the same operations in the same order as row after row.
__attribute__((always_inline)) inline void two_rows(const pair_step& s, int i, double& total) {
    const int a = s.allele[i], b = s.allele[i + 1];
    const double offset_a = 2.0 * s.both_move + s.weight[i], offset_b = 2.0 * s.both_move + s.weight[i + 1];
    double* fa = s.pairs + triangle_index(i, 0);
    double* fb = s.pairs + triangle_index(i + 1, 0);
    const double* w = s.weight;
    const std::int64_t* mask = s.allele_mask;
    double* next = s.next_sums;
    const v4d stay = SPLAT(s.stay), oa = SPLAT(offset_a), ob = SPLAT(offset_b);
    const v4m a0 = (v4m)SPLAT(s.emission[a][0]), a1 = (v4m)SPLAT(s.emission[a][1]);
    const v4m b0 = (v4m)SPLAT(s.emission[b][0]), b1 = (v4m)SPLAT(s.emission[b][1]);
    v4d acc_a = SPLAT(0.0), acc_b = SPLAT(0.0);
    const int common = i & ~3;
    for (int j = 0; j < common; j += 4) {
        v4d fav, fbv, wv, nv;
        v4m mv;
        std::memcpy(&fav, fa + j, sizeof fav);
        std::memcpy(&fbv, fb + j, sizeof fbv);
        std::memcpy(&wv, w + j, sizeof wv);
        std::memcpy(&mv, mask + j, sizeof mv);
        std::memcpy(&nv, next + j, sizeof nv);
        const v4d ea = (v4d)((a1 & mv) | (a0 & ~mv)), eb = (v4d)((b1 & mv) | (b0 & ~mv));
        const v4d va = (stay * fav + oa + wv) * ea;
        const v4d vb = (stay * fbv + ob + wv) * eb;
        std::memcpy(fa + j, &va, sizeof va);
        std::memcpy(fb + j, &vb, sizeof vb);
        nv += va;
        nv += vb;
        std::memcpy(next + j, &nv, sizeof nv);
        acc_a += va;
        acc_b += vb;
    }
    // The rest of row i.
    double tail = 0.0;
    for (int j = common; j < i; ++j) {
        const double v = (s.stay * fa[j] + offset_a + w[j]) * s.emission[a][s.allele[j]];
        fa[j] = v;
        next[j] += v;
        tail += v;
    }
    end_row(s, fa, nullptr, i, ((acc_a[0] + acc_a[1]) + (acc_a[2] + acc_a[3])) + tail, total);
    // The rest of row i + 1: one more whole block where i + 1 is a multiple
    // of 4, then its tail.
    const int blocks_b = (i + 1) & ~3;
    for (int j = common; j < blocks_b; j += 4)
        block_step(fb + j, nullptr, w + j, mask + j, next + j, stay, ob, b0, b1, acc_b);
    tail = 0.0;
    for (int j = blocks_b; j < i + 1; ++j) {
        const double v = (s.stay * fb[j] + offset_b + w[j]) * s.emission[b][s.allele[j]];
        fb[j] = v;
        next[j] += v;
        tail += v;
    }
    end_row(s, fb, nullptr, i + 1, ((acc_b[0] + acc_b[1]) + (acc_b[2] + acc_b[3])) + tail, total);
}

}  // namespace

PAIR_KERNEL double unordered_pair_step(const pair_step& step) {
    // A copy of the step's fields whose address goes nowhere: the compiler
    // then knows that the stores to the values and sums leave them as they
    // are, and reads each once instead of after every store.
    const pair_step s = step;
    double total = 0.0;
    int first = 0, requested = 0;
    if (!s.keep) {
        for (; first + 1 < s.K; first += 2) {
            if (requested + 2 < s.prefetch_count) {
                __builtin_prefetch(s.prefetch[requested], 0, 2);
                __builtin_prefetch(s.prefetch[requested + 1], 0, 2);
                __builtin_prefetch(s.prefetch[requested + 2], 0, 2);
                requested += 3;
            }
            two_rows(s, first, total);
        }
    }
    for (; requested < s.prefetch_count; ++requested) __builtin_prefetch(s.prefetch[requested], 0, 2);
    for (int i = first; i < s.K; ++i) {
        const std::size_t start = triangle_index(i, 0);
        double* f = s.pairs + start;
        double* keep = s.keep ? s.keep + start : nullptr;
        const int a = s.allele[i];
        const row_constants r{s.stay, 2.0 * s.both_move + s.weight[i], s.emission[a][0], s.emission[a][1]};
        end_row(s, f, keep, i, row_step(f, keep, s.weight, s.allele_mask, s.allele, s.next_sums, r, i), total);
    }
    return total;
}

PAIR_KERNEL double ordered_pair_step(const pair_step& s) {
    double total = 0.0;
    const std::size_t K = static_cast<std::size_t>(s.K);
    for (int i = 0; i < s.K; ++i) {
        double* f = s.pairs + static_cast<std::size_t>(i) * K;
        double* keep = s.keep ? s.keep + static_cast<std::size_t>(i) * K : nullptr;
        const int a = s.allele[i];
        const row_constants r{s.stay, s.both_move + s.weight[i], s.emission[a][0], s.emission[a][1]};
        const double row = row_step(f, keep, s.weight, s.allele_mask, s.allele, s.next_sums, r, s.K);
        s.next_sums[i] += row;
        total += row;
    }
    return total;
}

PAIR_KERNEL void scale_values(double* values, std::size_t n, double factor) {
    for (std::size_t k = 0; k < n; ++k) values[k] *= factor;
}

void stream_values(double* to, const double* from, std::size_t n) {
#if defined(__x86_64__)
    // Plain stores up to a 16-byte boundary of the destination (doubles are
    // 8-byte aligned), then two values per non-temporal store.
    std::size_t k = 0;
    if ((reinterpret_cast<std::uintptr_t>(to) & 15) != 0 && n > 0) {
        to[0] = from[0];
        k = 1;
    }
    for (; k + 2 <= n; k += 2) _mm_stream_pd(to + k, _mm_loadu_pd(from + k));
    for (; k < n; ++k) to[k] = from[k];
    _mm_sfence();
#else
    std::memcpy(to, from, n * sizeof(double));
#endif
}
