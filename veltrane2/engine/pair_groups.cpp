// The sweep by groups of states (see pair_groups.h). The per-(state, group)
// sums are stored group after group, so that an update runs over the K
// states contiguously (the wide path four groups per pass), each state's
// emission chosen by its allele, and every state's sum taken over the
// groups in the same order on every processor. The affine coefficients of
// the rebuilding are computed only at the stretch's end, from the inputs
// each step keeps.
#include "engine/pair_groups.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/pair_steps.h"
#include "engine/wide_vectors.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// GCC 12 reports the undefined pass-through operand inside its own AVX-512
// intrinsics as "may be used uninitialized" where they are inlined here; no
// value of this file's is read uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// An AVX-512 path for the group update and the rebuilding, chosen at run
// time; each value gets the same operations, in the same order, on both
// paths (the file is built without contraction).

bool pair_groups::wide() const { return wide_ && wide_vectors(); }

namespace {

#if WIDE_PATHS
// Bit t of words[m] set to the allele of state m at site t (alleles[t K +
// m]), for the n sites and the states below K rounded down to sixteen;
// returns that bound.
WIDE_KERNEL std::size_t allele_words_wide(const std::uint8_t* alleles, int n, std::size_t K, std::uint32_t* words) {
    const std::size_t whole = K / 16 * 16;
    const __m512i one = _mm512_set1_epi32(1);
    for (std::size_t m = 0; m < whole; m += 16) {
        __m512i w = _mm512_setzero_si512();
        for (int t = n; t-- > 0;) {
            const __m512i a = _mm512_cvtepu8_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(alleles + static_cast<std::size_t>(t) * K + m)));
            w = _mm512_or_si512(_mm512_slli_epi32(w, 1), _mm512_and_si512(a, one));
        }
        _mm512_storeu_si512(words + m, w);
    }
    return whole;
}
#endif

}  // namespace

int pair_groups::group(const std::uint8_t* alleles, int n, int K) {
    K_ = K;
    const std::size_t k = static_cast<std::size_t>(K);
    of_.assign(k, 0u);
    if (K < 1) {
        G_ = 0;
        return 0;
    }
    if (n <= 32) {
        // Each state's alleles over the sites as the bits of one word; the
        // groups are the distinct words, numbered in the order the states
        // show them (a table of at least twice the states, open addressing).
        words_.assign(k, 0u);
        std::size_t from = 0;
#if WIDE_PATHS
        if (wide()) from = allele_words_wide(alleles, n, k, words_.data());
#endif
        for (int t = 0; t < n; ++t) {
            const std::uint8_t* a = alleles + static_cast<std::size_t>(t) * k;
            for (std::size_t m = from; m < k; ++m) words_[m] |= static_cast<std::uint32_t>(a[m] & 1u) << t;
        }
        std::size_t size = 16;
        while (size < 2 * k) size *= 2;
        slots_.assign(size, UINT32_MAX);
        keys_.assign(size, 0u);
        std::uint32_t groups = 0;
        for (std::size_t m = 0; m < k; ++m) {
            const std::uint32_t w = words_[m];
            std::size_t at = (static_cast<std::size_t>(w) * 0x9E3779B1u >> 7) & (size - 1);
            while (slots_[at] != UINT32_MAX && keys_[at] != w) at = (at + 1) & (size - 1);
            if (slots_[at] == UINT32_MAX) {
                slots_[at] = groups++;
                keys_[at] = w;
            }
            of_[m] = slots_[at];
        }
        G_ = static_cast<int>(groups);
        return G_;
    }
    std::uint32_t groups = 1;
    // States split site by site: a state's group and its allele give its
    // group after the site, numbered in the order the states show them.
    for (int t = 0; t < n; ++t) {
        const std::uint8_t* a = alleles + static_cast<std::size_t>(t) * k;
        remap_.assign(2 * static_cast<std::size_t>(groups), UINT32_MAX);
        std::uint32_t next = 0;
        for (std::size_t m = 0; m < k; ++m) {
            std::uint32_t& to = remap_[2 * of_[m] + (a[m] & 1u)];
            if (to == UINT32_MAX) to = next++;
            of_[m] = to;
        }
        groups = next;
    }
    G_ = static_cast<int>(groups);
    return G_;
}

