// The inner loops of the forward-backward passes and the prediction: sweeps
// over contiguous rows of doubles and gathers over carrier lists. Sums use
// four partial sums so that the additions do not wait on one another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "two_doubles.hpp"

namespace kernels {

// Four states at a time are two pairs of lanes (two_doubles.hpp), lanes
// k mod 4 feeding the four partial sums.

// out[k] = stay * in[k] + add for every k.
inline void transition(double* __restrict out, const double* __restrict in, std::size_t n, double stay, double add) {
    const v2d vs = splat2(stay), va = splat2(add);
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) store2(out + k, vs * load2(in + k) + va);
    for (; k < n; ++k) out[k] = stay * in[k] + add;
}

// v[k] = stay * v[k] + add, in place.
inline void transition_in_place(double* __restrict v, std::size_t n, double stay, double add) {
    for (std::size_t k = 0; k < n; ++k) v[k] = stay * v[k] + add;
}

inline void scale(double* __restrict v, std::size_t n, double f) {
    const v2d vf = splat2(f);
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) store2(v + k, load2(v + k) * vf);
    for (; k < n; ++k) v[k] *= f;
}

// Emission weights of four states at a time from a nibble of carrier bits
// (bit j set: state j of the four is a carrier): weight[v] holds r or 1 per
// state, pick[v] 1 or 0.
struct emission_nibbles {
    double weight[16][4], pick[16][4];
    explicit emission_nibbles(double r) {
        for (int v = 0; v < 16; ++v)
            for (int j = 0; j < 4; ++j) {
                const bool carrier = (v >> j) & 1;
                weight[v][j] = carrier ? r : 1.0;
                pick[v][j] = carrier ? 1.0 : 0.0;
            }
    }
};

// The carrier bits of states k .. k+63 are bit (k mod 64) of bits[k / 64],
// each word taken XOR `flip`.
//
// out[k] = stay * in[k] + add, then multiplied by r at the carriers; returns
// the sum over the carriers of the values before that multiplication.
inline double transition_emit(double* __restrict out, const double* __restrict in, std::size_t n, double stay,
                              double add, const emission_nibbles& w, const uint64_t* bits, uint64_t flip) {
    const v2d vs = splat2(stay), va = splat2(add);
    v2d lo = splat2(0.0), hi = splat2(0.0);
    for (std::size_t k = 0, word = 0; k < n; ++word) {
        uint64_t m = bits[word] ^ flip;
        const std::size_t end = k + 64 < n ? k + 64 : n;
        for (; k + 4 <= end; k += 4, m >>= 4) {
            const unsigned v = static_cast<unsigned>(m & 15u);
            const v2d t0 = vs * load2(in + k) + va, t1 = vs * load2(in + k + 2) + va;
            lo += t0 * load2(w.pick[v]);
            hi += t1 * load2(w.pick[v] + 2);
            store2(out + k, t0 * load2(w.weight[v]));
            store2(out + k + 2, t1 * load2(w.weight[v] + 2));
        }
        for (; k < end; ++k, m >>= 1) {
            const unsigned v = static_cast<unsigned>(m & 1u);
            const double t = stay * in[k] + add;
            lo[0] += t * w.pick[v][0];
            out[k] = t * w.weight[v][0];
        }
    }
    return (lo[0] + lo[1]) + (hi[0] + hi[1]);
}

// v[k] multiplied by r at the carriers; returns the sum over the carriers of
// the values before the multiplication.
inline double emit(double* __restrict v, std::size_t n, const emission_nibbles& w, const uint64_t* bits,
                   uint64_t flip) {
    v2d lo = splat2(0.0), hi = splat2(0.0);
    for (std::size_t k = 0, word = 0; k < n; ++word) {
        uint64_t m = bits[word] ^ flip;
        const std::size_t end = k + 64 < n ? k + 64 : n;
        for (; k + 4 <= end; k += 4, m >>= 4) {
            const unsigned c = static_cast<unsigned>(m & 15u);
            const v2d t0 = load2(v + k), t1 = load2(v + k + 2);
            lo += t0 * load2(w.pick[c]);
            hi += t1 * load2(w.pick[c] + 2);
            store2(v + k, t0 * load2(w.weight[c]));
            store2(v + k + 2, t1 * load2(w.weight[c] + 2));
        }
        for (; k < end; ++k, m >>= 1) {
            const unsigned c = static_cast<unsigned>(m & 1u);
            lo[0] += v[k] * w.pick[c][0];
            v[k] *= w.weight[c][0];
        }
    }
    return (lo[0] + lo[1]) + (hi[0] + hi[1]);
}

