// Diplotype sampling after a diploid forward sweep: a backward pass draws a
// path of copying-state pairs from the last informative site to the first,
// then a forward pass draws the individual's two alleles wherever its data
// leave them open. Unordered pairs (with an orientation draw at each step)
// for individuals of unknown phase, ordered pairs for phase-known ones.
// Under "-mem_save_1" the forward matrices between checkpoints are
// recomputed block by block; the draws are the same.
#include <cstdint>

#include "engine/diploid_walk.h"
#include "engine/diplotype_steps.h"

using diploid::pair_draw;

namespace {

// The allele pass: every informative site in position order, alleles drawn
// from the states of the pair stored there.
void draw_all_alleles(data& run, int ind, int h, int p) {
    const diploid_site_rule rule = diploid_sites(run, p);
    const bool probs = diploid::uses_probs(run, p);
    const bool mc = run.vazuri_missing_typed && p == 2 && run.params.mc_vazuri && run.counting_missing_draws;
    const std::vector<int>& panel = run.cond_states[0];
    const std::vector<int>& row = run.cond_states[1];
    const site_index& table = sweep_sites(run);
    for (std::size_t x = 0; x < table.size(); ++x) {
        snp& s = table[x];
        if (!rule.visits(s)) continue;
        const int d1 = s.dip_state_1, d2 = s.dip_state_2;
        const int a = s.haps[static_cast<std::size_t>(panel[d1])][static_cast<std::size_t>(row[d1])] != 0;
        const int b = s.haps[static_cast<std::size_t>(panel[d2])][static_cast<std::size_t>(row[d2])] != 0;
        diploid::draw_alleles(run, s, p, ind, h, probs, a, b,
                              mc && diploid::in_output_range(run, table.position[x]));
    }
}

// The backward pass of both samplers: from the last informative site to the
// first, the pair of each site is drawn from the site's forward matrix F,
// given the pair drawn at the informative site t on its right with its
// forward value f_t and emission e_t. `kind` makes the draws and the
// values: first(s, F, position) draws the pair at the last site, step(t, s,
// pair, f_t, e_t, F) one step back, each storing the pair in s as (first,
// second) states; emission(s, a, pair) and value(F, pair) give the pair's
// emission (a = the states' alleles at s) and forward value.
template <typename Kind>
void walk_back(data& run, const site_index& table, const diploid_site_rule& rule, int K,
               diploid::forward_matrices& forward, Kind& kind) {
    std::uint8_t* a = run.walk_alleles.data();
    bool started = false;
    std::size_t t = 0;
    pair_draw pair;
    double f_t = 0.0, e_t = 0.0;
    for (std::size_t x = table.size(); x-- > 0;) {
        snp& s = table[x];
        if (!rule.visits(s)) continue;
        const double* F = forward.at(x);
        pair = started ? kind.step(table[t], s, pair, f_t, e_t, F) : kind.first(s, F, table.position[x]);
        started = true;
        gather_state_alleles(run, s, K, a, nullptr);
        e_t = kind.emission(s, a, pair);
        f_t = kind.value(F, pair);
        t = x;
    }
}

// Unordered pairs, with an orientation draw at each step back.
struct unordered_pairs {
    data& run;
    int ind, p, K;
    bool probs;
    const data::emission_table& E;

    pair_draw first(snp& s, const double* F, long position) {
        const pair_draw pair = diploid::draw_unordered_pair(run, F, K, position, ind, p);
        s.dip_state_1 = pair.o;
        s.dip_state_2 = pair.q;
        return pair;
    }
    pair_draw step(const snp& t, snp& s, pair_draw at_t, double f_t, double e_t, const double* F) {
        const pair_draw pair = diploid::step_unordered(run, t, p, K, at_t, f_t, e_t, F);
        diploid::orient(run, t, s, p, pair);
        return pair;
    }
    double emission(const snp& s, const std::uint8_t* a, pair_draw pair) {
        double e[3];
        genotype_emission(run, s, p - 1, ind, probs, E, e);
        return e[a[pair.o] + a[pair.q]];
    }
    double value(const double* F, pair_draw pair) const { return F[triangle_index(pair.o, pair.q)]; }
};

// Ordered pairs of a phase-known individual whose first haplotype is row
// `own`: at its phase-known sites the haploid emissions H of its two alleles.
struct ordered_pairs {
    data& run;
    int ind, p, K;
    bool probs;
    const data::emission_table& E;
    const data::emission_table& H;
    std::size_t own;

    pair_draw first(snp& s, const double* F, long position) {
        return placed(s, diploid::draw_ordered_pair(run, F, K, position, ind, p));
    }
    pair_draw step(const snp& t, snp& s, pair_draw at_t, double f_t, double e_t, const double* F) {
        return placed(s, diploid::step_ordered(run, t, p, K, at_t, f_t, e_t, F));
    }
    static pair_draw placed(snp& s, pair_draw pair) {
        s.dip_state_1 = pair.o;
        s.dip_state_2 = pair.q;
        return pair;
    }
    double emission(const snp& s, const std::uint8_t* a, pair_draw pair) {
        if (diploid::phase_known_at(s, p, ind)) {
            const std::vector<std::uint8_t>& mine = s.haps[static_cast<std::size_t>(p)];
            const int x1 = mine[own] <= 1 ? mine[own] : 2, x2 = mine[own + 1] <= 1 ? mine[own + 1] : 2;
            return H[a[pair.q]][x2] * H[a[pair.o]][x1];
        }
        double e[3];
        genotype_emission(run, s, p - 1, ind, probs, E, e);
        return e[a[pair.o] + a[pair.q]];
    }
    double value(const double* F, pair_draw pair) const {
        return F[static_cast<std::size_t>(pair.o) * static_cast<std::size_t>(K) + static_cast<std::size_t>(pair.q)];
    }
};

// The backward pass over unordered pairs.
void draw_unordered_path(data& run, int ind, int p) {
    const int K = run.n_states[1][p][p];
    if (K < 1) return;
    const data::emission_table E = run.mutation_matrix[1][p][p];
    const diploid_site_rule rule = diploid_sites(run, p);
    const bool probs = diploid::uses_probs(run, p);
    const site_index& table = diploid::prepare_walk(run, K);
    diploid::forward_matrices forward(run, ind, p, K, rule, probs, E);
    unordered_pairs kind{run, ind, p, K, probs, E};
    walk_back(run, table, rule, K, forward, kind);
}

}  // namespace

void data::sample_diplotype(const int& ind, const int& h, const int& p) {
    draw_unordered_path(*this, ind, p);
    draw_all_alleles(*this, ind, h, p);
}

void data::sample_diplotype_mem_save(const int& ind, const int& h, const int& p) { sample_diplotype(ind, h, p); }

void data::sample_diplotype_ordered(const int& ind, const int& h, const int& p) {
    const int K = n_states[1][p][p];
    if (K < 1) return;
    const emission_table E = mutation_matrix[1][p][p];
    const emission_table& H = mutation_matrix[0][p][p];
    const diploid_site_rule rule = diploid_sites(*this, p);
    const bool probs = diploid::uses_probs(*this, p);
    const site_index& table = diploid::prepare_walk(*this, K);
    diploid::forward_matrices forward(*this, ind, h, p, K, rule, probs, E, H);
    ordered_pairs kind{*this, ind, p, K, probs, E, H, static_cast<std::size_t>(h)};
    walk_back(*this, table, rule, K, forward, kind);
    draw_all_alleles(*this, ind, h, p);
}
