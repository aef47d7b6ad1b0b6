// The pass of lane_pass.hpp over segments of blocks (segments.hpp): the same
// model and the same dosages up to rounding, with the work per block
// proportional to the segment's classes instead of the reference haplotypes.
//
// Within segment [c, e], haplotype k of class u has forward value
//   f_k(b) = A_u(b) phi_k + B_u(b),  phi_k = f_k(c) / sum f(c)
// (A_u(c) = sum f(c), B_u(c) = 0), because every step multiplies by the same
// stay term, adds the same switch term and applies the same emission to the
// whole class. Likewise its backward value before block b's emission is
//   beta_k(b) = G_u(b) psi_k + H_u(b),  psi_k = beta_k(e) / sum beta(e).
// Its posterior at b is f_k(b) beta_k(b); summed over the class,
//   A G sum phi psi + A H sum phi + B G sum psi + B H n_u,
// with the four sums taken once per segment. A reference-only site's allele
// is the same within a class, so its dosage reads the class sums. Only the
// edges of a segment touch every haplotype, in two passes each way: phi (the
// segment's checkpoint) and psi are formed in the pass that steps across
// the edge.
//
// Like lane_pass.hpp, this is compiled once per instruction set and calls no
// inline library code: its work space comes from the job.
#pragma once

#include "lane_pass.hpp"
#include "segments.hpp"

namespace {

template <class V>
class segment_pass {
    static constexpr std::size_t L = lane_count<V>;

public:
    explicit segment_pass(lanes::job& j)
        : j_(j), t_(*j.segments), NL_(j.N * L), dN_(static_cast<double>(j.N)), U_(t_.most_classes * L) {
        // The work space, as lanes::segment_work_size counts it.
        double* w = j.segment_work;
        auto take = [&w](std::size_t n) {
            double* p = w;
            w += n;
            return p;
        };
        coef_ = take(2 * t_.most_blocks * U_);
        F_ = take(t_.classes * L);
        X_ = take(U_);
        Bt_ = take(U_);
        G_ = take(U_);
        H_ = take(U_);
        M_ = take(U_);
        pending_ = take((t_.sites + 1) * L);
        patterns_ = take(j.B * L);
        for (std::size_t b = 0; b < j.B; ++b)
            for (std::size_t l = 0; l < L; ++l)
                patterns_[b * L + l] = j.patterns[b * j.S + static_cast<std::size_t>(j.haps[l])];
    }

    // False when a class sum left the range of doubles (the pass's dosages
    // are then incomplete, and the caller steps the haplotypes instead).
    bool run() {
        forward();
        return backward();
    }

private:
    lanes::job& j_;
    const lanes::segment_arrays& t_;
    const std::size_t NL_;
    const double dN_;
    const std::size_t U_;
    // A(b) and B(b) of the current segment, block after block; the class sums
    // of every segment's kept forward row; the backward class sums and
    // coefficients; the class masses of a block; the second-block parts of
    // the sites; the lanes' study patterns, block after block.
    double *coef_, *F_, *X_, *Bt_, *G_, *H_, *M_, *pending_, *patterns_;
    V weight_[2], pick_[2];

    double ratio(std::size_t b) const { return block_ratio(j_, b); }

    void set_emissions(std::size_t b, double rb) {
        lane_emissions<V>([&](std::size_t l) { return static_cast<unsigned>(patterns_[b * L + l]); }, rb, weight_, pick_);
    }

    const uint64_t* bits(std::size_t b) const { return j_.carrier_bits + b * j_.bit_words; }
    std::size_t first(std::size_t g) const { return t_.first_block[g]; }
    std::size_t last(std::size_t g) const { return t_.first_block[g + 1] - 1; }
    std::size_t classes(std::size_t g) const { return t_.class_first[g + 1] - t_.class_first[g]; }
    const uint16_t* class_of(std::size_t g) const { return t_.class_of + g * j_.N; }
    const double* class_size(std::size_t g) const { return t_.class_size + t_.class_first[g]; }
    double* start_row(std::size_t g) { return j_.segment_rows + g * NL_; }
    double* A(std::size_t i) { return coef_ + 2 * i * U_; }
    double* B(std::size_t i) { return coef_ + (2 * i + 1) * U_; }