// Sum of v over the listed (distinct) indices, each of which is then
// multiplied by f.
inline double gather_sum_scale(double* __restrict v, const uint16_t* p, const uint16_t* end, double f) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (; end - p >= 4; p += 4) {
        const double a = v[p[0]], b = v[p[1]], c = v[p[2]], d = v[p[3]];
        s0 += a;
        s1 += b;
        s2 += c;
        s3 += d;
        v[p[0]] = a * f;
        v[p[1]] = b * f;
        v[p[2]] = c * f;
        v[p[3]] = d * f;
    }
    for (; p != end; ++p) {
        s0 += v[*p];
        v[*p] *= f;
    }
    return (s0 + s1) + (s2 + s3);
}

// Sum of v over the listed indices.
inline double gather_sum(const double* __restrict v, const uint16_t* p, const uint16_t* end) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (; end - p >= 4; p += 4) {
        s0 += v[p[0]];
        s1 += v[p[1]];
        s2 += v[p[2]];
        s3 += v[p[3]];
    }
    for (; p != end; ++p) s0 += v[*p];
    return (s0 + s1) + (s2 + s3);
}

// Sum of w1 * v1 + w2 * v2 over the listed indices.
inline double gather_sum2(const double* __restrict v1, const double* __restrict v2, double w1, double w2,
                          const uint16_t* p, const uint16_t* end) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (; end - p >= 4; p += 4) {
        s0 += w1 * v1[p[0]] + w2 * v2[p[0]];
        s1 += w1 * v1[p[1]] + w2 * v2[p[1]];
        s2 += w1 * v1[p[2]] + w2 * v2[p[2]];
        s3 += w1 * v1[p[3]] + w2 * v2[p[3]];
    }
    for (; p != end; ++p) s0 += w1 * v1[*p] + w2 * v2[*p];
    return (s0 + s1) + (s2 + s3);
}

// Backward step and posterior in one sweep: beta[k] = stay * beta[k] + add,
// row[k] *= beta[k]; returns the sum of the new row.
inline double backward_posterior(double* __restrict beta, double* __restrict row, std::size_t n, double stay,
                                 double add) {
    const v2d vs = splat2(stay), va = splat2(add);
    v2d lo = splat2(0.0), hi = splat2(0.0);
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const v2d b0 = vs * load2(beta + k) + va, b1 = vs * load2(beta + k + 2) + va;
        store2(beta + k, b0);
        store2(beta + k + 2, b1);
        const v2d r0 = load2(row + k) * b0, r1 = load2(row + k + 2) * b1;
        store2(row + k, r0);
        store2(row + k + 2, r1);
        lo += r0;
        hi += r1;
    }
    double s0 = lo[0];
    for (; k < n; ++k) {
        beta[k] = stay * beta[k] + add;
        row[k] *= beta[k];
        s0 += row[k];
    }
    return (s0 + lo[1]) + (hi[0] + hi[1]);
}

