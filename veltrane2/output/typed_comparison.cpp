// Typed-genotype comparison: best guess, concordance and squared correlation.
#include "output/typed_comparison.h"

#include <cmath>

// A haploid call has no heterozygote, so p1 is dropped and its mass goes to p0. Codes 0 and 2 are
// then halved to 0 and 1: p2 = 0.7 gives best 1 and dosage 0.7.
typed_call compare_typed(int g, double p1, double p2, bool haploid) {
    if (haploid) p1 = 0.0;
    const double p0 = 1.0 - (p1 + p2);
    typed_call call;
    call.best = 0;
    call.largest = p0;
    // Strict comparisons leave a tie with the lower genotype.
    if (p1 > call.largest) call.best = 1, call.largest = p1;
    if (p2 > call.largest) call.best = 2, call.largest = p2;
    call.truth = g;
    if (haploid) {
        call.truth /= 2;
        call.best /= 2;
        call.dosage = p2;
    } else {
        call.dosage = p1 + 2.0 * p2;
    }
    return call;
}

// Updates means and co-moments in one pass. Each product pairs a deviation from the old mean with
// one from the new mean, so dt and dd must be taken before the means move.
void typed_agreement::add(const typed_call& call) {
    const double t = call.truth, d = call.dosage;
    if (n_ == 0) {
        first_truth_ = call.truth;
        first_dosage_ = d;
    } else {
        // Variation is tracked against the first call because rounding can leave a tiny nonzero m2
        // for constant data.
        if (call.truth != first_truth_) truth_varies_ = true;
        if (std::fabs(d - first_dosage_) > 1e-10) dosage_varies_ = true;
    }
    if (call.concordant()) ++concordant_;
    ++n_;
    const double n = static_cast<double>(n_);
    const double dt = t - mean_t_;
    const double dd = d - mean_d_;
    mean_t_ += dt / n;
    mean_d_ += dd / n;
    m2_t_ += dt * (t - mean_t_);
    m2_d_ += dd * (d - mean_d_);
    co_td_ += dt * (d - mean_d_);
}

double typed_agreement::concordance() const {
    return static_cast<double>(concordant_) / static_cast<double>(n_);
}

// Returns -1 where the correlation is undefined, which also keeps the square root out of the
// divisor when it would be zero.
double typed_agreement::r2() const {
    if (n_ == 0 || !truth_varies_ || !dosage_varies_) return -1.0;
    // r = co / ((m - 1) s_t s_d) with s = sqrt(m2 / (m - 1)): the (m - 1)
    // factors cancel.
    const double r = co_td_ / std::sqrt(m2_t_ * m2_d_);
    return r * r;
}