    // A and B of blocks c .. e of segment g (slot b - c), from the sums of
    // the forward pass before each block; with `record`, the forward pass
    // itself, which writes those sums. The last block of the panel ends
    // scaled to sum 1, as the haplotype pass leaves it.
    void coefficients(std::size_t g, bool record) {
        const std::size_t c = first(g), e = last(g), U = classes(g);
        const double* n = class_size(g);
        const double* F = F_ + t_.class_first[g] * L;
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
            const uint8_t* cb = t_.block_bits + t_.block_first[b];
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
            V f;
            if (next_forward_sums<V>(j_, s, jump, stay, rb, C, f)) scale_classes(a1, b1, U, f);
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
        const std::size_t N = j_.N, S = t_.segments;
        const double r0 = ratio(0);
        set_emissions(0, r0);
        // Row 0 sums to 1: it is segment 0's kept row as it stands.
        first_forward_row<V>(j_, weight_, pick_, r0, start_row(0));
        for (std::size_t l = 0; l < L; ++l) j_.sums[l] = 1.0;
        keep_start(0, vsplat<V>(1.0));
        for (std::size_t g = 0; g < S; ++g) {
            coefficients(g, true);
            if (g + 1 == S) break;
            // Block c, the next segment's first, from block e: each
            // haplotype's value at e is A(e) times its kept value plus B(e),
            // stepped and given c's emission in the same pass.
            const std::size_t e = last(g), c = e + 1;
            const double jump = j_.rec_rates[e].first, stay = j_.rec_rates[e].second;
            const double rb = ratio(c);
            set_emissions(c, rb);
            double s[L];
            V add;
            for (std::size_t l = 0; l < L; ++l) {
                s[l] = j_.sums[e * L + l];
                add[l] = jump * s[l];
            }
            const V vs = vsplat<V>(stay);
            const uint16_t* cls = class_of(g);
            const double *a = A(e - first(g)), *b = B(e - first(g)), *kept = start_row(g);
            double* next = start_row(g + 1);
            const uint64_t* bc = bits(c);
            V C = vsplat<V>(0.0);
            for (std::size_t k = 0; k < N; ++k) {
                const V t = vs * (vload<V>(a + cls[k] * L) * vload<V>(kept + k * L) + vload<V>(b + cls[k] * L)) + add;
                const unsigned x = bit_of(bc, k);
                C += pick_[x] * t;
                vstore(next + k * L, t * weight_[x]);
            }
            // The sum the haplotype pass records for c: 1 where it rescales
            // the row (or the row is the panel's last and ends scaled to 1).
            const bool last_block = c + 1 == j_.B;
            V inv;
            for (std::size_t l = 0; l < L; ++l) {
                const double sc = jump * s[l] * dN_ + stay * s[l] + (rb - 1.0) * C[l];
                inv[l] = 1.0 / sc;
                j_.sums[c * L + l] = last_block || sc > j_.sum_tol || sc < 1.0 / j_.sum_tol ? 1.0 : sc;
            }
            keep_start(g + 1, inv);
        }
    }

    // The row kept for segment g is f(c) / sum f(c) (f(c) times `inv`), so
    // that A(c) = sum f(c) and no product of the kept values with the other
    // edge's leaves the range of doubles; F gets its class sums.
    void keep_start(std::size_t g, V inv) {
        double* kept = start_row(g);
        const uint16_t* cls = class_of(g);
        double* F = F_ + t_.class_first[g] * L;
        for (std::size_t u = 0; u < classes(g) * L; ++u) F[u] = 0.0;
        for (std::size_t k = 0; k < j_.N; ++k) {
            const V phi = vload<V>(kept + k * L) * inv;
            vstore(kept + k * L, phi);
            vstore(F + cls[k] * L, vload<V>(F + cls[k] * L) + phi);
        }
    }