// backward_posterior, then the next block's emission applied to the new
// beta in the same sweep: beta[k] multiplied by r at that block's carriers,
// *carried set to the sum over them of beta before the multiplication (the
// sum emit would return).
inline double backward_posterior_emit(double* __restrict beta, double* __restrict row, std::size_t n, double stay,
                                      double add, const emission_nibbles& w, const uint64_t* bits, uint64_t flip,
                                      double* carried) {
    const v2d vs = splat2(stay), va = splat2(add);
    v2d lo = splat2(0.0), hi = splat2(0.0), clo = splat2(0.0), chi = splat2(0.0);
    for (std::size_t k = 0, word = 0; k < n; ++word) {
        uint64_t m = bits[word] ^ flip;
        const std::size_t end = k + 64 < n ? k + 64 : n;
        for (; k + 4 <= end; k += 4, m >>= 4) {
            const unsigned c = static_cast<unsigned>(m & 15u);
            const v2d b0 = vs * load2(beta + k) + va, b1 = vs * load2(beta + k + 2) + va;
            const v2d r0 = load2(row + k) * b0, r1 = load2(row + k + 2) * b1;
            store2(row + k, r0);
            store2(row + k + 2, r1);
            lo += r0;
            hi += r1;
            clo += b0 * load2(w.pick[c]);
            chi += b1 * load2(w.pick[c] + 2);
            store2(beta + k, b0 * load2(w.weight[c]));
            store2(beta + k + 2, b1 * load2(w.weight[c] + 2));
        }
        for (; k < end; ++k, m >>= 1) {
            const unsigned c = static_cast<unsigned>(m & 1u);
            const double b = stay * beta[k] + add;
            row[k] *= b;
            lo[0] += row[k];
            clo[0] += b * w.pick[c][0];
            beta[k] = b * w.weight[c][0];
        }
    }
    *carried = (clo[0] + clo[1]) + (chi[0] + chi[1]);
    return (lo[0] + lo[1]) + (hi[0] + hi[1]);
}

// out[k] = (b[k] * be + bj) * (f[k] * fe + fj); returns the sum of out.
inline double interpolate_product(double* __restrict out, const double* __restrict b, const double* __restrict f,
                                  std::size_t n, double be, double bj, double fe, double fj) {
    double s0 = 0, s1 = 0;
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        out[k] = (b[k] * be + bj) * (f[k] * fe + fj);
        out[k + 1] = (b[k + 1] * be + bj) * (f[k + 1] * fe + fj);
        s0 += out[k];
        s1 += out[k + 1];
    }
    for (; k < n; ++k) {
        out[k] = (b[k] * be + bj) * (f[k] * fe + fj);
        s0 += out[k];
    }
    return s0 + s1;
}

// Sums over all n states of b[k] * bs, f[k] * fs and their product: the
// pieces from which the sum of (b[k] * be + bj) * (f[k] * fe + fj) follows
// for any coefficients.
inline void product_sums(const double* __restrict b, const double* __restrict f, std::size_t n, double bs,
                         double fs, double* sum_b, double* sum_f, double* sum_bf) {
    double b0 = 0, b1 = 0, f0 = 0, f1 = 0, p0 = 0, p1 = 0;
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const double x0 = b[k] * bs, x1 = b[k + 1] * bs, y0 = f[k] * fs, y1 = f[k + 1] * fs;
        b0 += x0;
        b1 += x1;
        f0 += y0;
        f1 += y1;
        p0 += x0 * y0;
        p1 += x1 * y1;
    }
    for (; k < n; ++k) {
        const double x = b[k] * bs, y = f[k] * fs;
        b0 += x;
        f0 += y;
        p0 += x * y;
    }
    *sum_b = b0 + b1;
    *sum_f = f0 + f1;
    *sum_bf = p0 + p1;
}

// Sum of (b[c] * be + bj) * (f[c] * fe + fj) over the listed indices.
inline double gather_product(const double* __restrict b, const double* __restrict f, double be, double bj, double fe,
                             double fj, const uint16_t* p, const uint16_t* end) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (; end - p >= 4; p += 4) {
        s0 += (b[p[0]] * be + bj) * (f[p[0]] * fe + fj);
        s1 += (b[p[1]] * be + bj) * (f[p[1]] * fe + fj);
        s2 += (b[p[2]] * be + bj) * (f[p[2]] * fe + fj);
        s3 += (b[p[3]] * be + bj) * (f[p[3]] * fe + fj);
    }
    for (; p != end; ++p) s0 += (b[*p] * be + bj) * (f[*p] * fe + fj);
    return (s0 + s1) + (s2 + s3);
}

}  // namespace kernels