namespace {

// A group's sum of its states' weights is taken in four copies, state m
// adding into copy m % 4, then the copies added in a fixed order.
constexpr std::size_t copies = 4;

// The sums of eight rows r .. r+7 (r a multiple of eight) by the group of
// the column, for the columns before r: entry (h, i) of U (at h K + i)
// gets F(i, j) for every j < r of group h, in the order of j. The portable
// path adds the eight rows' values of one column at a time; the wide one
// transposes each 8 x 8 tile in registers and adds a column's eight values
// as one vector. Both add the same values into each entry in the same
// order.
void column_sums_plain(const double* F, const std::uint32_t* of, double* U, std::size_t K, std::size_t r,
                       std::size_t from) {
    const double* row[8];
    for (std::size_t q = 0; q < 8; ++q) row[q] = F + triangle_index(static_cast<int>(r + q), 0);
    for (std::size_t j = from; j < r; ++j) {
        double* u = U + of[j] * K + r;
        for (std::size_t q = 0; q < 8; ++q) u[q] += row[q][j];
    }
}

#if WIDE_PATHS
WIDE_KERNEL std::size_t column_sums_wide(const double* F, const std::uint32_t* of, double* U, std::size_t K,
                                         std::size_t r) {
    const double* row[8];
    for (std::size_t q = 0; q < 8; ++q) row[q] = F + triangle_index(static_cast<int>(r + q), 0);
    std::size_t j = 0;
    for (; j + 8 <= r; j += 8) {
        __m512d x[8], y[8];
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q) x[q] = _mm512_loadu_pd(row[q] + j);
        // Pairs of rows interleaved, then pairs of pairs, then halves.
#pragma GCC unroll 4
        for (int q = 0; q < 8; q += 2) {
            y[q] = _mm512_unpacklo_pd(x[q], x[q + 1]);
            y[q + 1] = _mm512_unpackhi_pd(x[q], x[q + 1]);
        }
#pragma GCC unroll 2
        for (int q = 0; q < 8; q += 4) {
            x[q] = _mm512_permutex2var_pd(y[q], _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13), y[q + 2]);
            x[q + 1] = _mm512_permutex2var_pd(y[q + 1], _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13), y[q + 3]);
            x[q + 2] = _mm512_permutex2var_pd(y[q], _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15), y[q + 2]);
            x[q + 3] = _mm512_permutex2var_pd(y[q + 1], _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15), y[q + 3]);
        }
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            y[q] = _mm512_shuffle_f64x2(x[q], x[q + 4], 0x44);
            y[q + 4] = _mm512_shuffle_f64x2(x[q], x[q + 4], 0xEE);
        }
        // y[c] now holds column j + c of the eight rows.
#pragma GCC unroll 8
        for (int c = 0; c < 8; ++c) {
            double* u = U + of[j + c] * K + r;
            _mm512_storeu_pd(u, _mm512_add_pd(_mm512_loadu_pd(u), y[c]));
        }
    }
    return j;
}

WIDE_KERNEL std::size_t add_to_wide(double* to, const double* from, std::size_t n) {
    std::size_t c = 0;
    for (; c + 8 <= n; c += 8)
        _mm512_storeu_pd(to + c, _mm512_add_pd(_mm512_loadu_pd(to + c), _mm512_loadu_pd(from + c)));
    return c;
}
#endif

// to[c] += from[c] for c < n.
void add_to(double* to, const double* from, std::size_t n, bool wide) {
    std::size_t c = 0;
#if WIDE_PATHS
    if (wide) c = add_to_wide(to, from, n);
#endif
    for (; c < n; ++c) to[c] += from[c];
}

}  // namespace