    // The step back into segment g's last block e, beta(e) = stay (v f) +
    // add for each value v of the backward vector, kept as beta(e) / sum
    // beta(e) (times `inv`), with the class sums X and Bt.
    void keep_end(std::size_t g, double stay, V f, V add, V inv) {
        double* beta = j_.beta;
        const double* kept = start_row(g);
        const uint16_t* cls = class_of(g);
        const V vs = vsplat<V>(stay);
        for (std::size_t u = 0; u < classes(g) * L; ++u) X_[u] = Bt_[u] = 0.0;
        for (std::size_t k = 0; k < j_.N; ++k) {
            const V psi = (vs * (vload<V>(beta + k * L) * f) + add) * inv;
            vstore(beta + k * L, psi);
            double* x = X_ + cls[k] * L;
            double* y = Bt_ + cls[k] * L;
            vstore(x, vload<V>(x) + vload<V>(kept + k * L) * psi);
            vstore(y, vload<V>(y) + psi);
        }
    }

    bool backward() {
        const std::size_t N = j_.N, S = t_.segments;
        double* beta = j_.beta;
        for (std::size_t k = 0; k < NL_; ++k) beta[k] = 1.0;
        double t[L];
        for (std::size_t l = 0; l < L; ++l) t[l] = dN_;
        // The last block's backward values are 1.
        keep_end(S - 1, 1.0, vsplat<V>(1.0), vsplat<V>(0.0), vsplat<V>(1.0 / dN_));
        for (std::size_t g = S; g-- > 0;) {
            const std::size_t c = first(g), e = last(g), U = classes(g);
            const double* n = class_size(g);
            const double* F = F_ + t_.class_first[g] * L;
            coefficients(g, false);
            // G(e) = sum beta(e), the backward vector holding beta(e) / G(e).
            V te;
            for (std::size_t l = 0; l < L; ++l) te[l] = t[l];
            for (std::size_t u = 0; u < U; ++u) {
                vstore(G_ + u * L, te);
                vstore(H_ + u * L, vsplat<V>(0.0));
            }
            for (std::size_t b = e + 1; b-- > c;) {
                // Posterior masses of the classes at block b.
                const double *a = A(b - c), *bb = B(b - c);
                V Z = vsplat<V>(0.0);
                for (std::size_t u = 0; u < U; ++u) {
                    const V gu = vload<V>(G_ + u * L), hu = vload<V>(H_ + u * L);
                    const V m = vload<V>(a + u * L) * (gu * vload<V>(X_ + u * L) + hu * vload<V>(F + u * L)) +
                                vload<V>(bb + u * L) * (gu * vload<V>(Bt_ + u * L) + hu * n[u]);
                    vstore(M_ + u * L, m);
                    Z += m;
                }
                for (std::size_t l = 0; l < L; ++l)
                    if (!(Z[l] > 0.0 && Z[l] < __builtin_inf())) return false;
                predict_block(b, vsplat<V>(1.0) / Z);
                if (b > c) class_step_back(b, U, n, t);
            }
            if (c == 0) break;
            // Every haplotype's value at c, G(c) times its kept value plus
            // H(c), given c's emission; then, once the sums say whether to
            // rescale, the step back to c - 1, the previous segment's last
            // block, which that segment keeps.
            const double rb = ratio(c);
            set_emissions(c, rb);
            const uint16_t* cls = class_of(g);
            const uint64_t* bc = bits(c);
            V C = vsplat<V>(0.0);
            for (std::size_t k = 0; k < N; ++k) {
                const V v = vload<V>(G_ + cls[k] * L) * vload<V>(beta + k * L) + vload<V>(H_ + cls[k] * L);
                const unsigned x = bit_of(bc, k);
                C += pick_[x] * v;
                vstore(beta + k * L, v * weight_[x]);
            }
            for (std::size_t l = 0; l < L; ++l) t[l] = t[l] + (rb - 1.0) * C[l];
            V f;
            rescale_backward_sums<V>(j_, c, t, f);
            const double jump = j_.rec_rates[c - 1].first, stay = j_.rec_rates[c - 1].second;
            V add, inv;
            for (std::size_t l = 0; l < L; ++l) {
                add[l] = jump * t[l];
                t[l] = dN_ * jump * t[l] + stay * t[l];
                inv[l] = 1.0 / t[l];
            }
            keep_end(g - 1, stay, f, add, inv);
        }
        return true;
    }

