// The pair-matrix step, four pairs at a time (eight on the AVX-512 path
// below, with the same results): each row of the matrix is one
// contiguous run of values, and a row's inner loop reads the per-state
// weights, allele masks and next sums as contiguous arrays too, so it runs on
// vectors. The emission of a pair is chosen bit-wise from the two values of
// its row (first state's allele fixed) by the second state's allele mask.
#include "engine/pair_steps.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/wide_vectors.h"

// AVX2 clone where the compiler can make one (the loader picks it on
// processors that have it); not under ThreadSanitizer, whose runtime is not
// ready when the loader runs the clone resolvers, nor in a build without the
// fast paths.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(NO_FAST_PATHS)
#define PAIR_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define PAIR_KERNEL
#endif

// An AVX-512 path for the unordered step without a kept copy, chosen at run
// time: eight pairs per instruction, so half the instructions of the AVX2
// clone for the same arithmetic. The build compiles this file without
// contraction, since AVX-512 brings fused multiply-adds with it, and each
// value must round its multiply and its add apart to equal the other paths
// (and the one-pair replay of the walk) to the bit.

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

// Rows i and i + 1 (i even) of an unordered step without a kept copy: the
// pairs both rows hold in whole blocks of four of row i are stepped in one
// pass that reads the weights, masks and next sums once for the two rows
// and adds row i's value to next[j] before row i + 1's; then come the rest
// of row i (its tail, diagonal and sums) and the rest of row i + 1 (only a
// tail, as i + 1 is odd). Every value and every sum gets the same
// operations in the same order as row after row.
struct row_pair {
    int i, a, b, common;
    double offset_a, offset_b;
    double *fa, *fb;
    v4d stay, oa, ob;
    v4m a0, a1, b0, b1;
};

__attribute__((always_inline)) inline row_pair rows_at(const pair_step& s, int i) {
    row_pair r;
    r.i = i;
    r.a = s.allele[i];
    r.b = s.allele[i + 1];
    r.common = i & ~3;
    r.offset_a = 2.0 * s.both_move + s.weight[i];
    r.offset_b = 2.0 * s.both_move + s.weight[i + 1];
    r.fa = s.pairs + triangle_index(i, 0);
    r.fb = s.pairs + triangle_index(i + 1, 0);
    r.stay = SPLAT(s.stay);
    r.oa = SPLAT(r.offset_a);
    r.ob = SPLAT(r.offset_b);
    r.a0 = (v4m)SPLAT(s.emission[r.a][0]);
    r.a1 = (v4m)SPLAT(s.emission[r.a][1]);
    r.b0 = (v4m)SPLAT(s.emission[r.b][0]);
    r.b1 = (v4m)SPLAT(s.emission[r.b][1]);
    return r;
}

// Pairs j .. j+3 of both rows.
__attribute__((always_inline)) inline void block_of_both(const pair_step& s, const row_pair& r, int j, v4d& acc_a,
                                                         v4d& acc_b) {
    v4d fav, fbv, wv, nv;
    v4m mv;
    std::memcpy(&fav, r.fa + j, sizeof fav);
    std::memcpy(&fbv, r.fb + j, sizeof fbv);
    std::memcpy(&wv, s.weight + j, sizeof wv);
    std::memcpy(&mv, s.allele_mask + j, sizeof mv);
    std::memcpy(&nv, s.next_sums + j, sizeof nv);
    const v4d ea = (v4d)((r.a1 & mv) | (r.a0 & ~mv)), eb = (v4d)((r.b1 & mv) | (r.b0 & ~mv));
    const v4d va = (r.stay * fav + r.oa + wv) * ea;
    const v4d vb = (r.stay * fbv + r.ob + wv) * eb;
    std::memcpy(r.fa + j, &va, sizeof va);
    std::memcpy(r.fb + j, &vb, sizeof vb);
    nv += va;
    nv += vb;
    std::memcpy(s.next_sums + j, &nv, sizeof nv);
    acc_a += va;
    acc_b += vb;
}

