// The pass of lane_pass.hpp over segments of blocks (segments.hpp): the same
// model and the same dosages up to rounding, with the work per block
// proportional to the segment's classes instead of the reference haplotypes.
//
// Within segment [c, e], haplotype k of class u has forward value
//   f_k(b) = A_u(b) f_k(c) + B_u(b)
// (A_u(c) = 1, B_u(c) = 0), because every step multiplies by the same stay
// term, adds the same switch term and applies the same emission to the whole
// class. Likewise its backward value before block b's emission is
//   beta_k(b) = G_u(b) beta_k(e) + H_u(b).
// Its posterior at b is f_k(b) beta_k(b); summed over the class,
//   A G sum f(c) beta(e) + A H sum f(c) + B G sum beta(e) + B H n_u,
// with the four sums taken once per segment. A reference-only site's allele
// is the same within a class, so its dosage reads the class sums. Only the
// edges of a segment touch every haplotype: the forward row at its first
// block (kept as the segment's checkpoint) and the backward vector at its
// last.
#pragma once

#include "lane_pass.hpp"
#include "segments.hpp"

#include <vector>

namespace {

template <class V, class Kernels = vector_kernels<V>>
class segment_pass {
    static constexpr std::size_t L = lane_count<V>;

public:
    explicit segment_pass(lanes::job& j)
        : j_(j), t_(*j.segments), NL_(j.N * L), dN_(static_cast<double>(j.N)),
          U_(t_.most_classes * L), coef_(2 * t_.most_blocks * U_), F_(t_.class_first.back() * L), X_(U_),
          Bt_(U_), G_(U_), H_(U_), M_(U_), pending_(t_.first_at.size() * L) {}

    // False when a class sum left the range of doubles (the pass's dosages
    // are then incomplete, and the caller steps the haplotypes instead).
    bool run() {
        forward();
        return backward();
    }

private:
    lanes::job& j_;
    const lanes::segment_table& t_;
    const std::size_t NL_;
    const double dN_;
    const std::size_t U_;
    // A(b) and B(b) of the current segment, block after block; the class sums
    // of every segment's first forward row; the backward class sums.
    std::vector<double> coef_, F_, X_, Bt_, G_, H_, M_, pending_;
    V weight_[2], pick_[2];

    double ratio(std::size_t b) const { return j_.block_ratios ? j_.block_ratios[b] : j_.ratio; }

    void set_emissions(std::size_t b, double rb) {
        for (std::size_t l = 0; l < L; ++l) {
            const unsigned p = j_.patterns[b * j_.S + static_cast<std::size_t>(j_.haps[l])];
            for (unsigned x = 0; x < 2; ++x) {
                weight_[x][l] = p == x ? rb : 1.0;
                pick_[x][l] = p == x ? 1.0 : 0.0;
            }
        }
    }

    const uint64_t* bits(std::size_t b) const { return j_.carrier_bits + b * j_.bit_words; }
    std::size_t first(std::size_t g) const { return t_.first_block[g]; }
    std::size_t last(std::size_t g) const { return t_.first_block[g + 1] - 1; }
    std::size_t classes(std::size_t g) const { return t_.class_first[g + 1] - t_.class_first[g]; }
    const uint16_t* class_of(std::size_t g) const { return t_.class_of.data() + g * j_.N; }
    const double* class_size(std::size_t g) const { return t_.class_size.data() + t_.class_first[g]; }
    double* start_row(std::size_t g) { return j_.segment_rows + g * NL_; }
    double* A(std::size_t i) { return coef_.data() + 2 * i * U_; }
    double* B(std::size_t i) { return coef_.data() + (2 * i + 1) * U_; }

    // f(b) from the whole row f(b - 1), as lane_pass::step.
    void row_step(std::size_t b, const double* prev, double* row, double* s) {
        const double jump = j_.rec_rates[b - 1].first, stay = j_.rec_rates[b - 1].second;
        const double rb = ratio(b);
        set_emissions(b, rb);
        V add;
        for (std::size_t l = 0; l < L; ++l) add[l] = jump * s[l];
        const V C = Kernels::transition_emit(row, prev, j_.N, stay, add, weight_, pick_, bits(b));
        V f = vsplat<V>(1.0);
        bool rescale = false;
        for (std::size_t l = 0; l < L; ++l) {
            s[l] = jump * s[l] * dN_ + stay * s[l] + (rb - 1.0) * C[l];
            if (s[l] > j_.sum_tol || s[l] < 1.0 / j_.sum_tol) {
                f[l] = 1.0 / s[l];
                s[l] = 1.0;
                rescale = true;
            }
        }
        if (rescale) lanes_scale<V>(row, j_.N, f);
    }

