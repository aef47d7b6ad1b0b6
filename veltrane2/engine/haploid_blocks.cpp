// The imputation from Panel 0 by blocks (see haploid_blocks.h).
//
// Within block [a0, a1], state i of group g has forward values
// F_a,i = C_g,a f_i + D_g,a at anchor a (f the values at a0, C = 1 and D = 0
// there) and backward values B_a,i = C'_g,a b_i + D'_g,a before the emission
// at a (b those at a1). Each anchor's step changes C and D group by group.
// The sums over the states of a group of F_l,i v_r,i, F_l,i and v_r,i (v the
// backward values times the emissions at r) then follow from the group's
// sums of f_i b_i, f_i and b_i and its number of states, and an unobserved
// site between l and r adds those of the groups carrying its listed allele.
// The forward values are scaled to sum 1 at every block's first anchor and
// the backward ones to sum 1 at every block's last anchor: the
// probabilities are ratios of sums taken at one scale.
#include "engine/haploid_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "data.h"
#include "engine/haploid_engine.h"
#include "engine/haploid_kernels.h"
#include "engine/haploid_sparse.h"
#include "engine/wide_vectors.h"
#include "two_doubles.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// AVX-512 forms of the per-group loops, chosen at run time: each group's
// values get the same operations in the same order as in the portable
// loops (the file is built without contraction), eight groups at a time.