void pair_groups::begin(const double* F) {
    const std::size_t k = static_cast<std::size_t>(K_), g = static_cast<std::size_t>(G_);
    first_.assign(g, -1);
    count_.assign(g, 0.0);
    for (std::size_t m = 0; m < k; ++m) {
        if (first_[of_[m]] < 0) first_[of_[m]] = static_cast<int>(m);
        count_[of_[m]] += 1.0;
    }
    U_.assign(k * g, 0.0);
    s_.assign(k, 0.0);
    Gp_ = (g + 7) / 8 * 8;
    row_.assign(g, 0.0);
    // The runs of the weight sums: the states counted by group and copy,
    // then placed in order.
    runs_.assign(copies * g + 1, 0u);
    for (std::size_t m = 0; m < k; ++m) ++runs_[copies * of_[m] + m % copies + 1];
    for (std::size_t r = 0; r < copies * g; ++r) runs_[r + 1] += runs_[r];
    members_.resize(k);
    slots_.assign(runs_.begin(), runs_.end() - 1);
    for (std::size_t m = 0; m < k; ++m)
        members_[slots_[copies * of_[m] + m % copies]++] = static_cast<std::uint32_t>(m);
    steps_ = 0;
    weights_.clear();
    emission_.clear();
    stay_.clear();
    offset_.clear();
    factor_.clear();
    group_alleles_.clear();
    // U(i; h) is the sum of F(i, j) over the states j != i of group h: row
    // i's values before its diagonal summed by their column's group, and
    // column i's values below the diagonal (rows of group h) added to
    // them. Eight rows at a time: their values before the eight, by
    // columns; then each row's own values within the eight, and the row
    // added to its group's sums of the columns.
    double* const U = U_.data();
    std::size_t r = 0;
    for (; r + 8 <= k; r += 8) {
        std::size_t j = 0;
#if WIDE_PATHS
        if (wide()) j = column_sums_wide(F, of_.data(), U, k, r);
#endif
        column_sums_plain(F, of_.data(), U, k, r, j);
        for (std::size_t i = r; i < r + 8; ++i) {
            const double* f = F + triangle_index(static_cast<int>(i), 0);
            for (std::size_t c = r; c < i; ++c) U[of_[c] * k + i] += f[c];
        }
        for (std::size_t i = r; i < r + 8; ++i) {
            const double* f = F + triangle_index(static_cast<int>(i), 0);
            add_to(U + of_[i] * k, f, i, wide());
        }
    }
    for (; r < k; ++r) {
        const double* f = F + triangle_index(static_cast<int>(r), 0);
        for (std::size_t c = 0; c < r; ++c) U[of_[c] * k + r] += f[c];
        add_to(U + of_[r] * k, f, r, wide());
    }
}

namespace {

// The update of the per-(state, group) sums: for group h over the K
// states, u = e (x0 u + n q + W), less e (q + w) for the states of the
// group itself (one partner fewer, and not their own weight), added to the
// states' sums over the groups, group after group. e is the group's e0 or
// e1 by the state's allele. Rounding can leave a tiny negative u where a
// state's group holds it alone; it is set to 0.
struct group_update {
    double* U;  // G x K, group-major
    double* sum;
    const double* w;
    const std::uint8_t* allele;
    const std::uint32_t* of;
    std::size_t K, G;
    const double* n;  // per group: its states
    const double* W;  // per group: the sum of its states' weights
    const double* e0;
    const double* e1;  // per group: the emission with a state of allele 0, of allele 1
    double x0, offset;  // offset: 2 x2 T
};

// Group h's update of the states from `from` on.
void update_plain(const group_update& g, std::size_t h, std::size_t from) {
    double* const u = g.U + h * g.K;
    for (std::size_t i = from; i < g.K; ++i) {
        const double e = g.allele[i] ? g.e1[h] : g.e0[h];
        const double q = g.offset + g.w[i];
        const double own = g.of[i] == h ? q + g.w[i] : 0.0;
        double v = e * (((g.x0 * u[i] + g.n[h] * q) + g.W[h]) - own);
        v = v > 0.0 ? v : 0.0;
        u[i] = v;
        g.sum[i] = h == 0 ? v : g.sum[i] + v;
    }
}

#if WIDE_PATHS
// The states among eight (one allele byte each) that carry allele 1.
WIDE_KERNEL inline __mmask8 ones_of(const std::uint8_t* allele) {
    const __m512i a = _mm512_maskz_cvtepu8_epi64(static_cast<__mmask8>(0xFF),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(allele)));
    return _mm512_test_epi64_mask(a, _mm512_set1_epi64(0xFF));
}