    // G and H from block b to block b - 1 within a segment: b's emission,
    // then the step back.
    void class_step_back(std::size_t b, std::size_t U, const double* n, double* t) {
        const double rb = ratio(b);
        set_emissions(b, rb);
        const uint8_t* cb = t_.block_bits + t_.block_first[b];
        V C = vsplat<V>(0.0);
        for (std::size_t u = 0; u < U; ++u) {
            const V gu = vload<V>(G_ + u * L), hu = vload<V>(H_ + u * L);
            const unsigned x = cb[u];
            C += pick_[x] * (gu * vload<V>(Bt_ + u * L) + hu * n[u]);
            vstore(G_ + u * L, gu * weight_[x]);
            vstore(H_ + u * L, hu * weight_[x]);
        }
        for (std::size_t l = 0; l < L; ++l) t[l] = t[l] + (rb - 1.0) * C[l];
        V f;
        const bool rescale = rescale_backward_sums<V>(j_, b, t, f);
        const double jump = j_.rec_rates[b - 1].first, stay = j_.rec_rates[b - 1].second;
        V add;
        for (std::size_t l = 0; l < L; ++l) add[l] = jump * t[l];
        const V vs = vsplat<V>(stay);
        for (std::size_t u = 0; u < U; ++u) {
            V gu = vload<V>(G_ + u * L), hu = vload<V>(H_ + u * L);
            if (rescale) {
                gu = gu * f;
                hu = hu * f;
            }
            vstore(G_ + u * L, vs * gu);
            vstore(H_ + u * L, vs * hu + add);
        }
        for (std::size_t l = 0; l < L; ++l) t[l] = dN_ * jump * t[l] + stay * t[l];
    }

    V class_sum(const uint16_t* u, const uint16_t* end) const {
        V s0 = vsplat<V>(0.0), s1 = s0;
        for (; end - u >= 2; u += 2) {
            s0 += vload<V>(M_ + u[0] * L);
            s1 += vload<V>(M_ + u[1] * L);
        }
        if (u != end) s0 += vload<V>(M_ + *u * L);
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
            const uint16_t* u = t_.second_classes;
            const V x = class_sum(u + t_.second_at[2 * i], u + t_.second_at[2 * i + 1]) * scale;
            vstore(pending_ + i * L, vsplat<V>(static_cast<double>(j_.sites[i].weight2)) * x);
        }
        for (std::size_t i = j_.site_first[b]; i < j_.site_first[b + 1]; ++i) {
            const lanes::site& site = j_.sites[i];
            const uint16_t* u = t_.first_classes;
            V p = class_sum(u + t_.first_at[i], u + t_.first_at[i + 1]) * scale;
            if (site.weight1 != 1.0f)
                p = vsplat<V>(static_cast<double>(site.weight1)) * p + vload<V>(pending_ + i * L);
            store_lane_dosages<V>(j_, site.row, p);
        }
        j_.predict_seconds += lanes::clock_seconds() - t0;
    }
};

// One pass of job j for an instruction set's vectors V and block kernels:
// over the segments' classes when the job has them, else over every
// haplotype. False when the segment pass gave up (lanes::impute_*).
template <class V, class Kernels = vector_kernels<V>>
bool run_pass(lanes::job& j) {
    if (j.segments) return segment_pass<V>(j).run();
    lane_pass<V, Kernels>(j).run();
    return true;
}

}  // namespace