    // A and B of blocks c .. e of segment g (slot b - c), from the sums of
    // the forward pass before each block; with `record`, the forward pass
    // itself, which writes those sums. The last block of the panel ends
    // scaled to sum 1, as the haplotype pass leaves it.
    void coefficients(std::size_t g, bool record) {
        const std::size_t c = first(g), e = last(g), U = classes(g);
        const double* n = class_size(g);
        const double* F = F_.data() + t_.class_first[g] * L;
        V sc;
        for (std::size_t l = 0; l < L; ++l) sc[l] = j_.sums[c * L + l];
        for (std::size_t u = 0; u < U; ++u) {
            vstore(A(0) + u * L, sc);
            vstore(B(0) + u * L, vsplat<V>(0.0));
        }
        double s[L];
        for (std::size_t b = c + 1; b <= e; ++b) {
            for (std::size_t l = 0; l < L; ++l) s[l] = j_.sums[(b - 1) * L + l];
            const double jump = j_.rec_rates[b - 1].first, stay = j_.rec_rates[b - 1].second;
            const double rb = ratio(b);
            set_emissions(b, rb);
            V add;
            for (std::size_t l = 0; l < L; ++l) add[l] = jump * s[l];
            const V vs = vsplat<V>(stay);
            const uint8_t* cb = t_.block_bits.data() + t_.block_first[b];
            const double *a0 = A(b - 1 - c), *b0 = B(b - 1 - c);
            double *a1 = A(b - c), *b1 = B(b - c);
            V C = vsplat<V>(0.0);
            for (std::size_t u = 0; u < U; ++u) {
                const V ta = vs * vload<V>(a0 + u * L), tb = vs * vload<V>(b0 + u * L) + add;
                const unsigned x = cb[u];
                C += pick_[x] * (ta * vload<V>(F + u * L) + tb * n[u]);
                vstore(a1 + u * L, ta * weight_[x]);
                vstore(b1 + u * L, tb * weight_[x]);
            }
            V f = vsplat<V>(1.0);
            bool rescale = false;
            for (std::size_t l = 0; l < L; ++l) {
                s[l] = jump * s[l] * dN_ + stay * s[l] + (rb - 1.0) * C[l];
                if (s[l] > j_.sum_tol || s[l] < 1.0 / j_.sum_tol) {
                    f[l] = 1.0 / s[l];
                    s[l] = 1.0;
                    rescale = true;
                }
            }
            if (rescale) scale_classes(a1, b1, U, f);
            if (record)
                for (std::size_t l = 0; l < L; ++l) j_.sums[b * L + l] = s[l];
        }
        if (e == j_.B - 1 && e > c) {
            V f;
            for (std::size_t l = 0; l < L; ++l) f[l] = 1.0 / s[l];
            scale_classes(A(e - c), B(e - c), U, f);
            if (record)
                for (std::size_t l = 0; l < L; ++l) j_.sums[e * L + l] = 1.0;
        }
    }

    static void scale_classes(double* a, double* b, std::size_t U, V f) {
        for (std::size_t u = 0; u < U; ++u) {
            vstore(a + u * L, vload<V>(a + u * L) * f);
            vstore(b + u * L, vload<V>(b + u * L) * f);
        }
    }

    void forward() {
        const std::size_t N = j_.N, S = t_.segments();
        const double r0 = ratio(0);
        set_emissions(0, r0);
        V inv;
        for (std::size_t l = 0; l < L; ++l) {
            double m = 0;
            for (std::size_t k = 0; k < N; ++k) m += pick_[bit_of(bits(0), k)][l];
            inv[l] = 1.0 / ((dN_ - m) + m * r0);
        }
        double* row = start_row(0);
        for (std::size_t k = 0; k < N; ++k) vstore(row + k * L, weight_[bit_of(bits(0), k)] * inv);
        double s[L];
        for (std::size_t l = 0; l < L; ++l) s[l] = j_.sums[l] = 1.0;
        // The last row of the previous segment, whole.
        double* whole = j_.scratch;
        for (std::size_t g = 0; g < S; ++g) {
            const std::size_t c = first(g), e = last(g);
            double* start = start_row(g);
            if (g > 0) {
                row_step(c, whole, start, s);
                for (std::size_t l = 0; l < L; ++l) j_.sums[c * L + l] = s[l];
                if (c == e && e == j_.B - 1) {
                    // The panel's last block on its own: its row ends
                    // scaled to sum 1 (coefficients() scales a longer
                    // last segment).
                    V f;
                    for (std::size_t l = 0; l < L; ++l) {
                        f[l] = 1.0 / s[l];
                        j_.sums[c * L + l] = 1.0;
                    }
                    lanes_scale<V>(start, N, f);
                }
            }
            // The row kept over the segment is f(c) / sum f(c), so that
            // A(c) = sum f(c) and no product of the kept values with the
            // other edge's leaves the range of doubles.
            V inv_sum;
            for (std::size_t l = 0; l < L; ++l) inv_sum[l] = 1.0 / j_.sums[c * L + l];
            lanes_scale<V>(start, N, inv_sum);
            const uint16_t* cls = class_of(g);
            double* F = F_.data() + t_.class_first[g] * L;
            for (std::size_t u = 0; u < classes(g) * L; ++u) F[u] = 0.0;
            for (std::size_t k = 0; k < N; ++k)
                vstore(F + cls[k] * L, vload<V>(F + cls[k] * L) + vload<V>(start + k * L));
            coefficients(g, true);
            for (std::size_t l = 0; l < L; ++l) s[l] = j_.sums[e * L + l];
            if (g + 1 < S) {
                const double *a = A(e - c), *b = B(e - c);
                for (std::size_t k = 0; k < N; ++k)
                    vstore(whole + k * L, vload<V>(a + cls[k] * L) * vload<V>(start + k * L) + vload<V>(b + cls[k] * L));
            }
        }
    }