// Groups h0 .. h0+B-1 over the states before `end` (a multiple of eight),
// eight states a step: the states' weights, alleles, groups and sums are
// loaded once for the B groups. The sums start from 0 at group 0; 0 + v
// is v, since v is never -0 or NaN.
template <int B>
WIDE_KERNEL void update_block_wide(const group_update& in, std::size_t h0, std::size_t end) {
    // A copy of the inputs, which the stores below cannot change.
    const group_update g = in;
    const __m512d x0 = _mm512_set1_pd(g.x0), offset = _mm512_set1_pd(g.offset), zero = _mm512_setzero_pd();
    __m512d n[B], W[B], e0[B], e1[B];
    __m256i hv[B];
    double* u[B];
    for (int b = 0; b < B; ++b) {
        const std::size_t h = h0 + static_cast<std::size_t>(b);
        u[b] = g.U + h * g.K;
        n[b] = _mm512_set1_pd(g.n[h]);
        W[b] = _mm512_set1_pd(g.W[h]);
        e0[b] = _mm512_set1_pd(g.e0[h]);
        e1[b] = _mm512_set1_pd(g.e1[h]);
        hv[b] = _mm256_set1_epi32(static_cast<int>(h));
    }
    for (std::size_t i = 0; i < end; i += 8) {
        const __mmask8 one = ones_of(g.allele + i);
        const __m256i of = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.of + i));
        const __m512d w = _mm512_loadu_pd(g.w + i);
        const __m512d q = _mm512_add_pd(offset, w);
        const __m512d own = _mm512_add_pd(q, w);
        __m512d sum = h0 == 0 ? zero : _mm512_loadu_pd(g.sum + i);
#pragma GCC unroll 4
        for (int b = 0; b < B; ++b) {
            const __mmask8 mine = _mm256_cmpeq_epi32_mask(of, hv[b]);
            const __m512d e = _mm512_mask_blend_pd(one, e0[b], e1[b]);
            const __m512d stay = _mm512_mul_pd(x0, _mm512_loadu_pd(u[b] + i));
            __m512d v = _mm512_add_pd(_mm512_add_pd(stay, _mm512_mul_pd(n[b], q)), W[b]);
            v = _mm512_mask_sub_pd(v, mine, v, own);
            v = _mm512_maskz_max_pd(static_cast<__mmask8>(0xFF), _mm512_mul_pd(e, v), zero);
            _mm512_storeu_pd(u[b] + i, v);
            sum = _mm512_add_pd(sum, v);
        }
        _mm512_storeu_pd(g.sum + i, sum);
    }
}
#endif

// Every group's update, in order of the groups for each state: the wide
// path takes the groups four at a time over the states in whole eights,
// and the portable path the rest.
void update(const group_update& g, bool wide) {
    std::size_t from = 0;
#if WIDE_PATHS
    if (wide) {
        from = g.K / 8 * 8;
        for (std::size_t h0 = 0; h0 < g.G; h0 += 4) {
            switch (std::min<std::size_t>(4, g.G - h0)) {
            case 1: update_block_wide<1>(g, h0, from); break;
            case 2: update_block_wide<2>(g, h0, from); break;
            case 3: update_block_wide<3>(g, h0, from); break;
            default: update_block_wide<4>(g, h0, from); break;
            }
        }
    }
#endif
    for (std::size_t h = 0; h < g.G; ++h) update_plain(g, h, from);
}

