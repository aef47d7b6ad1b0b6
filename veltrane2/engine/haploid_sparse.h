// Imputation of study haplotypes from the reference panel (Panel 0) over the
// observed sites only. Between two sites where the study haplotype has an
// allele, every site emits 1 for every copying state, so the forward and
// backward values there are the values at the flanking observed sites times
// one number plus another, the same for all states. The sweeps therefore run
// over the K states at the observed sites only, and the allele-1
// probability of an unobserved site is summed over the states that carry
// its rarer allele (the others follow from the total). The numbers are those
// of the sweeps over every site, up to rounding. Where the copying states
// are many, the pass goes by blocks of anchors instead (haploid_blocks.h),
// with the same numbers up to rounding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "aligned_vector.h"
#include "engine/haploid_blocks.h"

class data;
struct snp;

struct sparse_imputation {
    // The sites of the stored passes, indexed by haploid::index_panel0_sites
    // (once, where nothing it was taken over changes between them).
    bool ready = false;
    int n_rows = 0;           // Panel 0 haplotypes
    int indexed_states = -1;  // the copying states the index was taken for
    std::vector<snp*> sites;
    std::vector<long> positions;
    // Per site: 2 where the study haplotype is observed (or the first and
    // last site), 1 at an unobserved site whose probability is stored, 0 at
    // the other unobserved sites.
    std::vector<std::uint8_t> kind;
    // Per site: the weights of keeping the state and of moving to a given
    // one from the previous site (read once here rather than from every
    // site record in every update).
    std::vector<double> stay, move;
    // Per stored unobserved site (kind 1): the Panel 0 rows carrying its
    // rarer allele (`listed_allele`) and the rows whose allele is unknown.
    // Each list holds the rows of consecutive sites one after the other, the
    // last site's first, since an update's backward pass visits the sites
    // last to first and so reads the list as one ascending stream. `*_start`
    // has one entry per site and one more and counts from the first site:
    // site j's rows lie at [size - start[j + 1], size - start[j]) (list_span).
    std::vector<std::uint32_t> listed_start, unknown_start;
    std::vector<int> listed_rows, unknown_rows;
    std::vector<std::uint8_t> listed_allele;
    // The kind-2 sites and the Panel 0 alleles of those with an unknown
    // allele (n_rows per such anchor, 2 for any code above 1): anchor a's
    // row starts at anchor_row_at[a], which is no_row where the anchor has
    // no unknown allele (its alleles are then read from the bits below).
    static constexpr std::size_t no_row = static_cast<std::size_t>(-1);
    std::vector<std::size_t> anchors;
    std::vector<std::uint8_t> anchor_rows;
    std::vector<std::size_t> anchor_row_at;
    // Panel 0 at the bit sites, one row of bits per Panel 0 row (`bit_words`
    // words each, bit c for the site of column c), a bit site being an anchor
    // without an unknown allele (its bit set for allele 1) or a stored
    // unobserved site where many rows carry the listed allele (set for that
    // allele; its lists above are empty, and an update takes its sums over
    // the K states, haploid_carrier_sums, rather than over the rows).
    // `bit_column` per site: its column, -1 for none. An update transposes
    // its states' rows into the rows of `state_bits`, all sites' bits of 64
    // states in a few shifts, where reading one state's bit at one site at a
    // time took a memory access for each.
    std::size_t bit_columns = 0, bit_words = 0;
    std::vector<std::uint64_t> panel_bits;
    std::vector<std::int32_t> bit_column;
    // Per anchor, so that an update reads the site record only where it
    // stores a probability: bit 0, in the output window with a Panel 0
    // allele type (hap_type 0); bit 1, in the output window and of type 2.
    std::vector<std::uint8_t> anchor_output;
    // Per anchor: the study panel's alleles at the site (null where the site
    // is untyped) and how many rows it holds.
    std::vector<const std::uint8_t*> anchor_study;
    std::vector<std::size_t> anchor_study_rows;