    bool backward() {
        const std::size_t N = j_.N, S = t_.segments();
        double* beta = j_.beta;
        for (std::size_t k = 0; k < NL_; ++k) beta[k] = 1.0;
        double t[L];
        for (std::size_t l = 0; l < L; ++l) t[l] = dN_;
        for (std::size_t g = S; g-- > 0;) {
            const std::size_t c = first(g), e = last(g), U = classes(g);
            const uint16_t* cls = class_of(g);
            const double* n = class_size(g);
            const double* F = F_.data() + t_.class_first[g] * L;
            const double* start = start_row(g);
            coefficients(g, false);
            // beta(e) / sum beta(e) from here, and G(e) = sum beta(e).
            V te, inv_te;
            for (std::size_t l = 0; l < L; ++l) {
                te[l] = t[l];
                inv_te[l] = 1.0 / t[l];
            }
            lanes_scale<V>(beta, N, inv_te);
            for (std::size_t u = 0; u < U * L; ++u) X_[u] = Bt_[u] = 0.0;
            for (std::size_t k = 0; k < N; ++k) {
                const V bk = vload<V>(beta + k * L);
                double* x = X_.data() + cls[k] * L;
                double* y = Bt_.data() + cls[k] * L;
                vstore(x, vload<V>(x) + vload<V>(start + k * L) * bk);
                vstore(y, vload<V>(y) + bk);
            }
            for (std::size_t u = 0; u < U; ++u) {
                vstore(G_.data() + u * L, te);
                vstore(H_.data() + u * L, vsplat<V>(0.0));
            }
            for (std::size_t b = e + 1; b-- > c;) {
                // Posterior masses of the classes at block b.
                const double *a = A(b - c), *bb = B(b - c);
                V Z = vsplat<V>(0.0);
                for (std::size_t u = 0; u < U; ++u) {
                    const V gu = vload<V>(G_.data() + u * L), hu = vload<V>(H_.data() + u * L);
                    const V m = vload<V>(a + u * L) * (gu * vload<V>(X_.data() + u * L) + hu * vload<V>(F + u * L)) +
                                vload<V>(bb + u * L) * (gu * vload<V>(Bt_.data() + u * L) + hu * n[u]);
                    vstore(M_.data() + u * L, m);
                    Z += m;
                }
                for (std::size_t l = 0; l < L; ++l)
                    if (!(Z[l] > 0.0 && Z[l] < __builtin_inf())) return false;
                predict_block(b, vsplat<V>(1.0) / Z);
                if (b > c) class_step_back(b, U, n, t);
            }
            if (c > 0) {
                for (std::size_t k = 0; k < N; ++k)
                    vstore(beta + k * L, vload<V>(G_.data() + cls[k] * L) * vload<V>(beta + k * L) +
                                             vload<V>(H_.data() + cls[k] * L));
                row_step_back(c, t);
            }
        }
        return true;
    }

    // The rescaling test of lane_pass::step_back; returns the factors.
    bool rescale_back(std::size_t b, double* t, V& f) const {
        f = vsplat<V>(1.0);
        bool rescale = false;
        for (std::size_t l = 0; l < L; ++l) {
            if (t[l] > j_.sum_tol || t[l] < 1.0 / j_.sum_tol || t[l] * j_.sums[(b - 1) * L + l] > 1e300) {
                f[l] = 1.0 / t[l];
                t[l] = 1.0;
                rescale = true;
            }
        }
        return rescale;
    }

