// The pass of lanes.hpp, written once over a vector type V of L doubles and
// compiled once per instruction set (lanes_*.cpp). Everything here has
// internal linkage and calls no inline library code, so that no copy built
// for a wider instruction set can stand in for another translation unit's.
// The translation units build with floating-point contraction off: a
// multiply and an add stay two roundings, as in the one-haplotype kernels.
#pragma once

#include "lanes.hpp"

#include <cstddef>
#include <cstdint>

namespace {

template <class V>
constexpr std::size_t lane_count = sizeof(V) / sizeof(double);

template <class V>
inline V vload(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
inline void vstore(double* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}

template <class V>
inline V vsplat(double x) {
    V v;
    for (std::size_t l = 0; l < lane_count<V>; ++l) v[l] = x;
    return v;
}

inline unsigned bit_of(const uint64_t* bits, std::size_t k) { return static_cast<unsigned>(bits[k / 64] >> (k % 64)) & 1u; }

// The kernels below work on rows of n states of L lanes. Per block, the
// emission of a state with carrier bit x is weight[x] (r in the lanes whose
// study allele is x, 1 elsewhere) and pick[x] (1 or 0) selects the states
// counted in a lane's carrier sum. Sums run in four partial sums by state
// modulo 4, the states after the last multiple of 4 going to the first, and
// end as (s0 + s1) + (s2 + s3): the order of the one-haplotype kernels.

// Calls quad(k, m) for k = 0, 4, 8, ... below n rounded down to a multiple of
// 4, the carrier bits of states k .. k + 3 in the low bits of m, then
// one(k, x) for each state k after those, x its carrier bit.
template <class Quad, class One>
inline void walk_bits(const uint64_t* bits, std::size_t n, Quad quad, One one) {
    const std::size_t n4 = n & ~std::size_t(3);
    std::size_t k = 0;
    for (std::size_t word = 0; k < n4; ++word) {
        uint64_t m = bits[word];
        const std::size_t end = k + 64 < n4 ? k + 64 : n4;
        for (; k < end; k += 4, m >>= 4) quad(k, m);
    }
    for (; k < n; ++k) one(k, bit_of(bits, k));
}

// The emission of a state of carrier bit x to value t: the lanes that carry
// add t to their carrier sum `sum`, and *to becomes t times the weight.
template <class V>
inline void emit_state(double* to, V t, unsigned x, const V* weight, const V* pick, V& sum) {
    sum += t * pick[x];
    vstore(to, t * weight[x]);
}

// out = (stay * in + add) * weight[x]; returns the carrier sums of
// stay * in + add. out may be in (each state is read before it is written).
template <class V>
V lanes_transition_emit(double* out, const double* in, std::size_t n, double stay, V add,
                        const V* weight, const V* pick, const uint64_t* bits) {
    constexpr std::size_t L = lane_count<V>;
    const V vs = vsplat<V>(stay);
    V a0 = vsplat<V>(0.0), a1 = a0, a2 = a0, a3 = a0;
    walk_bits(
        bits, n,
        [&](std::size_t k, uint64_t m) {
            const V t0 = vs * vload<V>(in + k * L) + add, t1 = vs * vload<V>(in + (k + 1) * L) + add;
            const V t2 = vs * vload<V>(in + (k + 2) * L) + add, t3 = vs * vload<V>(in + (k + 3) * L) + add;
            emit_state(out + k * L, t0, m & 1u, weight, pick, a0);
            emit_state(out + (k + 1) * L, t1, (m >> 1) & 1u, weight, pick, a1);
            emit_state(out + (k + 2) * L, t2, (m >> 2) & 1u, weight, pick, a2);
            emit_state(out + (k + 3) * L, t3, (m >> 3) & 1u, weight, pick, a3);
        },
        [&](std::size_t k, unsigned x) { emit_state(out + k * L, vs * vload<V>(in + k * L) + add, x, weight, pick, a0); });
    return (a0 + a1) + (a2 + a3);
}

// v *= weight[x]; returns the carrier sums of v before.
template <class V>
V lanes_emit(double* __restrict v, std::size_t n, const V* weight, const V* pick, const uint64_t* bits) {
    constexpr std::size_t L = lane_count<V>;
    V a0 = vsplat<V>(0.0), a1 = a0, a2 = a0, a3 = a0;
    walk_bits(
        bits, n,
        [&](std::size_t k, uint64_t m) {
            emit_state(v + k * L, vload<V>(v + k * L), m & 1u, weight, pick, a0);
            emit_state(v + (k + 1) * L, vload<V>(v + (k + 1) * L), (m >> 1) & 1u, weight, pick, a1);
            emit_state(v + (k + 2) * L, vload<V>(v + (k + 2) * L), (m >> 2) & 1u, weight, pick, a2);
            emit_state(v + (k + 3) * L, vload<V>(v + (k + 3) * L), (m >> 3) & 1u, weight, pick, a3);
        },
        [&](std::size_t k, unsigned x) { emit_state(v + k * L, vload<V>(v + k * L), x, weight, pick, a0); });
    return (a0 + a1) + (a2 + a3);
}

// beta = stay * beta + add, post = row * beta; returns the sums of post.
// With `weight`, beta is then multiplied by the next block's emission and
// *carried set to its carrier sums before that.
template <class V>
V lanes_backward_posterior(double* __restrict beta, const double* __restrict row, double* __restrict post,
                           std::size_t n, double stay, V add, const V* weight, const V* pick, const uint64_t* bits,
                           V* carried) {
    constexpr std::size_t L = lane_count<V>;
    const V vs = vsplat<V>(stay);
    V a0 = vsplat<V>(0.0), a1 = a0, a2 = a0, a3 = a0, c0 = a0, c1 = a0, c2 = a0, c3 = a0;
    // State k: beta's new value, the posterior into post and its sum.
    auto state = [&](std::size_t k, V& sum) {
        const V b = vs * vload<V>(beta + k * L) + add;
        const V r = vload<V>(row + k * L) * b;
        vstore(post + k * L, r);
        sum += r;
        return b;
    };
    if (weight) {
        walk_bits(
            bits, n,
            [&](std::size_t k, uint64_t m) {
                const V b0 = state(k, a0), b1 = state(k + 1, a1), b2 = state(k + 2, a2), b3 = state(k + 3, a3);
                emit_state(beta + k * L, b0, m & 1u, weight, pick, c0);
                emit_state(beta + (k + 1) * L, b1, (m >> 1) & 1u, weight, pick, c1);
                emit_state(beta + (k + 2) * L, b2, (m >> 2) & 1u, weight, pick, c2);
                emit_state(beta + (k + 3) * L, b3, (m >> 3) & 1u, weight, pick, c3);
            },
            [&](std::size_t k, unsigned x) { emit_state(beta + k * L, state(k, a0), x, weight, pick, c0); });
        *carried = (c0 + c1) + (c2 + c3);
    } else {
        const std::size_t n4 = n & ~std::size_t(3);
        std::size_t k = 0;
        for (; k < n4; k += 4) {
            vstore(beta + k * L, state(k, a0));
            vstore(beta + (k + 1) * L, state(k + 1, a1));
            vstore(beta + (k + 2) * L, state(k + 2, a2));
            vstore(beta + (k + 3) * L, state(k + 3, a3));
        }
        for (; k < n; ++k) vstore(beta + k * L, state(k, a0));
    }
    return (a0 + a1) + (a2 + a3);
}

template <class V>
void lanes_scale(double* __restrict v, std::size_t n, V f) {
    constexpr std::size_t L = lane_count<V>;
    for (std::size_t k = 0; k < n; ++k) vstore(v + k * L, vload<V>(v + k * L) * f);
}

template <class V>
void lanes_copy(double* __restrict to, const double* __restrict from, std::size_t n) {
    constexpr std::size_t L = lane_count<V>;
    for (std::size_t k = 0; k < n; ++k) vstore(to + k * L, vload<V>(from + k * L));
}

// Sums of v * f over the listed states: the sums over the row v scaled by f,
// without scaling it.
template <class V>
V lanes_gather_sum(const double* __restrict v, V f, const uint16_t* p, const uint16_t* end) {
    constexpr std::size_t L = lane_count<V>;
    V s0 = vsplat<V>(0.0), s1 = s0, s2 = s0, s3 = s0;
    for (; end - p >= 4; p += 4) {
        s0 += vload<V>(v + p[0] * L) * f;
        s1 += vload<V>(v + p[1] * L) * f;
        s2 += vload<V>(v + p[2] * L) * f;
        s3 += vload<V>(v + p[3] * L) * f;
    }
    for (; p != end; ++p) s0 += vload<V>(v + *p * L) * f;
    return (s0 + s1) + (s2 + s3);
}

// Sums of w1 * (v1 * f1) + w2 * (v2 * f2) over the listed states.
template <class V>
V lanes_gather_sum2(const double* __restrict v1, V f1, const double* __restrict v2, V f2, double w1, double w2,
                    const uint16_t* p, const uint16_t* end) {
    constexpr std::size_t L = lane_count<V>;
    const V a = vsplat<V>(w1), b = vsplat<V>(w2);
    V s0 = vsplat<V>(0.0), s1 = s0, s2 = s0, s3 = s0;
    for (; end - p >= 4; p += 4) {
        s0 += a * (vload<V>(v1 + p[0] * L) * f1) + b * (vload<V>(v2 + p[0] * L) * f2);
        s1 += a * (vload<V>(v1 + p[1] * L) * f1) + b * (vload<V>(v2 + p[1] * L) * f2);
        s2 += a * (vload<V>(v1 + p[2] * L) * f1) + b * (vload<V>(v2 + p[2] * L) * f2);
        s3 += a * (vload<V>(v1 + p[3] * L) * f1) + b * (vload<V>(v2 + p[3] * L) * f2);
    }
    for (; p != end; ++p) s0 += a * (vload<V>(v1 + *p * L) * f1) + b * (vload<V>(v2 + *p * L) * f2);
    return (s0 + s1) + (s2 + s3);
}

// The emission ratio of block b.
inline double block_ratio(const lanes::job& j, std::size_t b) { return j.block_ratios ? j.block_ratios[b] : j.ratio; }

// A block's emissions per lane, from the lane's study pattern pattern(l):
// weight[x] is rb in the lanes whose pattern is x and 1 elsewhere, pick[x]
// 1 there and 0 elsewhere.
template <class V, class Pattern>
inline void lane_emissions(Pattern pattern, double rb, V* weight, V* pick) {
    for (std::size_t l = 0; l < lane_count<V>; ++l) {
        const unsigned p = pattern(l);
        for (unsigned x = 0; x < 2; ++x) {
            weight[x][l] = p == x ? rb : 1.0;
            pick[x][l] = p == x ? 1.0 : 0.0;
        }
    }
}

// Row 0 of the forward pass, block 0's emissions given: each state's weight
// over its lane's total, so that every lane sums to 1.
template <class V>
inline void first_forward_row(const lanes::job& j, const V* weight, const V* pick, double r0, double* row) {
    const uint64_t* bits = j.carrier_bits;
    const double dN = static_cast<double>(j.N);
    V inv;
    for (std::size_t l = 0; l < lane_count<V>; ++l) {
        double m = 0;
        for (std::size_t k = 0; k < j.N; ++k) m += pick[bit_of(bits, k)][l];
        inv[l] = 1.0 / ((dN - m) + m * r0);
    }
    for (std::size_t k = 0; k < j.N; ++k) vstore(row + k * lane_count<V>, weight[bit_of(bits, k)] * inv);
}

// The forward sums of a block per lane, from the sums s of the block before
// and the carrier sums C: jump s N + stay s + (rb - 1) C. A sum outside
// [1 / sum_tol, sum_tol] is rescaled: it becomes 1 and its lane's factor in f
// 1 / sum (f is 1 elsewhere). Returns whether any lane was rescaled.
template <class V>
inline bool next_forward_sums(const lanes::job& j, double* s, double jump, double stay, double rb, V C, V& f) {
    const double dN = static_cast<double>(j.N);
    f = vsplat<V>(1.0);
    bool rescale = false;
    for (std::size_t l = 0; l < lane_count<V>; ++l) {
        s[l] = jump * s[l] * dN + stay * s[l] + (rb - 1.0) * C[l];
        if (s[l] > j.sum_tol || s[l] < 1.0 / j.sum_tol) {
            f[l] = 1.0 / s[l];
            s[l] = 1.0;
            rescale = true;
        }
    }
    return rescale;
}

// The backward test before the step back from block b: a backward sum t
// outside [1 / sum_tol, sum_tol], or whose product with the forward sum of
// block b - 1 could leave the range of doubles, becomes 1 and its lane's
// factor in f 1 / t. Returns whether any lane was rescaled.
template <class V>
inline bool rescale_backward_sums(const lanes::job& j, std::size_t b, double* t, V& f) {
    constexpr std::size_t L = lane_count<V>;
    f = vsplat<V>(1.0);
    bool rescale = false;
    for (std::size_t l = 0; l < L; ++l) {
        if (t[l] > j.sum_tol || t[l] < 1.0 / j.sum_tol || t[l] * j.sums[(b - 1) * L + l] > 1e300) {
            f[l] = 1.0 / t[l];
            t[l] = 1.0;
            rescale = true;
        }
    }
    return rescale;
}

// The dosages of a site of dosage row `row` whose allele-1 probability in
// each lane is p, under the mutation rate of the job.
template <class V>
inline void store_lane_dosages(lanes::job& j, std::size_t row, V p) {
    const double e = j.mutation;
    const V q = e * (1.0 - p) + (1.0 - e) * p;
    const V d = q / (p * e + (1.0 - p) * (1.0 - e) + q);
    uint16_t* out = j.dosages + row * j.dosage_stride;
    for (std::size_t l = 0; l < lane_count<V>; ++l) {
        double v = __builtin_floor(j.dosage_scale * d[l]);
        if (!(v >= 0.0)) v = 0.0;
        if (v > j.dosage_scale) v = j.dosage_scale;
        out[j.columns[l]] = static_cast<uint16_t>(v);
    }
}

// The block kernels above as lane_pass calls them; an instruction set with
// better means supplies its own with the same results (lanes_masked.hpp).
template <class V>
struct vector_kernels {
    static V transition_emit(double* out, const double* in, std::size_t n, double stay, V add, const V* weight,
                             const V* pick, const uint64_t* bits) {
        return lanes_transition_emit<V>(out, in, n, stay, add, weight, pick, bits);
    }
    static V emit(double* v, std::size_t n, const V* weight, const V* pick, const uint64_t* bits) {
        return lanes_emit<V>(v, n, weight, pick, bits);
    }
    static V backward_posterior(double* beta, const double* row, double* post, std::size_t n, double stay, V add,
                                const V* weight, const V* pick, const uint64_t* bits, V* carried) {
        return lanes_backward_posterior<V>(beta, row, post, n, stay, add, weight, pick, bits, carried);
    }
};

// The pass itself: the one-haplotype forward pass, backward pass and
// stretch prediction (forward_backward.cpp) with a lane per haplotype.
template <class V, class Kernels = vector_kernels<V>>
class lane_pass {
    static constexpr std::size_t L = lane_count<V>;

public:
    explicit lane_pass(lanes::job& j) : j_(j), NL_(j.N * L), dN_(static_cast<double>(j.N)) {}

    void run() {
        forward();
        backward();
    }

private:
    lanes::job& j_;
    const std::size_t NL_;
    const double dN_;
    V weight_[2], pick_[2];  // emissions of the block last set up
    V post_scale_[2];

    double ratio(std::size_t b) const { return block_ratio(j_, b); }

    // A lane's study allele at block b carries the reference haplotypes whose
    // bit equals it; a study pattern other than 0 or 1 matches none.
    void set_emissions(std::size_t b, double rb) {
        lane_emissions<V>([&](std::size_t l) { return unsigned(j_.patterns[b * j_.S + std::size_t(j_.haps[l])]); }, rb,
                          weight_, pick_);
    }

    const uint64_t* bits(std::size_t b) const { return j_.carrier_bits + b * j_.bit_words; }

    // Row b from row b - 1 with running sums s (per lane); rescaled as the
    // one-haplotype forward_step does.
    void step(std::size_t b, const double* prev, double* row, double* s) {
        const double jump = j_.rec_rates[b - 1].first, stay = j_.rec_rates[b - 1].second;
        const double rb = ratio(b);
        set_emissions(b, rb);
        V add;
        for (std::size_t l = 0; l < L; ++l) add[l] = jump * s[l];
        const V C = Kernels::transition_emit(row, prev, j_.N, stay, add, weight_, pick_, bits(b));
        V f;
        if (next_forward_sums<V>(j_, s, jump, stay, rb, C, f)) lanes_scale<V>(row, j_.N, f);
    }

    void forward() {
        const std::size_t N = j_.N, B = j_.B, K = j_.K, last = (B - 1) / K;
        // Row 0: 1 or r per state, over the lane's total.
        const double r0 = ratio(0);
        set_emissions(0, r0);
        // Rows before the last stretch are needed only as checkpoints: every
        // K-th goes straight to its checkpoint, the others are formed in
        // place in one scratch row that stays in cache.
        auto slot = [&](std::size_t b) {
            if (b >= last * K) return j_.rows + (b - last * K) * NL_;
            return b % K == 0 ? j_.checkpoints + (b / K) * NL_ : j_.scratch;
        };
        double* row = slot(0);
        first_forward_row<V>(j_, weight_, pick_, r0, row);
        double s[L];
        for (std::size_t l = 0; l < L; ++l) s[l] = j_.sums[l] = 1.0;
        for (std::size_t b = 1; b < B; ++b) {
            const double* prev = row;
            row = slot(b);
            step(b, prev, row, s);
            for (std::size_t l = 0; l < L; ++l) j_.sums[b * L + l] = s[l];
        }
        if (B >= 2) {
            V f;
            for (std::size_t l = 0; l < L; ++l) {
                f[l] = 1.0 / s[l];
                j_.sums[(B - 1) * L + l] = 1.0;
            }
            lanes_scale<V>(row, N, f);
        }
    }

    // Posteriors go to two rows of `scratch` (free after the forward pass),
    // block b's in row b mod 2, unscaled; post_scale_[b mod 2] is the factor
    // that makes them sum to 1 per lane, applied as the prediction reads
    // them. A site reads its block's posterior and the next block's, formed
    // the step before, so the stretch rows are only read here.
    void backward() {
        const std::size_t N = j_.N, B = j_.B, K = j_.K, last = (B - 1) / K;
        for (std::size_t k = 0; k < NL_; ++k) j_.beta[k] = 1.0;
        double t[L];
        for (std::size_t l = 0; l < L; ++l) t[l] = dN_;
        // The carrier sums of the emission the last step applied ahead.
        V carried;
        bool have_carried = false;
        for (std::size_t jj = last + 1; jj-- > 0;) {
            const std::size_t c = jj * K, end = (c + K < B ? c + K : B) - 1;
            // The forward row of block b of this stretch: the first is read
            // from its checkpoint (the last stretch's stayed in `rows`).
            const double* first = jj != last ? j_.checkpoints + jj * NL_ : j_.rows;
            auto forward_row = [&](std::size_t b) { return b == c ? first : j_.rows + (b - c) * NL_; };
            if (jj != last) {
                for (std::size_t b = c + 1; b <= end; ++b) {
                    double s[L];
                    for (std::size_t l = 0; l < L; ++l) s[l] = j_.sums[(b - 1) * L + l];
                    step(b, forward_row(b - 1), j_.rows + (b - c) * NL_, s);
                }
            } else if (j_.predict) {
                // The last block's posterior is its forward row.
                lanes_copy<V>(post(B - 1), forward_row(B - 1), N);
                post_scale_[(B - 1) % 2] = vsplat<V>(1.0);
                predict_block(B - 1);
            }
            for (std::size_t b = (end + 1 < B - 1 ? end + 1 : B - 1); b > c; --b) {
                step_back(b, t, forward_row(b - 1), &carried, &have_carried);
                predict_block(b - 1);
            }
        }
    }

    double* post(std::size_t b) { return j_.scratch + (b % 2) * NL_; }

    // The one-haplotype backward_step over block b >= 1, from `row`, forward
    // row b - 1, to that block's posterior.
    void step_back(std::size_t b, double* t, const double* row, V* carried, bool* have_carried) {
        const std::size_t N = j_.N;
        const double rb = ratio(b);
        if (*have_carried) {
            for (std::size_t l = 0; l < L; ++l) t[l] = t[l] + (rb - 1.0) * (*carried)[l];
        } else {
            set_emissions(b, rb);
            const V C = Kernels::emit(j_.beta, N, weight_, pick_, bits(b));
            for (std::size_t l = 0; l < L; ++l) t[l] = t[l] + (rb - 1.0) * C[l];
        }
        *have_carried = false;
        V f;
        if (rescale_backward_sums<V>(j_, b, t, f)) lanes_scale<V>(j_.beta, N, f);
        const double jump = j_.rec_rates[b - 1].first, stay = j_.rec_rates[b - 1].second;
        V add;
        for (std::size_t l = 0; l < L; ++l) add[l] = jump * t[l];
        V Z;
        if (b >= 2) {
            set_emissions(b - 1, ratio(b - 1));
            Z = Kernels::backward_posterior(j_.beta, row, post(b - 1), N, stay, add, weight_, pick_, bits(b - 1),
                                            carried);
            *have_carried = true;
        } else {
            Z = Kernels::backward_posterior(j_.beta, row, post(b - 1), N, stay, add, nullptr, nullptr, nullptr,
                                            carried);
        }
        for (std::size_t l = 0; l < L; ++l) {
            t[l] = dN_ * jump * t[l] + stay * t[l];
            post_scale_[(b - 1) % 2][l] = 1.0 / Z[l];
        }
    }

    // The sites of block b; every site's second block is b or b + 1.
    void predict_block(std::size_t b) {
        if (!j_.predict) return;
        const double t0 = lanes::clock_seconds();
        for (std::size_t k = j_.site_first[b]; k < j_.site_first[b + 1]; ++k) {
            const lanes::site& site = j_.sites[k];
            const std::size_t b1 = site.block1, b2 = site.block2;
            V p = site.weight1 == 1.0f
                      ? lanes_gather_sum<V>(post(b1), post_scale_[b1 % 2], site.first, site.last)
                      : lanes_gather_sum2<V>(post(b1), post_scale_[b1 % 2], post(b2), post_scale_[b2 % 2],
                                             site.weight1, site.weight2, site.first, site.last);
            if (site.complement)
                p = vsplat<V>(site.weight1 == 1.0f
                                  ? 1.0
                                  : static_cast<double>(site.weight1) + static_cast<double>(site.weight2)) -
                    p;
            store_lane_dosages<V>(j_, site.row, p);
        }
        j_.predict_seconds += lanes::clock_seconds() - t0;
    }
};

}  // namespace
