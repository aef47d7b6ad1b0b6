// The inner loops of the forward-backward passes and the prediction: sweeps
// over contiguous rows of doubles and gathers over carrier lists. Sums use
// four partial sums so that the additions do not wait on one another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernels {

// out[k] = stay * in[k] + add for every k.
inline void transition(double* __restrict out, const double* __restrict in, std::size_t n, double stay, double add) {
    for (std::size_t k = 0; k < n; ++k) out[k] = stay * in[k] + add;
}

// v[k] = stay * v[k] + add, in place.
inline void transition_in_place(double* __restrict v, std::size_t n, double stay, double add) {
    for (std::size_t k = 0; k < n; ++k) v[k] = stay * v[k] + add;
}

inline void scale(double* __restrict v, std::size_t n, double f) {
    for (std::size_t k = 0; k < n; ++k) v[k] *= f;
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
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const double b0 = stay * beta[k] + add, b1 = stay * beta[k + 1] + add;
        const double b2 = stay * beta[k + 2] + add, b3 = stay * beta[k + 3] + add;
        beta[k] = b0;
        beta[k + 1] = b1;
        beta[k + 2] = b2;
        beta[k + 3] = b3;
        const double r0 = row[k] * b0, r1 = row[k + 1] * b1, r2 = row[k + 2] * b2, r3 = row[k + 3] * b3;
        row[k] = r0;
        row[k + 1] = r1;
        row[k + 2] = r2;
        row[k + 3] = r3;
        s0 += r0;
        s1 += r1;
        s2 += r2;
        s3 += r3;
    }
    for (; k < n; ++k) {
        beta[k] = stay * beta[k] + add;
        row[k] *= beta[k];
        s0 += row[k];
    }
    return (s0 + s1) + (s2 + s3);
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