// The states' new diagonal values and sums: D = e (x0 D + x2 T + w), e
// that of two copies of the state's allele, and S = s + D (s the sums
// over the groups). Returns the sum of S + D over the states: by eight
// lanes (state i in lane i % 8) added in a fixed order, then the states
// past the last eight one by one, on both paths.
struct diagonal_step {
    const std::uint8_t* allele;
    const double* w;
    const double* s;
    double* S;
    double* D;
    std::size_t K;
    double x0, q2, e00, e11;
};

double diagonals_plain(const diagonal_step& d, std::size_t from, const double* lanes) {
    // State i's new values; returns S + D.
    const auto state = [&d](std::size_t i) {
        const double e = d.allele[i] ? d.e11 : d.e00;
        const double v = e * ((d.x0 * d.D[i] + d.q2) + d.w[i]);
        d.D[i] = v;
        d.S[i] = d.s[i] + v;
        return d.S[i] + v;
    };
    double acc[8];
    std::copy(lanes, lanes + 8, acc);
    std::size_t i = from;
    for (const std::size_t whole = d.K / 8 * 8; i < whole; ++i) acc[i % 8] += state(i);
    double total = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    for (; i < d.K; ++i) total += state(i);
    return total;
}

#if WIDE_PATHS
WIDE_KERNEL std::size_t diagonals_wide(const diagonal_step& d, double* lanes) {
    const __m512d x0 = _mm512_set1_pd(d.x0), q2 = _mm512_set1_pd(d.q2);
    const __m512d e00 = _mm512_set1_pd(d.e00), e11 = _mm512_set1_pd(d.e11);
    __m512d acc = _mm512_setzero_pd();
    std::size_t i = 0;
    for (; i + 8 <= d.K; i += 8) {
        const __mmask8 one = ones_of(d.allele + i);
        const __m512d e = _mm512_mask_blend_pd(one, e00, e11);
        const __m512d v = _mm512_mul_pd(
            e, _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(x0, _mm512_loadu_pd(d.D + i)), q2), _mm512_loadu_pd(d.w + i)));
        _mm512_storeu_pd(d.D + i, v);
        const __m512d S = _mm512_add_pd(_mm512_loadu_pd(d.s + i), v);
        _mm512_storeu_pd(d.S + i, S);
        acc = _mm512_add_pd(acc, _mm512_add_pd(S, v));
    }
    _mm512_storeu_pd(lanes, acc);
    return i;
}
#endif

double diagonals(const diagonal_step& d, bool wide) {
    double lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t from = 0;
#if WIDE_PATHS
    if (wide) from = diagonals_wide(d, lanes);
#endif
    return diagonals_plain(d, from, lanes);
}

}  // namespace

double pair_groups::step(const step_inputs& in, double* S, double* D) {
    const std::size_t k = static_cast<std::size_t>(K_), g = static_cast<std::size_t>(G_);
    const double x0 = in.stay, q2 = in.both_move;
    const double* w = in.weight;
    // What the rebuilding needs of this step: its weights, the emissions
    // of a state of allele 0 and of allele 1 with each group (rows of Gp,
    // 0 past the groups), the groups' alleles, x0, 2 x2 T and a rescaling
    // factor of 1 until scale() says otherwise.
    weights_.insert(weights_.end(), w, w + k);
    emission_.resize(emission_.size() + 2 * Gp_, 0.0);
    double* const emission = emission_.data() + emission_.size() - 2 * Gp_;
    group_alleles_.resize(group_alleles_.size() + g);
    std::uint8_t* const group_alleles = group_alleles_.data() + group_alleles_.size() - g;
    for (std::size_t h = 0; h < g; ++h) {
        const int ah = in.alleles[first_[h]] & 1;
        group_alleles[h] = static_cast<std::uint8_t>(ah);
        emission[h] = in.emission[0][ah];
        emission[Gp_ + h] = in.emission[1][ah];
    }
    stay_.push_back(x0);
    offset_.push_back(2.0 * q2);
    factor_.push_back(1.0);
    ++steps_;

    // Each group's sum of its states' weights, copy by copy, each copy's
    // states in order.
    double* const W = row_.data();
    for (std::size_t h = 0; h < g; ++h) {
        double c[copies];
        for (std::size_t r = 0; r < copies; ++r) {
            double acc = 0.0;
            for (std::uint32_t x = runs_[copies * h + r]; x < runs_[copies * h + r + 1]; ++x) acc += w[members_[x]];
            c[r] = acc;
        }
        W[h] = (c[0] + c[1]) + (c[2] + c[3]);
    }
    update({U_.data(), s_.data(), w, in.alleles, of_.data(), k, g, count_.data(), W, emission, emission + Gp_, x0,
            2.0 * q2},
           wide());
    const diagonal_step d{in.alleles, w, s_.data(), S, D, k, x0, q2, in.emission[0][0], in.emission[1][1]};
    return 0.5 * diagonals(d, wide());
}