    // The allele-1 probabilities of the stored unobserved sites (kind 1),
    // two per site (slot 0, slot 1) in site order, so that the update writes
    // them, and data::store_counts_or_haps reads them, in one contiguous
    // array rather than in the site records. `imputed_hap[slot]` is the study
    // haplotype whose probabilities the slot holds, -1 for none: it is set
    // only by an update the sparse path took, so a slot left to the plain
    // sweeps is read from the site records as before.
    std::vector<double> allele_probs;
    std::array<int, 2> imputed_hap{{-1, -1}};

    // The sites of the output window data::store_counts_or_haps visits
    // (not of type type_bound), in position order, so that it walks one
    // contiguous list rather than every site record: `imputed` those of
    // hap_type 0 or 1, `typed` the others.
    struct imputed_site {
        snp* site;
        double* sums;        // the site's gt_sums, null unless it has two rows
        std::uint32_t cols;  // columns of gt_sums
        std::int32_t prob;   // index into allele_probs / 2 (a kind-1 site), -1 elsewhere
    };
    std::vector<imputed_site> imputed;
    std::vector<snp*> typed;

    // What data::store_counts_or_haps adds to the sums of the `imputed`
    // sites for the last few individuals, added to the sites a group at a
    // time (add_pending_sums): the sums of neighbouring individuals share a
    // cache line of each site's block, which is then fetched once per group
    // rather than once per individual. No other code adds to these sites'
    // sums during the pass, and an entry belongs to one individual, so each
    // entry gets the same additions in the same order.
    static constexpr std::size_t group = 8;
    std::vector<double> pending;               // per individual of the group: (one, both) per imputed site
    std::vector<std::size_t> pending_columns;  // their columns, in the order they came

    // Work of one update, kept between updates to avoid allocation.
    std::vector<int> state_of_row;             // Panel 0 row -> its copying state, K (a zero value) if none
    aligned_vector<double> forward;            // K values (and a zero) per checkpoint anchor, then a block of them
    std::vector<double> forward_sum;           // per anchor
    std::vector<std::uint8_t> alleles;         // K alleles per anchor
    // Per bit site (column), `state_words` words: bit i set where state i's
    // row has the site's bit set, in the order of the states.
    std::vector<std::uint64_t> state_bits;
    std::size_t state_words = 0;
    // The states `alleles`, `unknown` and `state_bits` were taken for, empty
    // for none (a new index empties it): Panel 0 does not change while an
    // index holds, so an update with the same states (the two haplotypes of
    // an individual under one choice, or every update when the states are
    // the whole panel) reuses them.
    std::vector<int> alleles_of;
    std::vector<std::uint8_t> unknown;         // per anchor: a state's allele is unknown
    std::vector<std::uint8_t> observed;        // per anchor: the haplotype's allele, 2 = missing
    // Per site j, for K = scales_for states: the forward values at j are
    // alpha_j times those at the anchor l before it, plus beta_j = T_l c_j
    // (`beta_per_sum`) for every state, T_l the sum of the anchor's values.
    // Both recursions start at l (1 and 0) and beta's is linear in T_l, so
    // alpha and c are the same in every update: made once per pass.
    // The same backward: at j before the anchor r, the backward values are
    // gamma_j times r's (times its emissions) plus delta_j = O_r d_j
    // (`delta_per_sum`), O_r the sum of r's; back_gamma and
    // back_delta_per_sum per anchor r hold those of the step to the anchor
    // before it.
    int scales_for = -1;
    std::vector<double> alpha, beta_per_sum, gamma, delta_per_sum, back_gamma, back_delta_per_sum;
    // Per anchor a >= 1 (four values from 4 a on): stay and move at its site
    // j, alpha and beta_per_sum at j - 1, what a forward step to it reads
    // (anchor_step_weights), side by side rather than in four site arrays.
    std::vector<double> anchor_scales;
    aligned_vector<double> backward;           // K values and a zero

    // The same pass by blocks of anchors (haploid_blocks.h), where it is ready.
    panel0_blocks blocks;
};

// The rows of site j in one of the lists above: [first, second).
inline std::pair<std::uint32_t, std::uint32_t> list_span(const std::vector<std::uint32_t>& start,
                                                        std::size_t size, std::size_t j) {
    const std::uint32_t n = static_cast<std::uint32_t>(size);
    return {n - start[j + 1], n - start[j]};
}