// The tails of both rows (from `common`), their diagonals and sums.
__attribute__((always_inline)) inline void finish_rows(const pair_step& s, const row_pair& r, const v4d& acc_a,
                                                       const v4d& acc_b, double& total) {
    double* next = s.next_sums;
    double tail = 0.0;
    for (int j = r.common; j < r.i; ++j) {
        const double v = (s.stay * r.fa[j] + r.offset_a + s.weight[j]) * s.emission[r.a][s.allele[j]];
        r.fa[j] = v;
        next[j] += v;
        tail += v;
    }
    end_row(s, r.fa, nullptr, r.i, ((acc_a[0] + acc_a[1]) + (acc_a[2] + acc_a[3])) + tail, total);
    tail = 0.0;
    for (int j = r.common; j < r.i + 1; ++j) {
        const double v = (s.stay * r.fb[j] + r.offset_b + s.weight[j]) * s.emission[r.b][s.allele[j]];
        r.fb[j] = v;
        next[j] += v;
        tail += v;
    }
    end_row(s, r.fb, nullptr, r.i + 1, ((acc_b[0] + acc_b[1]) + (acc_b[2] + acc_b[3])) + tail, total);
}

__attribute__((always_inline)) inline void two_rows(const pair_step& s, int i, double& total) {
    const row_pair r = rows_at(s, i);
    v4d acc_a = SPLAT(0.0), acc_b = SPLAT(0.0);
    for (int j = 0; j < r.common; j += 4) block_of_both(s, r, j, acc_a, acc_b);
    finish_rows(s, r, acc_a, acc_b, total);
}

// Three of the step's prefetch addresses, while any are left, before each
// pair of rows.
__attribute__((always_inline)) inline void prefetch_three(const pair_step& s, int& requested) {
    if (requested + 2 < s.prefetch_count) {
        __builtin_prefetch(s.prefetch[requested], 0, 2);
        __builtin_prefetch(s.prefetch[requested + 1], 0, 2);
        __builtin_prefetch(s.prefetch[requested + 2], 0, 2);
        requested += 3;
    }
}

// The prefetches not yet made, then rows first .. K-1 one at a time (all of
// them with a kept copy, else the last one of an odd K); returns the total.
__attribute__((always_inline)) inline double last_rows(const pair_step& s, int first, int requested, double total) {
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

#if WIDE_PATHS

typedef double v8d __attribute__((vector_size(64)));

// One row of the wide path: where its values lie, their offset (2 x2 T +
// the row state's weight), the two emissions its pairs choose between, and
// its four-lane sum.
struct wide_row {
    double* f;
    __m512d offset, e0, e1;
    v4d acc;
};

__attribute__((always_inline)) WIDE_KERNEL inline wide_row wide_row_at(const pair_step& s, double* f, double offset,
                                                                         int a) {
    return {f, _mm512_set1_pd(offset), _mm512_set1_pd(s.emission[a][0]), _mm512_set1_pd(s.emission[a][1]),
            SPLAT(0.0)};
}

// Pairs j .. j+7 of a row: v = (x0 f + offset + w) e, e chosen by the second
// states' allele bits, written over f; the row's sum adds the lower four of v
// before the upper four (two of the four-pair blocks in order). Returns v.
__attribute__((always_inline)) WIDE_KERNEL inline __m512d eight_pairs(wide_row& r, int j, __m512d stay, __m512d w,
                                                                       __mmask8 ones) {
    const __m512d v = _mm512_mul_pd(
        _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(stay, _mm512_loadu_pd(r.f + j)), r.offset), w),
        _mm512_mask_blend_pd(ones, r.e0, r.e1));
    _mm512_storeu_pd(r.f + j, v);
    const v8d u = (v8d)v;
    r.acc = (r.acc + __builtin_shufflevector(u, u, 0, 1, 2, 3)) + __builtin_shufflevector(u, u, 4, 5, 6, 7);
    return v;
}