void pair_groups::scale(double factor, double* S, double* D) {
    for (double& v : U_) v *= factor;
    for (int m = 0; m < K_; ++m) {
        S[m] *= factor;
        D[m] *= factor;
    }
    if (steps_ > 0) factor_.back() = factor;
}


namespace {

// One step of the rebuilding's coefficients for one group a, over the
// partner groups h (rows of Gp): c = (e r) R, then R = R ((e x0) r) and
// C = C + o c.
struct coefficient_row {
    const double* e;
    double* R;
    double* C;
    double* c;
    std::size_t Gp;
    double x0, r, o;
};

void coefficients_plain(const coefficient_row& x, std::size_t from) {
    for (std::size_t h = from; h < x.Gp; ++h) {
        const double c = (x.e[h] * x.r) * x.R[h];
        x.c[h] = c;
        x.R[h] *= (x.e[h] * x.x0) * x.r;
        x.C[h] += x.o * c;
    }
}

#if WIDE_PATHS
WIDE_KERNEL std::size_t coefficients_wide(const coefficient_row& x) {
    const __m512d r = _mm512_set1_pd(x.r), x0 = _mm512_set1_pd(x.x0), o = _mm512_set1_pd(x.o);
    std::size_t h = 0;
    for (; h + 8 <= x.Gp; h += 8) {
        const __m512d e = _mm512_loadu_pd(x.e + h), R = _mm512_loadu_pd(x.R + h);
        const __m512d c = _mm512_mul_pd(_mm512_mul_pd(e, r), R);
        _mm512_storeu_pd(x.c + h, c);
        _mm512_storeu_pd(x.R + h, _mm512_mul_pd(R, _mm512_mul_pd(_mm512_mul_pd(e, x0), r)));
        _mm512_storeu_pd(x.C + h, _mm512_add_pd(_mm512_loadu_pd(x.C + h), _mm512_mul_pd(o, c)));
    }
    return h;
}
#endif

void coefficients(const coefficient_row& x, bool wide) {
    std::size_t from = 0;
#if WIDE_PATHS
    if (wide) from = coefficients_wide(x);
#endif
    coefficients_plain(x, from);
}

// A(i; h) for state i of group g and the groups h side by side (G rounded
// up to eight): the sum over the steps t of w_t(i) c_t(g, h), in the order
// of t.
void terms_plain(const double* weights, const double* coef, std::size_t K, std::size_t G, std::size_t Gp,
                 std::size_t T, std::size_t i, std::size_t g, double* out) {
    for (std::size_t h = 0; h < Gp; ++h) {
        double a = 0.0;
        for (std::size_t t = 0; t < T; ++t) a += weights[t * K + i] * coef[(t * G + g) * Gp + h];
        out[h] = a;
    }
}

#if WIDE_PATHS
// The same for N states of group g at once (their numbers in `states`,
// their rows of `out` at state x Gp), eight groups to a vector, V vectors
// (at most 32 groups): each step's coefficients are loaded once for the N
// states, and each state's sums take the operations of one state alone.
template <int V, int N>
WIDE_KERNEL void terms_wide(const double* weights, const double* coef, std::size_t K, std::size_t G, std::size_t Gp,
                            std::size_t T, const std::uint32_t* states, std::size_t g, double* out) {
    __m512d a[N][V];
    for (int s = 0; s < N; ++s)
        for (int q = 0; q < V; ++q) a[s][q] = _mm512_setzero_pd();
    for (std::size_t t = 0; t < T; ++t) {
        const double* c = coef + (t * G + g) * Gp;
        __m512d cv[V];
        for (int q = 0; q < V; ++q) cv[q] = _mm512_loadu_pd(c + 8 * q);
        const double* wt = weights + t * K;
        for (int s = 0; s < N; ++s) {
            const __m512d w = _mm512_set1_pd(wt[states[s]]);
            for (int q = 0; q < V; ++q) a[s][q] = _mm512_add_pd(a[s][q], _mm512_mul_pd(w, cv[q]));
        }
    }
    for (int s = 0; s < N; ++s)
        for (int q = 0; q < V; ++q) _mm512_storeu_pd(out + states[s] * Gp + 8 * q, a[s][q]);
}

using terms_kernel = void (*)(const double*, const double*, std::size_t, std::size_t, std::size_t, std::size_t,
                              const std::uint32_t*, std::size_t, double*);
template <int V>
constexpr std::array<terms_kernel, 5> terms_of_width = {nullptr, terms_wide<V, 1>, terms_wide<V, 2>,
                                                        terms_wide<V, 3>, terms_wide<V, 4>};
// By the vectors of a row, then by the states taken at once.
constexpr std::array<terms_kernel, 5> terms_by_width[5] = {{}, terms_of_width<1>, terms_of_width<2>,
                                                           terms_of_width<3>, terms_of_width<4>};
#endif

// Row i of the rebuilt matrix, its values before the diagonal: f = (p f +
// (a + c)) + own, with p, and a + c (the row state's A plus C), read by the
// partner's group.
void rebuild_plain(double* f, const std::uint32_t* of, const double* p, const double* a, const double* c,
                   const double* own, std::size_t from, std::size_t n) {
    for (std::size_t j = from; j < n; ++j) {
        const std::uint32_t h = of[j];
        f[j] = (p[h] * f[j] + (a[h] + c[h])) + own[j];
    }
}

#if WIDE_PATHS
// Up to 32 groups: the tables are read by permutations of registers (a
// gather from memory is several times slower on many processors).
struct table32 {
    __m512d t[4];
};

// A row of Gp values (a multiple of eight, at most 32), or the sum of two,
// as a table; its vectors past Gp are 0.
WIDE_KERNEL inline table32 load_table(const double* x, std::size_t Gp) {
    table32 t;
    for (std::size_t q = 0; q < 4; ++q) t.t[q] = 8 * q < Gp ? _mm512_loadu_pd(x + 8 * q) : _mm512_setzero_pd();
    return t;
}

WIDE_KERNEL inline table32 sum_table(const double* x, const double* y, std::size_t Gp) {
    table32 t;
    for (std::size_t q = 0; q < 4; ++q)
        t.t[q] = 8 * q < Gp ? _mm512_add_pd(_mm512_loadu_pd(x + 8 * q), _mm512_loadu_pd(y + 8 * q))
                            : _mm512_setzero_pd();
    return t;
}

WIDE_KERNEL inline __m512d look_up(const table32& x, __m512i h) {
    const __m512d low = _mm512_permutex2var_pd(x.t[0], h, x.t[1]);
    const __m512d high = _mm512_permutex2var_pd(x.t[2], h, x.t[3]);
    const __mmask8 upper = _mm512_test_epi64_mask(h, _mm512_set1_epi64(16));
    return _mm512_mask_blend_pd(upper, low, high);
}

WIDE_KERNEL std::size_t rebuild_wide(double* f, const std::uint32_t* of, const double* p, const double* a,
                                     const double* c, const double* own, std::size_t Gp, std::size_t n) {
    const table32 P = load_table(p, Gp), B = sum_table(a, c, Gp);
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m512i h = _mm512_maskz_cvtepu32_epi64(static_cast<__mmask8>(0xFF),
                                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(of + j)));
        const __m512d v = _mm512_add_pd(
            _mm512_add_pd(_mm512_mul_pd(look_up(P, h), _mm512_loadu_pd(f + j)), look_up(B, h)),
            _mm512_loadu_pd(own + j));
        _mm512_storeu_pd(f + j, v);
    }
    return j;
}
#endif

}  // namespace

