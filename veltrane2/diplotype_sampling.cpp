// Diplotype sampling after a diploid forward sweep: a backward pass draws a
// path of copying-state pairs from the last informative site to the first,
// then a forward pass draws the individual's two alleles wherever its data
// leave them open. Unordered pairs (with an orientation draw at each step)
// for individuals of unknown phase, ordered pairs for phase-known ones.
// Under "-mem_save_1" the forward matrices between checkpoints are
// recomputed block by block; the draws are the same.
#include <cstdint>

#include "diploid_walk.h"
#include "diplotype_steps.h"

using diploid::pair_draw;

namespace {

// The allele pass: every informative site in position order, alleles drawn
// from the states of the pair stored there.
void draw_all_alleles(data& run, int ind, int h, int p) {
    const diploid_site_rule rule = diploid_sites(run, p);
    const bool probs = diploid::uses_probs(run, p);
    const bool mc = run.vazuri_missing_typed && p == 2 && run.params.mc_vazuri;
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

// The backward pass over unordered pairs.
void draw_unordered_path(data& run, int ind, int p) {
    const int K = run.n_states[1][p][p];
    if (K < 1) return;
    const data::emission_table E = run.mutation_matrix[1][p][p];
    const diploid_site_rule rule = diploid_sites(run, p);
    const bool probs = diploid::uses_probs(run, p);
    const site_index& table = diploid::prepare_walk(run, K);
    std::uint8_t* a = run.walk_alleles.data();
    diploid::forward_matrices forward(run, ind, p, K, rule, probs, E);

    bool started = false;
    std::size_t t = 0;
    pair_draw pair;
    double f_t = 0.0, e_t = 0.0;
    for (std::size_t x = table.size(); x-- > 0;) {
        snp& s = table[x];
        if (!rule.visits(s)) continue;
        const double* F = forward.at(x);
        if (!started) {
            pair = diploid::draw_unordered_pair(run, F, K, table.position[x], ind, p);
            s.dip_state_1 = pair.o;
            s.dip_state_2 = pair.q;
            started = true;
        } else {
            pair = diploid::step_unordered(run, table[t], p, K, pair, f_t, e_t, F);
            diploid::orient(run, table[t], s, p, pair);
        }
        gather_state_alleles(run, s, K, a, nullptr);
        double e[3];
        genotype_emission(run, s, p - 1, ind, probs, E, e);
        f_t = F[triangle_index(pair.o, pair.q)];
        e_t = e[a[pair.o] + a[pair.q]];
        t = x;
    }
}

}  // namespace

void data::sample_diplotype(const int& ind, const int& h, const int& p) {
    draw_unordered_path(*this, ind, p);
    draw_all_alleles(*this, ind, h, p);
}

void data::sample_diplotype_mem_save(const int& ind, const int& h, const int& p) {
    draw_unordered_path(*this, ind, p);
    draw_all_alleles(*this, ind, h, p);
}

void data::sample_diplotype_ordered(const int& ind, const int& h, const int& p) {
    const int K = n_states[1][p][p];
    if (K < 1) return;
    const emission_table E = mutation_matrix[1][p][p];
    const emission_table& H = mutation_matrix[0][p][p];
    const diploid_site_rule rule = diploid_sites(*this, p);
    const bool probs = diploid::uses_probs(*this, p);
    const site_index& table = diploid::prepare_walk(*this, K);
    std::uint8_t* a = walk_alleles.data();
    const std::size_t own = static_cast<std::size_t>(h);
    diploid::forward_matrices forward(*this, ind, h, p, K, rule, probs, E, H);

    bool started = false;
    std::size_t t = 0;
    pair_draw pair;
    double f_t = 0.0, e_t = 0.0;
    for (std::size_t x = table.size(); x-- > 0;) {
        snp& s = table[x];
        if (!rule.visits(s)) continue;
        const double* F = forward.at(x);
        if (!started) {
            pair = diploid::draw_ordered_pair(*this, F, K, table.position[x], ind, p);
            started = true;
        } else {
            pair = diploid::step_ordered(*this, table[t], p, K, pair, f_t, e_t, F);
        }
        s.dip_state_1 = pair.o;
        s.dip_state_2 = pair.q;
        gather_state_alleles(*this, s, K, a, nullptr);
        if (diploid::phase_known_at(s, p, ind)) {
            const std::vector<std::uint8_t>& mine = s.haps[static_cast<std::size_t>(p)];
            const int x1 = mine[own] <= 1 ? mine[own] : 2, x2 = mine[own + 1] <= 1 ? mine[own + 1] : 2;
            e_t = H[a[pair.q]][x2] * H[a[pair.o]][x1];
        } else {
            double e[3];
            genotype_emission(*this, s, p - 1, ind, probs, E, e);
            e_t = e[a[pair.o] + a[pair.q]];
        }
        f_t = F[static_cast<std::size_t>(pair.o) * static_cast<std::size_t>(K) + static_cast<std::size_t>(pair.q)];
        t = x;
    }
    draw_all_alleles(*this, ind, h, p);
}
