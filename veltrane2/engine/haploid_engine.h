// What the haploid sweeps, samplers and the recursive inference share: the
// checks of an update kind, the visit plan of an update, one forward step and
// the internal-consistency error of a zero sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data.h"
#include "engine/haploid_kernels.h"

namespace haploid {

// The smallest positive normal double: a probability sum at or below it (or
// one that is not a number) is replaced by the even split.
constexpr double tol = 2.2250738585072014e-308;
// Forward values whose sum falls below this are rescaled to sum to 1.
constexpr double rescale_below = 1e-50;

// The K values v, of sum S, rescaled to sum 1 when S is below rescale_below;
// returns the sum they have now.
inline double rescale_if_small(double* v, int K, double S) {
    if (S >= rescale_below) return S;
    haploid_scale(v, K, 1.0 / S);
    return 1.0;
}

// The number of copying states of haploid kind [c][d] (d at most c), after
// checking the kind, the states in cond_states and the work vector; ends the
// run with an internal-consistency error when they do not fit.
int states_of_kind(data& run, int c, int d);

// Whether the forward sweep of kind [c][d] steps over the sites where the
// panel with holes has none of its data.
bool skips_holes(const data& run, int c, int d);

// The plan of the update (ind, hap, c, d) with the states of cond_states:
// rebuilt from the site table by the forward sweep (`fresh`), reused by the
// walks that follow it when it was built for the same update and states.
const haploid_plan& plan_for(data& run, int ind, int hap, int c, int d, bool fresh);

// The emission table of kind [c][d]: [state allele][observed allele, 2 =
// missing]. A state whose allele is unknown (2; a haplotype never given a
// starting allele) emits either allele with probability 1/2.
using emission = data::emission_table;
emission emission_of_kind(const data& run, int c, int d);
// The emissions e[a] of observation x given a state's allele a = 0, 1, 2.
struct site_emission {
    double e[3];
    site_emission(const emission& M, int x) : e{M[0][x], M[1][x], M[2][x]} {}
};

// The forward step into visited site k >= 1 of the plan: f holds the values
// at site k - 1 and T their sum; afterwards the values at site k, the site's
// fwd_scale and the new T. Adds log10 of the rescaling sum to *likelihood
// when it is given. Ends the run on a sum of 0.
void forward_step(data& run, const haploid_plan& plan, std::size_t k, const emission& M, double* f,
                  double& T, double* likelihood);

// Keeps K forward values at a site (its storage grows once to K).
void keep_forward(snp& s, const double* f, int K);

// The inclusive base-pair window of the per-site results: the interval with
// its buffer under "-include_buffer_in_output", else the "-int" interval.
struct window {
    long lo, hi;
    bool contains(long position) const { return position >= lo && position <= hi; }
};
window output_window(const data& run);

// Ends the run: a sum of weights that must be positive was 0 (or not a
// number) in `pass` of the update, at the site at `position`.
[[noreturn]] void zero_sum(data& run, const char* pass, int hap, int c, int d, long position);
// Ends the run with an internal-consistency error describing `what`.
[[noreturn]] void inconsistent(data& run, const std::string& what);

// The allele at index i of a row of alleles; 2 (missing) for codes above 1
// and for an index outside the row.
std::uint8_t allele_or_missing(const std::vector<std::uint8_t>& row, int i);
// The kept forward values of a site (ends the run when none are kept).
double* kept_values(data& run, snp& s, int K, long position);
// The current allele of haplotype `hap` of panel c at a site (ends the run
// when the site holds no such allele).
std::uint8_t& own_allele(data& run, snp& s, int c, int hap, long position);
// Whether a redrawn allele of a haplotype of panel c copying panel d is
// written into the haplotype (otherwise the draw only feeds the counts):
// always for its own panel, under "-phase" inside the output window, for a
// Panel 1 haplotype under "-use_panel1_for_type0_imputation", and for the
// study's draws from Panel 0 in a first stage with that option, whose
// hap-sample files carry them to the second stage. Both sampling roads use it.
bool keeps_redrawn_allele(const parameters& p, int c, int d, bool in_window);

// The probability of allele 1 at a site from the K posterior (or forward)
// weights w_i of states with alleles a_i: the sums of w_i e(a_i, 0) and of
// w_i (1 - e(a_i, 0)); with `leave_out`, w_i divided by the emission of the
// haplotype's own allele y first. An all-zero total gives 0.5. `unknown`:
// whether some a_i is 2.
double allele_one_probability(const double* w, const std::uint8_t* a, int K, const emission& M, bool leave_out,
                              int y, bool unknown);
// The emission of allele 0 given each state allele x (0, 1, 2 = unknown),
// and one minus it: what the probability below weighs the classes by.
struct allele_zero_weights {
    double zero[3], one[3];
    explicit allele_zero_weights(const emission& M) {
        for (int x = 0; x < 3; ++x) {
            zero[x] = M[x][0];
            one[x] = 1 - M[x][0];
        }
    }
};
// The probability of allele 1 from the weights w0, w1, w2 of the states with
// allele 0, 1 and unknown (no leaving out): the sums of w_x e(x, 0) and of
// w_x (1 - e(x, 0)), over x in order; 0.5 where the total is not above tol.
// Inline, its weights made once: the pass over the observed sites calls it
// at every unobserved site.
inline double allele_one_from_weights(double w0, double w1, double w2, const allele_zero_weights& z) {
    // A class without weight adds its zeros as they are: no branch on
    // weights that follow no pattern a processor could predict.
    double P0 = 0.0, P1 = 0.0;
    P0 += w0 * z.zero[0];
    P1 += w0 * z.one[0];
    P0 += w1 * z.zero[1];
    P1 += w1 * z.one[1];
    P0 += w2 * z.zero[2];
    P1 += w2 * z.one[2];
    const double T = P1 + P0;
    return T > tol ? P1 / T : 0.5;
}
// The same probability from the weights already summed by the states'
// allele: W[0], W[1] and W[2] (unknown).
inline double allele_one_from_class_sums(const double* W, const emission& M, bool leave_out, int y) {
    if (!leave_out) return allele_one_from_weights(W[0], W[1], W[2], allele_zero_weights(M));
    double P0 = 0.0, P1 = 0.0;
    for (int x = 0; x < 3; ++x) {
        // A class without weight adds nothing: the division could make 0/0
        // of it.
        if (W[x] == 0.0) continue;
        const double weight = W[x] / M[x][y];
        P0 += weight * M[x][0];
        P1 += weight * (1 - M[x][0]);
    }
    double T = P1 + P0;
    if (!(T > tol)) {
        P0 = P1 = 0.5;
        T = 1.0;
    }
    return P1 / T;
}
// Puts an allele-1 probability of haplotype slot `slot` where the next
// function stores it.
void put_allele_probability(snp& s, int d, int slot, bool leave_out, double p);
// Stores that probability for haplotype slot `slot` of a site: with
// `leave_out` (the self-check's masked sites) in selfcheck_hap_probs[d],
// else in hap_allele_probs; nothing where set-up gave the site no storage.
void store_allele_probability(snp& s, const double* w, const std::uint8_t* a, int K, const emission& M, int c,
                              int d, int hap, int slot, bool leave_out, bool unknown);

// The current allele of haplotype `hap` of panel c at a site; 2 when missing.
std::uint8_t current_allele(const snp& s, int c, int hap);
// Whether the genotype call of individual `ind` of genotype panel c - 1 is
// missing (above 2, or no call stored).
bool call_missing(const snp& s, int c, int ind);

}  // namespace haploid
