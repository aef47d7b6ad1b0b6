// The separate backward sweep over unordered pairs ("-use_old_code"): turns
// the forward matrices that the forward sweep kept at every informative site
// into pair posteriors, and the genotype probabilities drawn from them at the
// typed study sites.
#include <algorithm>
#include <cstdint>

#include "engine/diploid_walk.h"
#include "engine/diplotype_steps.h"

void data::backward_sweep_phasing(int ind, int p) {
    const int K = n_states[1][p][p];
    if (K < 1) return;
    const emission_table E = mutation_matrix[1][p][p];
    const diploid_site_rule rule = diploid_sites(*this, p);
    const bool probs = diploid::uses_probs(*this, p);
    const site_index& table = diploid::prepare_walk(*this, K);
    double* B = pair_backward.data();
    std::uint8_t* a_next = walk_alleles_next.data();
    const std::size_t n = triangle_size(K);
    const std::size_t row = static_cast<std::size_t>(p - 1);
    // Under "-mem_save_1" the sites between checkpoints are recomputed, and
    // their posteriors stored like the others' for the readers that follow.
    diploid::forward_matrices forward(*this, ind, p, K, rule, probs, E);

    bool started = false;
    std::size_t next = 0;
    double e_next[3] = {0.0, 0.0, 0.0};
    for (std::size_t x = table.size(); x-- > 0;) {
        snp& s = table[x];
        if (!rule.visits(s)) continue;
        double* F = forward.at(x);
        if (!started) {
            std::fill(B, B + n, 1.0);
            started = true;
        } else {
            diploid::backward_pair_step(*this, K, e_next, a_next, table[next].trans_diploid[row], F,
                                        "diploid backward sweep", table.position[next], ind, p);
        }
        if (!forward.kept(x)) {
            if (s.fwd_dip.size() < n) s.fwd_dip.resize(n);
            for (std::size_t k = 0; k < n; ++k) s.fwd_dip[k] = F[k];
        }
        gather_state_alleles(*this, s, K, a_next, nullptr);
        genotype_emission(*this, s, p - 1, ind, probs, E, e_next);
        next = x;
    }
}

void data::calculate_genotype_probs(int ind, int dip, int p, int src) {
    const int K = n_states[dip][p][src];
    if (K < 1) return;
    const emission_table E = mutation_matrix[dip][p][src];
    const bool probs = diploid::uses_probs(*this, p);
    const site_index& table = diploid::prepare_walk(*this, K);
    std::uint8_t* a = walk_alleles.data();
    const std::size_t n = triangle_size(K);
    for (std::size_t x = 0; x < table.size(); ++x) {
        const long position = table.position[x];
        if (!diploid::in_output_range(*this, position)) {
            if (position > (params.include_buffer_in_output ? region_end : interval_end)) break;
            continue;
        }
        snp& s = table[x];
        if (s.type < src || s.type == type_bound || s.fwd_dip.size() < n) continue;
        gather_state_alleles(*this, s, K, a, nullptr);
        double e[3];
        genotype_emission(*this, s, p - 1, ind, probs, E, e);
        diploid::add_genotype_probs(*this, s, p, ind, K, a, s.fwd_dip.data(), e, E);
    }
}