    // G and H from block b to block b - 1 within a segment: b's emission,
    // then the step back.
    void class_step_back(std::size_t b, std::size_t U, const double* n, double* t) {
        const double rb = ratio(b);
        set_emissions(b, rb);
        const uint8_t* cb = t_.block_bits.data() + t_.block_first[b];
        V C = vsplat<V>(0.0);
        for (std::size_t u = 0; u < U; ++u) {
            const V gu = vload<V>(G_.data() + u * L), hu = vload<V>(H_.data() + u * L);
            const unsigned x = cb[u];
            C += pick_[x] * (gu * vload<V>(Bt_.data() + u * L) + hu * n[u]);
            vstore(G_.data() + u * L, gu * weight_[x]);
            vstore(H_.data() + u * L, hu * weight_[x]);
        }
        for (std::size_t l = 0; l < L; ++l) t[l] = t[l] + (rb - 1.0) * C[l];
        V f;
        const bool rescale = rescale_back(b, t, f);
        const double jump = j_.rec_rates[b - 1].first, stay = j_.rec_rates[b - 1].second;
        V add;
        for (std::size_t l = 0; l < L; ++l) add[l] = jump * t[l];
        const V vs = vsplat<V>(stay);
        for (std::size_t u = 0; u < U; ++u) {
            V gu = vload<V>(G_.data() + u * L), hu = vload<V>(H_.data() + u * L);
            if (rescale) {
                gu = gu * f;
                hu = hu * f;
            }
            vstore(G_.data() + u * L, vs * gu);
            vstore(H_.data() + u * L, vs * hu + add);
        }
        for (std::size_t l = 0; l < L; ++l) t[l] = dN_ * jump * t[l] + stay * t[l];
    }

    // The whole backward vector from block b to b - 1 (the first block of a
    // segment to the last of the one before).
    void row_step_back(std::size_t b, double* t) {
        const std::size_t N = j_.N;
        const double rb = ratio(b);
        set_emissions(b, rb);
        const V C = Kernels::emit(j_.beta, N, weight_, pick_, bits(b));
        for (std::size_t l = 0; l < L; ++l) t[l] = t[l] + (rb - 1.0) * C[l];
        V f;
        if (rescale_back(b, t, f)) lanes_scale<V>(j_.beta, N, f);
        const double jump = j_.rec_rates[b - 1].first, stay = j_.rec_rates[b - 1].second;
        V add;
        for (std::size_t l = 0; l < L; ++l) add[l] = jump * t[l];
        const V vs = vsplat<V>(stay);
        for (std::size_t k = 0; k < N; ++k) vstore(j_.beta + k * L, vs * vload<V>(j_.beta + k * L) + add);
        for (std::size_t l = 0; l < L; ++l) t[l] = dN_ * jump * t[l] + stay * t[l];
    }

    V class_sum(const uint16_t* u, const uint16_t* end) const {
        V s0 = vsplat<V>(0.0), s1 = s0;
        for (; end - u >= 2; u += 2) {
            s0 += vload<V>(M_.data() + u[0] * L);
            s1 += vload<V>(M_.data() + u[1] * L);
        }
        if (u != end) s0 += vload<V>(M_.data() + *u * L);
        return s0 + s1;
    }

    // The sites of block b from the class masses M_ and the factor that makes
    // them sum to 1: first the weighted second-block parts of the sites
    // whose second block is b, then the sites whose first block is b.
    void predict_block(std::size_t b, V scale) {
        if (!j_.predict) return;
        const double t0 = lanes::clock_seconds();
        for (std::size_t q = t_.second_first[b]; q < t_.second_first[b + 1]; ++q) {
            const std::size_t i = t_.second_sites[q];
            const uint16_t* u = t_.second_classes.data();
            const V x = class_sum(u + t_.second_at[2 * i], u + t_.second_at[2 * i + 1]) * scale;
            vstore(pending_.data() + i * L, vsplat<V>(static_cast<double>(j_.sites[i].weight2)) * x);
        }
        const double e = j_.mutation;
        for (std::size_t i = j_.site_first[b]; i < j_.site_first[b + 1]; ++i) {
            const lanes::site& site = j_.sites[i];
            const uint16_t* u = t_.first_classes.data();
            V p = class_sum(u + t_.first_at[i], u + t_.first_at[i + 1]) * scale;
            if (site.weight1 != 1.0f)
                p = vsplat<V>(static_cast<double>(site.weight1)) * p + vload<V>(pending_.data() + i * L);
            const V q = e * (1.0 - p) + (1.0 - e) * p;
            const V d = q / (p * e + (1.0 - p) * (1.0 - e) + q);
            uint16_t* out = j_.dosages + site.row * j_.dosage_stride;
            for (std::size_t l = 0; l < L; ++l) {
                double v = __builtin_floor(j_.dosage_scale * d[l]);
                if (!(v >= 0.0)) v = 0.0;
                if (v > j_.dosage_scale) v = j_.dosage_scale;
                out[j_.columns[l]] = static_cast<uint16_t>(v);
            }
        }
        j_.predict_seconds += lanes::clock_seconds() - t0;
    }
};

}  // namespace