namespace haploid {

// Whether the options of the run let the stored passes impute from Panel 0
// over the observed sites only: not the older code path, no copying-state
// files that need the posterior weights of every site, no terminal forward
// probabilities, no "-mc_vazuri", and an emission of 1 for a missing
// observation.
bool sparse_imputation_usable(const data& run);

// Indexes the sites of a stored pass (Panel 0 does not change during one),
// or keeps the last pass's index where neither Panel 0 nor the sites and
// switch weights it was taken over have changed since. Leaves the index
// unusable where a site lacks Panel 0 alleles; the plain sweeps then report
// it.
void index_panel0_sites(data& run);

// Study haplotype `hap` (slot `slot` of its individual) against the
// copying states of cond_states: stores the allele-1 probabilities of the
// haplotype at the sites of the output window, as the forward sweep and the
// posterior walk of the plain path do (with the self-check's left-out
// typed sites), those of the unobserved sites in allele_probs, the others in
// the site records. Returns false, having changed nothing, where the states do
// not suit (a state outside Panel 0, or one haplotype twice); the caller then
// takes the plain path.
bool impute_from_panel0(data& run, int hap, int slot, bool self_check);

// Whether the states of cond_states are the whole of Panel 0 (each row
// once) and the pass goes by blocks: the two haplotypes of an individual
// whose choices both give the whole panel can then be imputed in one pass.
bool whole_panel_states(data& run);

// Haplotypes `hap0` and `hap1` of one individual (slots 0 and 1), the
// first of which had the whole panel as its states (whole_panel_states)
// and the second the states of cond_states: where those are the whole
// panel too, imputes both in one pass by blocks and returns true. Otherwise
// (or where that pass meets a total probability of 0) imputes hap0 alone
// and returns false; the caller then takes hap1 as usual.
bool impute_pair_from_panel0(data& run, int hap0, int hap1, bool self_check);

// What the pass by blocks shares with the pass state by state: the observed
// alleles of study haplotype `hap` at the anchors (2 where missing or
// untyped) into `observed`, and the forward and backward scales of every
// site for K states.
void observe_anchors(const sparse_imputation& x, int hap, std::vector<std::uint8_t>& observed);
void site_scales(sparse_imputation& x, int K);

// The forward step to anchor a >= 1 from the anchor before it, whose K
// values sum to T (site_scales made): each state's value is multiplied by
// `keep` and gets `join` added, before the emission at a's site.
struct anchor_step {
    double keep, join;
};
inline anchor_step anchor_step_weights(const sparse_imputation& x, std::size_t a, double T, double K) {
    const double* const s = x.anchor_scales.data() + 4 * a;
    const double E = s[0], move = s[1];
    const double alpha = s[2], beta = T * s[3];
    const double before = alpha * T + K * beta;
    return {E * alpha, E * beta + move * before};
}

// A stored unobserved site j between the anchors l and r: the forward values
// there are alpha F_l + beta and the backward ones gamma v_r + delta (F_l the
// forward values at l, summing to Tl; v_r the backward values at r times its
// emissions, summing to O), every state alike.
struct stretch_site {
    double alpha, beta, gamma, delta;
    stretch_site(const sparse_imputation& x, std::size_t j, double Tl, double O)
        : alpha(x.alpha[j]), beta(Tl * x.beta_per_sum[j]), gamma(x.gamma[j]), delta(O * x.delta_per_sum[j]) {}
    // The posterior weight at j of some states, from four sums over them:
    // of F_l v_r, F_l, v_r and their number.
    double weight(double fb, double f, double b, double n) const {
        return alpha * gamma * fb + alpha * delta * f + beta * gamma * b + beta * delta * n;
    }
    // The same of all K states, whose sums of F_l v_r, F_l and v_r are dot,
    // Tl and O.
    double total(double dot, double Tl, double O, double K) const {
        return alpha * gamma * dot + alpha * delta * Tl + beta * gamma * O + K * beta * delta;
    }
};

// Adds the pending sums to the sites and empties the group.
void add_pending_sums(sparse_imputation& x);

// Ends a stored pass: adds the pending sums, copies the probabilities each
// slot last left in allele_probs into the site records (hap_allele_probs),
// where the plain path would have left them, and forgets which haplotypes
// the slots held.
void end_panel0_pass(data& run);

}  // namespace haploid