// two_rows with the pairs both rows hold taken eight at a time. Each eight
// is two of two_rows' blocks of four: the next sums get row i's value
// before row i + 1's, and each row's four-lane sum adds the lower four
// before the upper four, so every sum has the same operations in the same
// order as there. A block of four that is left over goes as in two_rows.
__attribute__((always_inline)) WIDE_KERNEL inline void two_rows_wide(const pair_step& s, int i, double& total) {
    const row_pair r = rows_at(s, i);
    double* next = s.next_sums;
    const __m512d stay = _mm512_set1_pd(s.stay);
    wide_row ra = wide_row_at(s, r.fa, r.offset_a, r.a), rb = wide_row_at(s, r.fb, r.offset_b, r.b);
    int j = 0;
    for (; j + 8 <= r.common; j += 8) {
        const __m512d w = _mm512_loadu_pd(s.weight + j);
        const __mmask8 ones = _mm512_movepi64_mask(_mm512_loadu_si512(s.allele_mask + j));
        const __m512d va = eight_pairs(ra, j, stay, w, ones);
        const __m512d vb = eight_pairs(rb, j, stay, w, ones);
        _mm512_storeu_pd(next + j, _mm512_add_pd(_mm512_add_pd(_mm512_loadu_pd(next + j), va), vb));
    }
    if (j < r.common) block_of_both(s, r, j, ra.acc, rb.acc);
    finish_rows(s, r, ra.acc, rb.acc, total);
}

// The lower four lanes of an eight-lane vector.
__attribute__((always_inline)) WIDE_KERNEL inline __m256d lower_four(__m512d x) {
    const v8d u = (v8d)x;
    return (__m256d)__builtin_shufflevector(u, u, 0, 1, 2, 3);
}

// Row i + q of a group of four rows i .. i+3 (i a multiple of four) on the
// wide path, past the pairs the four rows share: its values at columns
// i .. i+q (q of them before its diagonal) in one masked four-lane step,
// `weight` and `ones` being the weights and allele bits of states i .. i+3.
// Each value gets the operations of finish_rows and end_row: the pairs
// before the diagonal add 2 x2 T + the row state's weight and the second
// state's weight, the diagonal x2 T and its own weight, and the emission is
// chosen by the column state's allele (the row state's own on the diagonal).
// The row's sum is its four-lane sum and then the values before the
// diagonal one after the other; `column` gets, lane by lane, the row's
// values before the diagonal and at the diagonal the row's sum plus the
// diagonal value, as next_sums does there, so that processing the four rows
// in order adds into each column in the same order as row after row.
template <int q>
__attribute__((always_inline)) WIDE_KERNEL inline void finish_row_of_four(const pair_step& s, int i, wide_row& r,
                                                                         __m256d weight, __mmask8 ones,
                                                                         __m256d& column, double& total) {
    constexpr __mmask8 upto = static_cast<__mmask8>((1u << (q + 1)) - 1u), diagonal = 1u << q;
    double* const f = r.f + i;
    const __m256d offset = _mm256_mask_blend_pd(diagonal, lower_four(r.offset), _mm256_set1_pd(s.both_move));
    const __m256d e = _mm256_mask_blend_pd(ones, lower_four(r.e0), lower_four(r.e1));
    const __m256d v = _mm256_mul_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(s.stay), _mm256_maskz_loadu_pd(upto, f)), offset),
                      weight),
        e);
    _mm256_mask_storeu_pd(f, upto, v);
    alignas(32) double lane[4];
    _mm256_store_pd(lane, v);
    double tail = 0.0;
    for (int j = 0; j < q; ++j) tail += lane[j];
    const double row = ((r.acc[0] + r.acc[1]) + (r.acc[2] + r.acc[3])) + tail;
    const double on_diagonal = lane[q];
    s.next_diagonal[i + q] = on_diagonal;
    const double sum = row + on_diagonal;
    total += sum;
    column = _mm256_mask_add_pd(column, upto, column, _mm256_mask_blend_pd(diagonal, v, _mm256_set1_pd(sum)));
}