void pair_groups::finish(double* F, const double* D) {
    const std::size_t k = static_cast<std::size_t>(K_), g = static_cast<std::size_t>(G_);
    const std::size_t T = static_cast<std::size_t>(steps_), Gp = Gp_;
#if WIDE_PATHS
    // The wide terms and rebuilding read tables of at most 32 groups.
    const bool tables = g <= 32 && wide();
#endif
    // The weight of step t's inputs in the values at the end, by pair of
    // groups: c_t = (e_t r_t) R_t, R_t the product over the later steps s
    // of (e_s x0_s) r_s (r the rescaling factors). Then P = R before the
    // first step, C the sum of 2 x2 T c_t, and A(i; h) the sum of w_t(i) c_t.
    // Rows of Gp: the emissions are 0 past the groups, and so are the
    // coefficients there.
    coef_.resize(T * g * Gp);
    R_.assign(g * Gp, 1.0);
    C_.assign(g * Gp, 0.0);
    for (std::size_t t = T; t-- > 0;) {
        const double* row = emission_.data() + t * 2 * Gp;
        const std::uint8_t* ga = group_alleles_.data() + t * g;
        for (std::size_t a = 0; a < g; ++a)
            coefficients({ga[a] ? row + Gp : row, R_.data() + a * Gp, C_.data() + a * Gp,
                          coef_.data() + (t * g + a) * Gp, Gp, stay_[t], factor_[t], offset_[t]},
                         wide());
    }
    // A by state (rows of Gp), then by group.
    terms_.resize(k * Gp);
    bool done = false;
#if WIDE_PATHS
    if (tables) {
        // The states group by group (a group's members are runs 4 h .. 4 h
        // + 3), up to four at a time.
        const std::array<terms_kernel, 5>& kernels = terms_by_width[Gp / 8];
        for (std::size_t h = 0; h < g; ++h) {
            const std::uint32_t* list = members_.data() + runs_[copies * h];
            const std::size_t n = runs_[copies * h + copies] - runs_[copies * h];
            for (std::size_t x = 0; x < n; x += 4)
                kernels[std::min<std::size_t>(4, n - x)](weights_.data(), coef_.data(), k, g, Gp, T, list + x, h,
                                                         terms_.data());
        }
        done = true;
    }
#endif
    if (!done)
        for (std::size_t i = 0; i < k; ++i)
            terms_plain(weights_.data(), coef_.data(), k, g, Gp, T, i, of_[i], terms_.data() + i * Gp);
    A_.resize(g * k);
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t h = 0; h < g; ++h) A_[h * k + i] = terms_[i * Gp + h];
    // The matrix, row by row.
    for (std::size_t r = 0; r < k; ++r) {
        double* f = F + triangle_index(static_cast<int>(r), 0);
        const std::size_t gr = of_[r];
        const double* p = R_.data() + gr * Gp;
        const double* a = terms_.data() + r * Gp;
        const double* c = C_.data() + gr * Gp;
        const double* own = A_.data() + gr * k;
        std::size_t j = 0;
#if WIDE_PATHS
        if (tables) j = rebuild_wide(f, of_.data(), p, a, c, own, Gp, r);
#endif
        rebuild_plain(f, of_.data(), p, a, c, own, j, r);
        f[r] = D[r];
    }
}