namespace haploid {

namespace {

constexpr int c_study = 2, d_ref = 0;

// The first and last anchor of block b.
std::pair<std::size_t, std::size_t> block_span(const panel0_blocks& k, std::size_t b, std::size_t A) {
    const std::size_t a0 = b * k.per;
    return {a0, std::min(a0 + k.per, A - 1)};
}

inline std::uint8_t code(std::uint8_t a) { return a > 1 ? 2 : a; }

// v where `keep`, else +0, by masking v's bits: a branch on a group's allele
// would follow no pattern a processor could predict.
inline double kept_if(bool keep, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= -static_cast<std::uint64_t>(keep);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The copies a sum over the states is split into (state p adds into copy
// p % copies): consecutive states of one group then add into different
// places and do not wait on each other's additions.
constexpr std::size_t copies = 8;

// The values of the states at a neighbouring block's anchor from those of
// this block, v_p = C[g_p] x_p + D[g_p] (g this block's groups), into `out`,
// and their sums over the neighbouring block's groups h (of m) into the
// copies at `bank` (copy p % 8 of group h at bank[(p % 8) m + h]); with `y`,
// the sums of y_p v_p into the copies at y_bank likewise. Eight states a
// step, each into its own copy.
void carry(const std::uint16_t* g, const std::uint16_t* h, const double* C, const double* D, const double* x,
           double* out, std::size_t n, std::size_t m, double* bank, const double* y, double* y_bank) {
    std::size_t p = 0;
    for (; p + copies <= n; p += copies) {
        for (std::size_t c = 0; c < copies; ++c) {
            const double v = C[g[p + c]] * x[p + c] + D[g[p + c]];
            out[p + c] = v;
            bank[c * m + h[p + c]] += v;
            if (y) y_bank[c * m + h[p + c]] += y[p + c] * v;
        }
    }
    for (std::size_t c = 0; p < n; ++p, ++c) {
        const double v = C[g[p]] * x[p] + D[g[p]];
        out[p] = v;
        bank[c * m + h[p]] += v;
        if (y) y_bank[c * m + h[p]] += y[p] * v;
    }
}

// The same for two haplotypes (lanes) over the same states: lane l's
// values of state p at x[2 p + l] (out and y alike), its coefficients of
// group g at CD[4 g + l] (C) and CD[4 g + 2 + l] (D), and copy c of its sum
// over group h at bank[2 (c m + h) + l]. The two lanes of a state go
// through one pair of vector lanes: each lane's values and sums get the
// operations of a carry of its own, in the same order, and the reads of
// the groups and the addresses are shared.
template <bool with_y>
void carry_two(const std::uint16_t* g, const std::uint16_t* h, const double* CD, const double* x, double* out,
               std::size_t n, std::size_t m, double* bank, const double* y, double* y_bank) {
    const auto one = [&](std::size_t p, std::size_t c) __attribute__((always_inline)) {
        const double* cd = CD + 4 * static_cast<std::size_t>(g[p]);
        const std::size_t at = 2 * (c * m + h[p]);
        const v2d v = load2(cd) * load2(x + 2 * p) + load2(cd + 2);
        store2(out + 2 * p, v);
        store2(bank + at, load2(bank + at) + v);
        if (with_y) store2(y_bank + at, load2(y_bank + at) + load2(y + 2 * p) * v);
    };
    std::size_t p = 0;
    for (; p + copies <= n; p += copies)
        for (std::size_t c = 0; c < copies; ++c) one(p + c, c);
    for (std::size_t c = 0; p < n; ++p, ++c) one(p, c);
}

// carry for L lanes (one or two), C and D per lane (`groups` values each);
// `CD` holds two lanes' side by side.
template <std::size_t L>
void carry_lanes(const std::uint16_t* g, const std::uint16_t* h, const std::array<const double*, L>& C,
                 const std::array<const double*, L>& D, std::size_t groups, std::vector<double>& CD,
                 const double* x, double* out, std::size_t n, std::size_t m, double* bank, const double* y,
                 double* y_bank) {
    if constexpr (L == 1) {
        carry(g, h, C[0], D[0], x, out, n, m, bank, y, y_bank);
    } else {
        CD.resize(4 * groups);
        for (std::size_t k = 0; k < groups; ++k) {
            CD[4 * k] = C[0][k];
            CD[4 * k + 1] = C[1][k];
            CD[4 * k + 2] = D[0][k];
            CD[4 * k + 3] = D[1][k];
        }
        if (y)
            carry_two<true>(g, h, CD.data(), x, out, n, m, bank, y, y_bank);
        else
            carry_two<false>(g, h, CD.data(), x, out, n, m, bank, y, y_bank);
    }
}

// The per-group loops of the passes. e holds the emissions by allele code
// (0, 1, 2) and a the groups' codes at the anchor.
struct group_loop {
    std::size_t n;
    const std::uint8_t* a;
    const double* e;
    const double* cnt;  // the groups' numbers of states
};

// Forward to an anchor: C = e (P C), D = e (P D + J), and the terms C Sf +
// cnt D of the sum.
void forward_groups_plain(const group_loop& x, std::size_t from, double P, double J, double* C, double* D,
                          const double* Sf, double* terms) {
    for (std::size_t g = from; g < x.n; ++g) {
        const double eg = x.e[x.a[g]];
        C[g] = eg * (P * C[g]);
        D[g] = eg * (P * D[g] + J);
        terms[g] = C[g] * Sf[g] + x.cnt[g] * D[g];
    }
}

// Backward through an anchor's emission: v = B e (cv, dv), the group sums
// of F_l v, F_l and v at the anchor l before (forward coefficients cl, dl;
// dl 0 where Dl is null), and the new backward coefficients.
struct backward_sums {
    const double *Cl, *Dl, *Sb, *Sfb, *Sf;
    double *Cb, *Db, *Xfb, *Xf, *Xb;
};

void backward_groups_plain(const group_loop& x, std::size_t from, const backward_sums& y) {
    for (std::size_t g = from; g < x.n; ++g) {
        const double eg = x.e[x.a[g]];
        const double cv = eg * y.Cb[g], dv = eg * y.Db[g];
        const double cl = y.Cl[g], dl = y.Dl ? y.Dl[g] : 0.0;
        const double vb = cv * y.Sb[g] + x.cnt[g] * dv;  // sum of v over the group
        y.Xfb[g] = cl * (cv * y.Sfb[g] + dv * y.Sf[g]) + dl * vb;
        y.Xf[g] = cl * y.Sf[g] + x.cnt[g] * dl;
        y.Xb[g] = vb;
        y.Cb[g] = cv;
        y.Db[g] = dv;
    }
}

// Back to the anchor before: C = back C, D = back D + shift, and the terms
// C Sb + cnt D of the sum.
void move_groups_plain(std::size_t n, std::size_t from, double back, double shift, double* C, double* D,
                       const double* Sb, const double* cnt, double* terms) {
    for (std::size_t g = from; g < n; ++g) {
        C[g] = back * C[g];
        D[g] = back * D[g] + shift;
        terms[g] = C[g] * Sb[g] + cnt[g] * D[g];
    }
}

// The sums by class (the groups' codes at an anchor: 0, 1, 2) of the
// groups' terms Cf (Cb Sfb + Db Sf) + Df (Cb Sb + cnt Db), the posterior
// weights of their states there (Cf, Df null: 1 and 0). Each class's sum
// runs in the order of the groups.
struct class_terms {
    std::size_t n;
    const std::uint8_t* a;
    const double *Cf, *Df, *Cb, *Db, *Sfb, *Sf, *Sb, *cnt;
};

// Every group adds to each class's sum, +0 where it is of another class
// (adding +0 leaves a sum that started at +0 as it is): a branch on the
// group's class, or a sum in an array indexed by it, waited on
// mispredictions or on the store of the addition before.
void class_sums_plain(const class_terms& x, std::size_t from, double* W) {
    double W0 = W[0], W1 = W[1], W2 = W[2];
    for (std::size_t g = from; g < x.n; ++g) {
        const double cf = x.Cf ? x.Cf[g] : 1.0, df = x.Df ? x.Df[g] : 0.0;
        const double t = cf * (x.Cb[g] * x.Sfb[g] + x.Db[g] * x.Sf[g]) + df * (x.Cb[g] * x.Sb[g] + x.cnt[g] * x.Db[g]);
        W0 += kept_if(x.a[g] == 0, t);
        W1 += kept_if(x.a[g] == 1, t);
        W2 += kept_if(x.a[g] == 2, t);
    }
    W[0] = W0;
    W[1] = W1;
    W[2] = W2;
}

#if WIDE_PATHS
// The emissions of eight groups by their codes.
WIDE_KERNEL inline __m512d emissions_of(const std::uint8_t* a, __m512d e0, __m512d e1, __m512d e2) {
    const __m512i c = _mm512_maskz_cvtepu8_epi64(static_cast<__mmask8>(0xFF),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
    const __mmask8 one = _mm512_cmpeq_epi64_mask(c, _mm512_set1_epi64(1));
    const __mmask8 two = _mm512_cmpeq_epi64_mask(c, _mm512_set1_epi64(2));
    return _mm512_mask_blend_pd(two, _mm512_mask_blend_pd(one, e0, e1), e2);
}

WIDE_KERNEL std::size_t forward_groups_wide(const group_loop& x, double P, double J, double* C, double* D,
                                            const double* Sf, double* terms) {
    const __m512d e0 = _mm512_set1_pd(x.e[0]), e1 = _mm512_set1_pd(x.e[1]), e2 = _mm512_set1_pd(x.e[2]);
    const __m512d p = _mm512_set1_pd(P), j = _mm512_set1_pd(J);
    std::size_t g = 0;
    for (; g + 8 <= x.n; g += 8) {
        const __m512d eg = emissions_of(x.a + g, e0, e1, e2);
        const __m512d c = _mm512_mul_pd(eg, _mm512_mul_pd(p, _mm512_loadu_pd(C + g)));
        const __m512d d = _mm512_mul_pd(eg, _mm512_add_pd(_mm512_mul_pd(p, _mm512_loadu_pd(D + g)), j));
        _mm512_storeu_pd(C + g, c);
        _mm512_storeu_pd(D + g, d);
        _mm512_storeu_pd(terms + g, _mm512_add_pd(_mm512_mul_pd(c, _mm512_loadu_pd(Sf + g)),
                                                  _mm512_mul_pd(_mm512_loadu_pd(x.cnt + g), d)));
    }
    return g;
}

WIDE_KERNEL std::size_t backward_groups_wide(const group_loop& x, const backward_sums& y) {
    const __m512d e0 = _mm512_set1_pd(x.e[0]), e1 = _mm512_set1_pd(x.e[1]), e2 = _mm512_set1_pd(x.e[2]);
    std::size_t g = 0;
    for (; g + 8 <= x.n; g += 8) {
        const __m512d eg = emissions_of(x.a + g, e0, e1, e2);
        const __m512d cv = _mm512_mul_pd(eg, _mm512_loadu_pd(y.Cb + g));
        const __m512d dv = _mm512_mul_pd(eg, _mm512_loadu_pd(y.Db + g));
        const __m512d cl = _mm512_loadu_pd(y.Cl + g);
        const __m512d dl = y.Dl ? _mm512_loadu_pd(y.Dl + g) : _mm512_setzero_pd();
        const __m512d cnt = _mm512_loadu_pd(x.cnt + g), Sf = _mm512_loadu_pd(y.Sf + g);
        const __m512d vb = _mm512_add_pd(_mm512_mul_pd(cv, _mm512_loadu_pd(y.Sb + g)), _mm512_mul_pd(cnt, dv));
        const __m512d inner = _mm512_add_pd(_mm512_mul_pd(cv, _mm512_loadu_pd(y.Sfb + g)), _mm512_mul_pd(dv, Sf));
        _mm512_storeu_pd(y.Xfb + g, _mm512_add_pd(_mm512_mul_pd(cl, inner), _mm512_mul_pd(dl, vb)));
        _mm512_storeu_pd(y.Xf + g, _mm512_add_pd(_mm512_mul_pd(cl, Sf), _mm512_mul_pd(cnt, dl)));
        _mm512_storeu_pd(y.Xb + g, vb);
        _mm512_storeu_pd(y.Cb + g, cv);
        _mm512_storeu_pd(y.Db + g, dv);
    }
    return g;
}

WIDE_KERNEL std::size_t move_groups_wide(std::size_t n, double back, double shift, double* C, double* D,
                                         const double* Sb, const double* cnt, double* terms) {
    const __m512d b = _mm512_set1_pd(back), s = _mm512_set1_pd(shift);
    std::size_t g = 0;
    for (; g + 8 <= n; g += 8) {
        const __m512d c = _mm512_mul_pd(b, _mm512_loadu_pd(C + g));
        const __m512d d = _mm512_add_pd(_mm512_mul_pd(b, _mm512_loadu_pd(D + g)), s);
        _mm512_storeu_pd(C + g, c);
        _mm512_storeu_pd(D + g, d);
        _mm512_storeu_pd(terms + g, _mm512_add_pd(_mm512_mul_pd(c, _mm512_loadu_pd(Sb + g)),
                                                  _mm512_mul_pd(_mm512_loadu_pd(cnt + g), d)));
    }
    return g;
}

// Eight groups' terms at once, each class's share (the others' lanes +0)
// then added lane by lane in the order of the groups.
WIDE_KERNEL std::size_t class_sums_wide(const class_terms& x, double* W) {
    double W0 = W[0], W1 = W[1], W2 = W[2];
    std::size_t g = 0;
    for (; g + 8 <= x.n; g += 8) {
        const __m512d cf = x.Cf ? _mm512_loadu_pd(x.Cf + g) : _mm512_set1_pd(1.0);
        const __m512d df = x.Df ? _mm512_loadu_pd(x.Df + g) : _mm512_setzero_pd();
        const __m512d cb = _mm512_loadu_pd(x.Cb + g), db = _mm512_loadu_pd(x.Db + g);
        const __m512d inner = _mm512_add_pd(_mm512_mul_pd(cb, _mm512_loadu_pd(x.Sfb + g)),
                                            _mm512_mul_pd(db, _mm512_loadu_pd(x.Sf + g)));
        const __m512d outer = _mm512_add_pd(_mm512_mul_pd(cb, _mm512_loadu_pd(x.Sb + g)),
                                            _mm512_mul_pd(_mm512_loadu_pd(x.cnt + g), db));
        const __m512d t = _mm512_add_pd(_mm512_mul_pd(cf, inner), _mm512_mul_pd(df, outer));
        const __m512i c = _mm512_maskz_cvtepu8_epi64(static_cast<__mmask8>(0xFF),
                                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x.a + g)));
        alignas(64) double t0[8], t1[8], t2[8];
        _mm512_store_pd(t0, _mm512_maskz_mov_pd(_mm512_cmpeq_epi64_mask(c, _mm512_setzero_si512()), t));
        _mm512_store_pd(t1, _mm512_maskz_mov_pd(_mm512_cmpeq_epi64_mask(c, _mm512_set1_epi64(1)), t));
        _mm512_store_pd(t2, _mm512_maskz_mov_pd(_mm512_cmpeq_epi64_mask(c, _mm512_set1_epi64(2)), t));
        for (int k = 0; k < 8; ++k) {
            W0 += t0[k];
            W1 += t1[k];
            W2 += t2[k];
        }
    }
    W[0] = W0;
    W[1] = W1;
    W[2] = W2;
    return g;
}
#endif

void forward_groups(const group_loop& x, double P, double J, double* C, double* D, const double* Sf, double* terms) {
    std::size_t from = 0;
#if WIDE_PATHS
    if (wide_vectors()) from = forward_groups_wide(x, P, J, C, D, Sf, terms);
#endif
    forward_groups_plain(x, from, P, J, C, D, Sf, terms);
}

void backward_groups(const group_loop& x, const backward_sums& y) {
    std::size_t from = 0;
#if WIDE_PATHS
    if (wide_vectors()) from = backward_groups_wide(x, y);
#endif
    backward_groups_plain(x, from, y);
}

void move_groups(std::size_t n, double back, double shift, double* C, double* D, const double* Sb, const double* cnt,
                 double* terms) {
    std::size_t from = 0;
#if WIDE_PATHS
    if (wide_vectors()) from = move_groups_wide(n, back, shift, C, D, Sb, cnt, terms);
#endif
    move_groups_plain(n, from, back, shift, C, D, Sb, cnt, terms);
}

void class_sums(const class_terms& x, double* W) {
    std::size_t from = 0;
#if WIDE_PATHS
    if (wide_vectors()) from = class_sums_wide(x, W);
#endif
    class_sums_plain(x, from, W);
}

// What group_blocks found of the rows' groups.
enum class grouping { too_many, done, longer };

// Groups Panel 0's rows block by block, in blocks of k.per anchors. Gives
// up (too_many) where the blocks have more than `enough` groups on average,
// and asks for longer blocks (longer) where they have at most `few`; the
// average over the first four blocks decides, and over all of them at the
// end.
grouping group_blocks(sparse_imputation& x, double enough, double few) {
    panel0_blocks& k = x.blocks;
    const std::size_t rows = static_cast<std::size_t>(x.n_rows), A = x.anchors.size();
    k.blocks = A == 1 ? 1 : (A - 2) / k.per + 1;
    k.groups.assign(k.blocks, 0);
    k.alleles_at.assign(k.blocks, 0);
    k.coefficients_at.assign(k.blocks, 0);
    k.groups_at.assign(k.blocks + 1, 0);
    k.group_alleles.clear();
    // Grown block by block: a run whose states are too few for the blocks
    // gives up after four, and holds no table for the rest.
    k.row_group.clear();
    k.listed_start.assign(x.sites.size() + 1, 0);
    k.unknown_start.assign(x.sites.size() + 1, 0);
    k.listed_groups.clear();
    k.unknown_groups.clear();
    k.max_groups = 0;
    k.counted_for.clear();
    std::vector<std::uint32_t> group(rows), remap, first_row;
    std::size_t coefficients = 0;
    std::size_t j_done = 0;  // sites whose group lists are set
    for (std::size_t b = 0; b < k.blocks; ++b) {
        const auto [a0, a1] = block_span(k, b, A);
        const std::size_t first = x.anchors[a0], last = x.anchors[a1];
        // Rows split site by site: a row's group and its allele give its
        // group after the site, numbered in the order the rows show them.
        std::fill(group.begin(), group.end(), 0u);
        std::uint32_t n = 1;
        for (std::size_t j = first; j <= last; ++j) {
            if (x.kind[j] == 0) continue;
            const std::uint8_t* a = x.sites[j]->haps[0].data();
            remap.assign(3 * static_cast<std::size_t>(n), UINT32_MAX);
            std::uint32_t next = 0;
            for (std::size_t h = 0; h < rows; ++h) {
                std::uint32_t& to = remap[3 * group[h] + code(a[h])];
                if (to == UINT32_MAX) to = next++;
                group[h] = to;
            }
            n = next;
        }
        k.groups[b] = n;
        k.groups_at[b + 1] = k.groups_at[b] + n;
        // After a few blocks, and at the end, the average so far decides.
        if (b + 1 == 4 || b + 1 == k.blocks) {
            const double average = static_cast<double>(k.groups_at[b + 1]) / static_cast<double>(b + 1);
            if (average > enough) return grouping::too_many;
            if (average <= few) return grouping::longer;
        }
        k.max_groups = std::max<std::size_t>(k.max_groups, n);
        k.row_group.resize((b + 1) * rows);
        std::uint16_t* out = k.row_group.data() + b * rows;
        first_row.assign(n, UINT32_MAX);
        for (std::size_t h = 0; h < rows; ++h) {
            out[h] = static_cast<std::uint16_t>(group[h]);
            if (first_row[group[h]] == UINT32_MAX) first_row[group[h]] = static_cast<std::uint32_t>(h);
        }
        // Every row of a group has the group's allele at every site of the
        // block: its first row's.
        k.alleles_at[b] = k.group_alleles.size();
        for (std::size_t a = a0; a <= a1; ++a) {
            const std::uint8_t* al = x.sites[x.anchors[a]]->haps[0].data();
            for (std::uint32_t g = 0; g < n; ++g) k.group_alleles.push_back(code(al[first_row[g]]));
        }
        k.coefficients_at[b] = coefficients;
        coefficients += static_cast<std::size_t>(n) * (a1 - a0);
        // The group lists of the stored unobserved sites between a0 and a1.
        for (; j_done < last; ++j_done) {
            const std::size_t j = j_done;
            if (j > first && x.kind[j] == 1) {
                const std::uint8_t* al = x.sites[j]->haps[0].data();
                for (std::uint32_t g = 0; g < n; ++g) {
                    const std::uint8_t c = code(al[first_row[g]]);
                    if (c == 2) x.blocks.unknown_groups.push_back(static_cast<std::uint16_t>(g));
                    else if (c == x.listed_allele[j]) x.blocks.listed_groups.push_back(static_cast<std::uint16_t>(g));
                }
            }
            k.listed_start[j + 1] = static_cast<std::uint32_t>(k.listed_groups.size());
            k.unknown_start[j + 1] = static_cast<std::uint32_t>(k.unknown_groups.size());
        }
    }
    for (; j_done < x.sites.size(); ++j_done) {
        k.listed_start[j_done + 1] = static_cast<std::uint32_t>(k.listed_groups.size());
        k.unknown_start[j_done + 1] = static_cast<std::uint32_t>(k.unknown_groups.size());
    }
    k.coefficients = coefficients;
    return grouping::done;
}

}  // namespace

void index_blocks(sparse_imputation& x, int K) {
    panel0_blocks& k = x.blocks;
    k.ready = false;
    const std::size_t rows = static_cast<std::size_t>(x.n_rows), A = x.anchors.size();
    if (A == 0 || rows == 0 || rows > 65535 || K < 1) return;
    // Groups per block at most, on average (no bound where states_per_group
    // is 0), and at most for blocks twice as long (always where
    // long_blocks_from is 0).
    const double enough = k.states_per_group > 0 ? static_cast<double>(K) / k.states_per_group : HUGE_VAL;
    if (enough < 1.0) return;
    const double few = k.long_blocks_from > 0 ? static_cast<double>(K) / k.long_blocks_from : HUGE_VAL;
    k.per = 8;
    grouping found = group_blocks(x, enough, few);
    if (found == grouping::longer) {
        k.per = 16;
        found = group_blocks(x, enough, -1.0);
        // Blocks of 16 with too many groups: those of 8 had few enough.
        if (found == grouping::too_many) {
            k.per = 8;
            found = group_blocks(x, enough, -1.0);
        }
    }
    k.ready = found == grouping::done;
}

namespace {

// One haplotype of a pass: its row, its slot and where the probabilities
// of its stored unobserved sites go (null for none).
struct pass_lane {
    int hap, slot;
    double* probs;
};

// The pass for L haplotypes over the same states, side by side. Each lane
// gets the operations of a pass of its own, in the same order; only the
// loops over the states run once for all lanes. With more than one lane, a
// total probability of 0 returns false at once (the caller then runs the
// lanes one by one, which report it as a pass of their own would).
template <std::size_t L>
bool pass_by_blocks(data& run, const std::array<pass_lane, L>& in, bool self_check) {
    sparse_imputation& x = run.sparse_imp;
    panel0_blocks& k = x.blocks;
    const int K = states_of_kind(run, c_study, d_ref);
    const std::size_t nk = static_cast<std::size_t>(K), rows = static_cast<std::size_t>(x.n_rows);
    const std::size_t A = x.anchors.size(), G = k.max_groups, blocks = k.blocks;
    const emission M = emission_of_kind(run, c_study, d_ref);
    const bool type_d_output = !run.output_types.empty() && run.output_types[d_ref];
    const allele_zero_weights zero_weights(M);
    site_scales(x, K);
    const double Kd = static_cast<double>(K);
    // A total probability of 0 in lane l: a pass of one haplotype reports
    // it; a pass of two gives up (false).
    const auto go_on_at_zero = [&](const char* pass, std::size_t l, long position) {
        if (L == 1) zero_sum(run, pass, in[l].hap, c_study, d_ref, position);
        return L == 1;
    };

    // The states' rows in ascending order and, unless they are every row,
    // their groups in every block.
    k.state_rows.clear();
    for (std::size_t h = 0; h < rows; ++h)
        if (x.state_of_row[h] != K) k.state_rows.push_back(static_cast<int>(h));
    // Both gathered again only where the states changed since the last
    // update (the two haplotypes of an individual share them) or the sites
    // were indexed again (which clears counted_for).
    const bool whole_panel = nk == rows;
    const auto groups_in = [&](std::size_t b) -> const std::uint16_t* {
        return whole_panel ? k.row_group.data() + b * rows : k.state_groups.data() + b * nk;
    };
    if (k.counted_for != k.state_rows) {
        if (!whole_panel) {
            k.state_groups.resize(blocks * nk);
            for (std::size_t b = 0; b < blocks; ++b) {
                const std::uint16_t* rg = k.row_group.data() + b * rows;
                std::uint16_t* out = k.state_groups.data() + b * nk;
                for (std::size_t p = 0; p < nk; ++p) out[p] = rg[k.state_rows[p]];
            }
        }
        k.block_count.assign(k.groups_at.back(), 0.0);
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::uint16_t* sg = groups_in(b);
            double* cnt = k.block_count.data() + k.groups_at[b];
            for (std::size_t p = 0; p < nk; ++p) cnt[sg[p]] += 1.0;
        }
        k.counted_for = k.state_rows;
    }