// The rest of the four rows i .. i+3 after the pairs they share: the ten
// values at columns i .. i+3, row after row.
__attribute__((always_inline)) WIDE_KERNEL inline void finish_four_rows(const pair_step& s, int i, wide_row& ra,
                                                                       wide_row& rb, wide_row& rc, wide_row& rd,
                                                                       double& total) {
    const __m256d weight = _mm256_loadu_pd(s.weight + i);
    const __mmask8 ones =
        _mm256_movepi64_mask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.allele_mask + i)));
    __m256d column = _mm256_loadu_pd(s.next_sums + i);
    finish_row_of_four<0>(s, i, ra, weight, ones, column, total);
    finish_row_of_four<1>(s, i, rb, weight, ones, column, total);
    finish_row_of_four<2>(s, i, rc, weight, ones, column, total);
    finish_row_of_four<3>(s, i, rd, weight, ones, column, total);
    _mm256_storeu_pd(s.next_sums + i, column);
}

// Rows i .. i+3 (i a multiple of four) of the wide path: the pairs all four
// rows hold (j < i) eight at a time, reading the weights, allele masks and
// next sums once for the four rows where two_rows_wide reads them once for
// two (a fifth fewer instructions per pair); then the leftover block of
// four as in two_rows and the rest of the four rows (finish_four_rows). The
// next sums get the rows' values in row order and each row's four-lane sum
// adds the lower four before the upper four, so every value and sum has the
// same operations in the same order as row after row.
__attribute__((always_inline)) WIDE_KERNEL inline void four_rows_wide(const pair_step& s, int i, double& total) {
    const row_pair r = rows_at(s, i), t = rows_at(s, i + 2);
    double* next = s.next_sums;
    const __m512d stay = _mm512_set1_pd(s.stay);
    wide_row ra = wide_row_at(s, r.fa, r.offset_a, r.a), rb = wide_row_at(s, r.fb, r.offset_b, r.b);
    wide_row rc = wide_row_at(s, t.fa, t.offset_a, t.a), rd = wide_row_at(s, t.fb, t.offset_b, t.b);
    int j = 0;
    // The next group's rows follow these four in memory: four cache lines of
    // them requested per step of this loop, so that they are in the
    // first-level cache when the next group starts (at K = 240 the matrix is
    // several times larger than that cache). The loop's i / 8 steps request
    // 32 i bytes, less than the 32 i + 208 of a next group of four rows, so
    // the requests stay inside the matrix; none where no such group follows.
    const bool next_group = i + 8 <= s.K;
    const char* ahead = next_group ? reinterpret_cast<const char*>(s.pairs + triangle_index(i + 4, 0)) : nullptr;
    for (; j + 8 <= r.common; j += 8) {
        if (next_group) {
            __builtin_prefetch(ahead, 1, 3);
            __builtin_prefetch(ahead + 64, 1, 3);
            __builtin_prefetch(ahead + 128, 1, 3);
            __builtin_prefetch(ahead + 192, 1, 3);
            ahead += 256;
        }
        const __m512d w = _mm512_loadu_pd(s.weight + j);
        const __mmask8 ones = _mm512_movepi64_mask(_mm512_loadu_si512(s.allele_mask + j));
        const __m512d va = eight_pairs(ra, j, stay, w, ones);
        const __m512d vb = eight_pairs(rb, j, stay, w, ones);
        const __m512d vc = eight_pairs(rc, j, stay, w, ones);
        const __m512d vd = eight_pairs(rd, j, stay, w, ones);
        _mm512_storeu_pd(next + j, _mm512_add_pd(
            _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(_mm512_loadu_pd(next + j), va), vb), vc), vd));
    }
    if (j < r.common) {
        block_of_both(s, r, j, ra.acc, rb.acc);
        block_of_both(s, t, j, rc.acc, rd.acc);
    }
    finish_four_rows(s, i, ra, rb, rc, rd, total);
}

