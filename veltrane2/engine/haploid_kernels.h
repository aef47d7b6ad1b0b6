// The per-site loops of the haploid copying model over K states: each takes
// the K alleles of the copying states as a byte row and the emission e[a] of
// the site's observation given the state's allele a (0, 1, or 2 = unknown;
// `unknown` says whether the row holds a 2). Sums are taken in one fixed
// order (haploid_sum), so results do not depend on the vector width.
#pragma once

#include <cstdint>

// f_i = w * e(a_i); returns the sum of the f_i.
double haploid_first_site(double* f, const std::uint8_t* a, int K, double w, const double* e, bool unknown);
// f_i = (from_i * E + J) * e(a_i); returns the sum of the new f_i. `from`
// may be `f` (a step in place) or K values apart from it.
double haploid_forward_step(const double* from, double* f, const std::uint8_t* a, int K, double E, double J,
                            const double* e, bool unknown);
// b_i = b_i * e(a_i); returns the sum of the new b_i.
double haploid_emit(double* b, const std::uint8_t* a, int K, const double* e, bool unknown);
// b_i = b_i * E + t.
void haploid_backward_move(double* b, int K, double E, double t);
// f_i = f_i * s.
void haploid_scale(double* f, int K, double s);
// f_i = f_i * b_i.
void haploid_multiply(double* f, const double* b, int K);
// The sum of f_0 .. f_{K-1}: eight running sums (state i into sum i mod 8),
// added in a fixed order at the end.
double haploid_sum(const double* f, int K);
// The sum of f_i * b_i, by the eight running sums of haploid_sum.
double haploid_dot(const double* f, const double* b, int K);
// sums[x] = the sum of the w_i of the states whose allele a_i is x (0, 1,
// 2 = unknown), each by the eight running sums of haploid_sum.
void haploid_class_sums(const double* w, const std::uint8_t* a, int K, bool unknown, double* sums);
// The same sums of the products f_i * b_i, without writing them anywhere
// (haploid_class_sums of w_i = f_i * b_i, to the bit).
void haploid_class_dots(const double* f, const double* b, const std::uint8_t* a, int K, bool unknown, double* sums);
// One visit of the backward pass in one sweep over the states: where `move`,
// b_i = b_i * E + t (haploid_backward_move); where F is given, the class sums
// of F_i * b_i into classes (haploid_class_dots); then b_i = b_i * e(a_i)
// (haploid_emit, whose sum it returns), and the sum of before_i * b_i over
// those new b_i into *dot (haploid_dot). Every value and sum is that of the
// separate kernels run in this order, to the bit.
double haploid_backward_visit(double* b, const std::uint8_t* a, int K, const double* e, bool unknown, bool move,
                              double E, double t, const double* F, double* classes, const double* before,
                              double* dot);
// The sums the imputation from Panel 0 takes at an unobserved site over the
// copying states whose Panel 0 row carries one allele: at a site where many
// rows carry the allele this looks at the K states once each, where a walk
// over the carrying rows would look at every one.
struct carrier_sums {
    double fb = 0.0, f = 0.0, b = 0.0;  // of f_i * b_i, f_i and b_i
    std::uint32_t n = 0;                // the number of carrying states
};
// The sums over the states i < K whose bit i is set in `carrying` (bit i % 64
// of word i / 64; the bits from K up are not read), each by the eight running
// sums of haploid_sum (those of haploid_class_dots and haploid_class_sums over
// the states' alleles, to the bit); sixteen states at a time on processors
// with AVX-512. f and b are read at the carrying states only.
carrier_sums haploid_carrier_sums(const std::uint64_t* carrying, int K, const double* f, const double* b);