    k.first_values.resize(blocks * nk * L);
    k.last_values.resize(nk * L);
    k.next_values.resize(nk * L);
    k.ones.resize(G, 1.0);  // all 1: only grown
    k.banks.resize(2 * copies * G * L);
    std::array<panel0_blocks::lane*, L> lanes{};
    for (std::size_t l = 0; l < L; ++l) {
        panel0_blocks::lane& w = k.lanes[l];
        lanes[l] = &w;
        for (auto* v : {&w.sum_b, &w.sum_fb, &w.back_c, &w.back_d, &w.stretch_fb, &w.stretch_f, &w.stretch_b,
                        &w.terms})
            v->resize(G);
        w.forward_c.resize(k.coefficients);
        w.forward_d.resize(k.coefficients);
        w.block_sum_f.resize(k.groups_at.back());
        w.forward_sum.resize(A);
        observe_anchors(x, in[l].hap, w.observed);
    }
    double* const bank = k.banks.data();
    // Lane l's sum of the copies of a sum over n groups (from `from` on,
    // the copies of `width` lanes side by side), in pairs.
    const auto add_banks = [&](const double* from, std::size_t n, std::size_t width, std::size_t l, double* sum) {
        const std::size_t s = n * width;
        for (std::size_t g = 0; g < n; ++g) {
            const double* c = from + g * width + l;
            sum[g] = ((c[0] + c[s]) + (c[2 * s] + c[3 * s])) + ((c[4 * s] + c[5 * s]) + (c[6 * s] + c[7 * s]));
        }
    };
    std::array<const double*, L> lane_c{}, lane_d{};