// unordered_pair_step without a kept copy, on the wide path: the same rows
// in the same order, four at a time while four are left (then two, then
// one), and the same prefetches, three before each pair of rows.
WIDE_KERNEL double unordered_pair_step_wide(const pair_step& step) {
    const pair_step s = step;
    double total = 0.0;
    int first = 0, requested = 0;
    for (; first + 3 < s.K; first += 4) {
        prefetch_three(s, requested);
        prefetch_three(s, requested);
        four_rows_wide(s, first, total);
    }
    for (; first + 1 < s.K; first += 2) {
        prefetch_three(s, requested);
        two_rows_wide(s, first, total);
    }
    return last_rows(s, first, requested, total);
}

#endif

}  // namespace

PAIR_KERNEL double unordered_pair_step(const pair_step& step) {
#if WIDE_PATHS
    if (!step.keep && wide_vectors()) return unordered_pair_step_wide(step);
#endif
    // A copy of the step's fields whose address goes nowhere: the compiler
    // then knows that the stores to the values and sums leave them as they
    // are, and reads each once instead of after every store.
    const pair_step s = step;
    double total = 0.0;
    int first = 0, requested = 0;
    if (!s.keep) {
        for (; first + 1 < s.K; first += 2) {
            prefetch_three(s, requested);
            two_rows(s, first, total);
        }
    }
    return last_rows(s, first, requested, total);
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

PAIR_KERNEL void state_weights(double* sums, const double* diagonal, std::size_t n, double x1) {
    const v4d x = SPLAT(x1);
    std::size_t m = 0;
    for (; m + 4 <= n; m += 4) {
        v4d s, d;
        std::memcpy(&s, sums + m, sizeof s);
        std::memcpy(&d, diagonal + m, sizeof d);
        s = x * (s + d);
        std::memcpy(sums + m, &s, sizeof s);
    }
    for (; m < n; ++m) sums[m] = x1 * (sums[m] + diagonal[m]);
}

namespace {

void alleles_from_words_plain(const std::uint64_t* words, int K, unsigned shift, std::uint8_t* allele,
                              std::int64_t* mask) {
    for (int m = 0; m < K; ++m) {
        const std::uint8_t a = static_cast<std::uint8_t>((words[m] >> shift) & 1u);
        allele[m] = a;
        mask[m] = -static_cast<std::int64_t>(a);
    }
}

#if WIDE_PATHS
typedef std::uint64_t v8u __attribute__((vector_size(64)));

// Eight states per step: the bits shifted down and narrowed to bytes in
// registers (the portable code narrows them one by one).
WIDE_KERNEL void alleles_from_words_wide(const std::uint64_t* words, int K, unsigned shift, std::uint8_t* allele,
                                         std::int64_t* mask) {
    int m = 0;
    for (; m + 8 <= K; m += 8) {
        v8u a;
        std::memcpy(&a, words + m, sizeof a);
        a = (a >> shift) & 1u;
        const v8u all = -a;
        std::memcpy(mask + m, &all, sizeof all);
        _mm512_mask_cvtepi64_storeu_epi8(allele + m, static_cast<__mmask8>(0xFF), (__m512i)a);
    }
    alleles_from_words_plain(words + m, K - m, shift, allele + m, mask + m);
}
#endif

}  // namespace

void alleles_from_words(const std::uint64_t* words, int K, unsigned shift, std::uint8_t* allele,
                        std::int64_t* mask) {
#if WIDE_PATHS
    if (wide_vectors()) return alleles_from_words_wide(words, K, shift, allele, mask);
#endif
    alleles_from_words_plain(words, K, shift, allele, mask);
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
