// What the diploid backward walks share beyond the sweeps' helpers
// (diploid_sweeps.h): the genotype probabilities of a site from its pair
// posteriors, and the forward matrix of each site a walk visits (kept by the
// forward sweep, or under "-mem_save_1" recomputed between checkpoints into
// the buffer).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "data.h"
#include "engine/diploid_sweeps.h"

namespace diploid {

// Whether the panel's genotype-probability option is in force ("-prob_g"
// for the study panel, "-prob_g_ref" for Panel 1).
bool uses_probs(const data& run, int p);

// Whether the individual's two alleles are known with their phase at s.
inline bool phase_known_at(const snp& s, int p, int ind) {
    const std::vector<bool>& known = p == 2 ? s.p2_phase_known : s.p1_phase_known;
    return static_cast<std::size_t>(ind) < known.size() && known[static_cast<std::size_t>(ind)];
}

// Genotype code of the individual at s: 0, 1, 2 copies of allele 1, 3 for
// missing (any other stored value counts as missing).
inline int genotype_at(const snp& s, int p, int ind) {
    const std::size_t r = static_cast<std::size_t>(p - 1), i = static_cast<std::size_t>(ind);
    if (r >= s.gen_calls.size() || i >= s.gen_calls[r].size()) return 3;
    const int g = s.gen_calls[r][i];
    return g <= 2 ? g : 3;
}

// Adds to the site's genotype sums the individual's genotype probabilities
// from the pair posteriors P (lower triangle of K states carrying alleles a),
// each pair's own emission e[σ] divided out so that the individual's
// observation at the site does not count. Under "-pgs_miss" only a missing
// genotype is taken, at the site's running missing slot; under "-pgs_prob"
// the result is weighted by the input probabilities.
void add_genotype_probs(data& run, snp& s, int p, int ind, int K, const std::uint8_t* a, const double* P,
                        const double e[3], const data::emission_table& E);

// One step of the backward recursion over unordered pairs, from site r back
// over r's transition (x0, x1, x2), on the walk's backward triangle B
// (pair_backward) and its row sums S (pair_backward_sums): B := B e_r(a_i +
// a_j); S and the total T of the ordered pairs (rescaled by 1/T when below
// 1e-50); then B := x0 B + x2 T + x1 (S[i] + S[j]), and F *= B for the site
// being left behind. Ends the run when every pair has weight 0 at r.
void backward_pair_step(data& run, int K, const double e_r[3], const std::uint8_t* a_r,
                        const std::array<double, 3>& transition, double* F, const char* pass, long position,
                        int ind, int p);

// Sizes the walk's own arrays (backward triangle, per-state sums, allele
// rows) for K states, allocating only when they are too small, and returns
// the site table as the sweeps walk it.
const site_index& prepare_walk(data& run, int K);

// The forward matrix of each informative site, for a walk from the last
// informative site to the first. Without "-mem_save_1" that is the site's
// stored copy. Under it, a site keeps its own copy only when it is a
// checkpoint of the panel's diploid sweep (or the first informative site,
// which the sweep always keeps); the sites between two kept ones are
// recomputed once, from the kept site on their left, into the buffer, when
// the walk reaches the rightmost of them.
//
// Ordered pairs (a phase-known individual whose first haplotype is row
// hap_a, with haploid emission table H at its known sites) are recomputed
// the same way by the ordered recursion.
//
// After an unordered sweep that kept only its records (pair_records.h), a
// site's matrix is recomputed exactly from the kept one on its left, into a
// block that serves the other sites of the stretch on the way back; value()
// recomputes one pair's value alone where the block does not hold the site.
class forward_matrices {
public:
    forward_matrices(data& run, int ind, int p, int K, const diploid_site_rule& rule, bool probs,
                     const data::emission_table& E);
    forward_matrices(data& run, int ind, int hap_a, int p, int K, const diploid_site_rule& rule, bool probs,
                     const data::emission_table& E, const data::emission_table& H);
    // The matrix of informative site x; sites must be asked for from right
    // to left, each once.
    double* at(std::size_t x);
    // Whether x reads the site's own stored copy.
    bool kept(std::size_t x) const;
    // Whether the walk reads the sweep's records rather than kept matrices.
    bool from_records() const { return records_ != nullptr; }
    // The value of pair {o, q} (o >= q) at informative site x; from the
    // records only (any site, in any order).
    double value(std::size_t x, int o, int q);

private:
    void recompute_block(std::size_t x);
    void recompute_ordered(std::size_t start, int n);
    std::size_t visit_of(std::size_t x) const;
    double* kept_matrix_of(std::size_t visit) const;
    double* recorded_matrix(std::size_t x);

    data& run_;
    const site_index& table_;
    int ind_, p_, K_;
    diploid_site_rule rule_;
    bool probs_;
    const data::emission_table& E_;
    const data::emission_table* H_ = nullptr;  // ordered pairs only
    int hap_a_ = 0;
    bool mem_save_;
    std::uint32_t bit_;
    std::size_t values_;  // values of one matrix
    std::size_t first_;  // first informative site
    long index_ = -1;    // buffer entry of the next recomputed site; -1 outside a block
    // From the records: the sweep's records, the kept visit and the last
    // visit the block holds, and the pair, kept visit and last visit of the
    // one-pair values (none yet: npos).
    pair_sweep_records* records_ = nullptr;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t block_from_ = npos, block_to_ = 0;
    std::size_t pair_from_ = npos, pair_to_ = 0;
    int pair_o_ = -1, pair_q_ = -1;
};

}  // namespace diploid