    // Forward over the anchors, block by block.
    {
        const std::uint16_t* sg = groups_in(0);
        const std::size_t n = k.groups[0];
        const std::uint8_t* ga = k.group_alleles.data() + k.alleles_at[0];
        // One lane's values at a time: in place with one lane, else spread
        // out after.
        double* f = L == 1 ? k.first_values.data() : k.next_values.data();
        for (std::size_t l = 0; l < L; ++l) {
            panel0_blocks::lane& w = *lanes[l];
            const site_emission e(M, w.observed[0]);
            for (std::size_t p = 0; p < nk; ++p) f[p] = e.e[ga[sg[p]]];
            const double T = haploid_sum(f, K);
            if ((!(T > 0) || !std::isfinite(T)) && !go_on_at_zero("forward sweep", l, x.positions[0]))
                return false;
            haploid_scale(f, K, 1.0 / T);
            w.forward_sum[0] = 1.0;
            std::fill(bank, bank + copies * n, 0.0);
            for (std::size_t p = 0; p < nk; ++p) bank[(p % copies) * n + sg[p]] += f[p];
            add_banks(bank, n, 1, 0, w.block_sum_f.data());
            if (L > 1)
                for (std::size_t p = 0; p < nk; ++p) k.first_values[p * L + l] = f[p];
        }
    }
    for (std::size_t b = 0; b < blocks; ++b) {
        const auto [a0, a1] = block_span(k, b, A);
        const std::size_t n = k.groups[b];
        const double* const cnt = k.block_count.data() + k.groups_at[b];
        for (std::size_t l = 0; l < L; ++l) {
            panel0_blocks::lane& w = *lanes[l];
            const double* const Sf = w.block_sum_f.data() + k.groups_at[b];
            double* C = w.back_c.data();  // the running coefficients (copied out at every anchor)
            double* D = w.back_d.data();
            double* const terms = w.terms.data();
            std::fill(C, C + n, 1.0);
            std::fill(D, D + n, 0.0);
            double T = w.forward_sum[a0];
            for (std::size_t a = a0 + 1; a <= a1; ++a) {
                const std::size_t j = x.anchors[a];
                const anchor_step s = anchor_step_weights(x, a, T, Kd);
                const double P = s.keep, J = s.join;
                const site_emission e(M, w.observed[a]);
                const std::uint8_t* ga = k.group_alleles.data() + k.alleles_at[b] + (a - a0) * n;
                forward_groups({n, ga, e.e, cnt}, P, J, C, D, Sf, terms);
                double S = haploid_sum(terms, static_cast<int>(n));
                if ((!(S > 0) || !std::isfinite(S)) && !go_on_at_zero("forward sweep", l, x.positions[j]))
                    return false;
                if (S < rescale_below) {
                    haploid_scale(C, static_cast<int>(n), 1.0 / S);
                    haploid_scale(D, static_cast<int>(n), 1.0 / S);
                    S = 1.0;
                }
                const std::size_t at = k.coefficients_at[b] + (a - a0 - 1) * n;
                std::copy(C, C + n, w.forward_c.data() + at);
                std::copy(D, D + n, w.forward_d.data() + at);
                w.forward_sum[a] = S;
                T = S;
            }
            if (b + 1 == blocks) continue;
            // The next block's first values, scaled to sum 1, and their
            // sums over its groups.
            haploid_scale(C, static_cast<int>(n), 1.0 / T);
            haploid_scale(D, static_cast<int>(n), 1.0 / T);
            w.forward_sum[a1] = 1.0;
            lane_c[l] = C;
            lane_d[l] = D;
        }
        if (b + 1 == blocks) break;
        const double* f = k.first_values.data() + b * nk * L;
        double* next = k.first_values.data() + (b + 1) * nk * L;
        const std::uint16_t *sg = groups_in(b), *sh = groups_in(b + 1);
        const std::size_t m = k.groups[b + 1];
        std::fill(bank, bank + copies * m * L, 0.0);
        carry_lanes<L>(sg, sh, lane_c, lane_d, n, k.lane_coefficients, f, next, nk, m, bank, nullptr, nullptr);
        for (std::size_t l = 0; l < L; ++l) add_banks(bank, m, L, l, lanes[l]->block_sum_f.data() + k.groups_at[b + 1]);
    }

    // Backward over the blocks, last to first, storing the probabilities.
    double* B = k.last_values.data();
    const std::uint16_t* lg = k.listed_groups.data();
    const std::uint16_t* ug = k.unknown_groups.data();
    {
        // The last block's backward values are all 1.
        const std::size_t b = blocks - 1, n = k.groups[b];
        std::fill(B, B + nk * L, 1.0);
        for (std::size_t l = 0; l < L; ++l) {
            panel0_blocks::lane& w = *lanes[l];
            std::copy(k.block_count.data() + k.groups_at[b], k.block_count.data() + k.groups_at[b] + n,
                      w.sum_b.data());
            std::copy(w.block_sum_f.data() + k.groups_at[b], w.block_sum_f.data() + k.groups_at[b] + n,
                      w.sum_fb.data());
        }
    }
    for (std::size_t b = blocks; b-- > 0;) {
        const auto [a0, a1] = block_span(k, b, A);
        const std::size_t n = k.groups[b];
        const double* const cnt = k.block_count.data() + k.groups_at[b];
        const std::uint8_t* alleles = k.group_alleles.data() + k.alleles_at[b];
        for (std::size_t l = 0; l < L; ++l) {
            panel0_blocks::lane& w = *lanes[l];
            double* const probs = in[l].probs;
            double* const Cb = w.back_c.data();
            double* const Db = w.back_d.data();
            double* const Xfb = w.stretch_fb.data();
            double* const Xf = w.stretch_f.data();
            double* const Xb = w.stretch_b.data();
            double* const Sb = w.sum_b.data();
            double* const Sfb = w.sum_fb.data();
            double* const terms = w.terms.data();
            const double* const Sf = w.block_sum_f.data() + k.groups_at[b];
            std::fill(Cb, Cb + n, 1.0);
            std::fill(Db, Db + n, 0.0);
            // The class sums of F_a,i B_a,i at anchor a, forward
            // coefficients Cf / Df (null at a0: 1 and 0), and the
            // probability they give.
            const auto put_classes = [&](std::size_t a, const double* Cf, const double* Df) {
                const std::size_t r = x.anchors[a];
                const bool leave_out = self_check && (x.anchor_output[a] & 2) != 0;
                const bool classes =
                    x.anchor_output[a] != 0 && ((x.anchor_output[a] & 1) != 0 || (leave_out && type_d_output));
                if (!classes) return;
                const std::uint8_t* ga = alleles + (a - a0) * n;
                double W[3] = {0.0, 0.0, 0.0};
                class_sums({n, ga, Cf, Df, Cb, Db, Sfb, Sf, Sb, cnt}, W);
                const int y = leave_out ? w.observed[a] : 0;
                put_allele_probability(*x.sites[r], d_ref, in[l].slot, leave_out,
                                       allele_one_from_class_sums(W, M, leave_out, y));
            };
            double moved_sum = -1.0;  // the sum of the last move's terms, -1 where it rescaled them
            for (std::size_t a = a1; a > a0; --a) {
                const std::size_t r = x.anchors[a], left = x.anchors[a - 1];
                const std::size_t at = k.coefficients_at[b] + (a - a0 - 1) * n;
                put_classes(a, w.forward_c.data() + at, w.forward_d.data() + at);
                // v = B times the emissions at r.
                const site_emission e(M, w.observed[a]);
                const std::uint8_t* ga = alleles + (a - a0) * n;
                const bool first = a - 1 == a0;
                const double* Cl = first ? k.ones.data() : w.forward_c.data() + at - n;
                const double* Dl = first ? nullptr : w.forward_d.data() + at - n;
                backward_groups({n, ga, e.e, cnt}, {Cl, Dl, Sb, Sfb, Sf, Cb, Db, Xfb, Xf, Xb});
                const double O = haploid_sum(Xb, static_cast<int>(n)), dot = haploid_sum(Xfb, static_cast<int>(n));
                if ((!(O > 0) || !std::isfinite(O)) && !go_on_at_zero("posterior walk", l, x.positions[r]))
                    return false;
                const double Tl = w.forward_sum[a - 1];
                for (std::size_t j = r - 1; j > left; --j) {
                    if (x.kind[j] != 1) continue;
                    const stretch_site ws(x, j, Tl, O);
                    const double total = ws.total(dot, Tl, O, Kd);
                    const auto sum_over = [&](const std::uint16_t* list, const std::vector<std::uint32_t>& start) {
                        double fb = 0.0, fs = 0.0, bs = 0.0, cs = 0.0;
                        for (std::uint32_t q = start[j]; q < start[j + 1]; ++q) {
                            const std::uint16_t g = list[q];
                            fb += Xfb[g];
                            fs += Xf[g];
                            bs += Xb[g];
                            cs += cnt[g];
                        }
                        return ws.weight(fb, fs, bs, cs);
                    };
                    const double listed = sum_over(lg, k.listed_start);
                    const double unknown = sum_over(ug, k.unknown_start);
                    const double other = std::max(0.0, total - listed - unknown);
                    const bool one_listed = x.listed_allele[j] != 0;
                    if (probs)
                        probs[2 * j] = allele_one_from_weights(one_listed ? other : listed,
                                                               one_listed ? listed : other, unknown, zero_weights);
                }
                // B runs back to the anchor before: B_l = gamma v + O delta.
                const double back = x.back_gamma[a], shift = O * x.back_delta_per_sum[a];
                move_groups(n, back, shift, Cb, Db, Sb, cnt, terms);
                const double S = haploid_sum(terms, static_cast<int>(n));
                moved_sum = S;
                if (S < rescale_below && S > 0) {
                    haploid_scale(Cb, static_cast<int>(n), 1.0 / S);
                    haploid_scale(Db, static_cast<int>(n), 1.0 / S);
                    moved_sum = -1.0;
                }
            }
            if (b == 0) {
                put_classes(0, nullptr, nullptr);
                continue;
            }
            // The backward values at a0, the previous block's last anchor,
            // scaled to sum 1. Their sum is the last move's, unless that
            // move rescaled them.
            double S = moved_sum;
            if (S < 0) {
                for (std::size_t g = 0; g < n; ++g) terms[g] = Cb[g] * Sb[g] + cnt[g] * Db[g];
                S = haploid_sum(terms, static_cast<int>(n));
            }
            if (S > 0 && std::isfinite(S)) {
                haploid_scale(Cb, static_cast<int>(n), 1.0 / S);
                haploid_scale(Db, static_cast<int>(n), 1.0 / S);
            }
            lane_c[l] = Cb;
            lane_d[l] = Db;
        }
        if (b == 0) break;
        // The backward values at a0 and their sums (and those of their
        // products with the previous block's first values) over that
        // block's groups.
        const std::uint16_t *sg = groups_in(b), *sh = groups_in(b - 1);
        const std::size_t m = k.groups[b - 1];
        const double* f = k.first_values.data() + (b - 1) * nk * L;
        double* prev = k.next_values.data();
        double* const bank_fb = bank + copies * m * L;
        std::fill(bank, bank + 2 * copies * m * L, 0.0);
        carry_lanes<L>(sg, sh, lane_c, lane_d, n, k.lane_coefficients, B, prev, nk, m, bank, f, bank_fb);
        for (std::size_t l = 0; l < L; ++l) {
            add_banks(bank, m, L, l, lanes[l]->sum_b.data());
            add_banks(bank_fb, m, L, l, lanes[l]->sum_fb.data());
        }
        std::swap(k.last_values, k.next_values);
        B = k.last_values.data();
    }
    return true;
}

}  // namespace

void impute_by_blocks(data& run, int hap, int slot, bool self_check, double* probs) {
    pass_by_blocks<1>(run, {{{hap, slot, probs}}}, self_check);
}

bool impute_pair_by_blocks(data& run, int hap0, int hap1, bool self_check, double* probs0, double* probs1) {
    return pass_by_blocks<2>(run, {{{hap0, 0, probs0}, {hap1, 1, probs1}}}, self_check);
}

}  // namespace haploid
