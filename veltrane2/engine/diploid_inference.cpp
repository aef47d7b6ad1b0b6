// The default update of a diploid individual of unknown phase: one backward
// walk over the informative sites after its forward sweep that, as asked,
// draws a new path of copying-state pairs with the individual's alleles,
// turns the forward matrices into pair posteriors, and adds the genotype
// probabilities at the sites of the output range.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/diploid_walk.h"
#include "engine/diplotype_steps.h"

namespace {

// Prefetches, over the next three sites of a walk from right to left (index
// v - 3 down to v - 1 of `visited`), what a drawing step reads and writes
// there: the record's fields, then the heads of its allele and genotype
// arrays, then the individual's allele bytes and call. Inlined by force: a
// separate function whose only effect is a prefetch would be dropped.
__attribute__((always_inline)) inline void prefetch_walk(const site_index& table,
                                                         const std::vector<std::size_t>& visited, std::size_t v,
                                                         int p, int ind, int h) {
    if (v >= 3) {
        const snp& s = table[visited[v - 3]];
        __builtin_prefetch(&s.haps);
        __builtin_prefetch(&s.gen_calls);
        __builtin_prefetch(&s.trans_diploid_stay);
        __builtin_prefetch(&s.dip_state_1);
        __builtin_prefetch(&s.p2_phase_known);
    }
    if (v >= 2) {
        const snp& s = table[visited[v - 2]];
        __builtin_prefetch(s.haps.data());
        __builtin_prefetch(s.gen_calls.data());
    }
    if (v >= 1) {
        const snp& s = table[visited[v - 1]];
        const std::size_t q = static_cast<std::size_t>(p), r = static_cast<std::size_t>(p - 1);
        if (q < s.haps.size() && static_cast<std::size_t>(h) < s.haps[q].size())
            __builtin_prefetch(s.haps[q].data() + h, 1);
        if (r < s.gen_calls.size() && static_cast<std::size_t>(ind) < s.gen_calls[r].size())
            __builtin_prefetch(s.gen_calls[r].data() + ind);
    }
}

}  // namespace

void data::infer_recursive_diploid(const bool& sample, const bool& posterior, const bool& genotype_probs,
                                   const int& ind, const int& h, const int& p) {
    const int K = n_states[1][p][p];
    if (K < 1) return;
    const emission_table E = mutation_matrix[1][p][p];
    const diploid_site_rule rule = diploid_sites(*this, p);
    const bool probs = diploid::uses_probs(*this, p);
    const bool mc = vazuri_missing_typed && p == 2 && params.mc_vazuri && counting_missing_draws;
    const site_index& table = diploid::prepare_walk(*this, K);
    double* B = pair_backward.data();
    std::uint8_t* gathered = walk_alleles.data();       // the states' alleles gathered at x
    std::uint8_t* gathered_r = walk_alleles_next.data();  // ... at r, the site visited before
    const std::size_t n = triangle_size(K);
    const std::size_t row = static_cast<std::size_t>(p - 1);
    diploid::forward_matrices forward(*this, ind, p, K, rule, probs, E);
    // A walk that only draws, after a sweep that kept its records, reads one
    // pair's value per site and a whole matrix only where the pair changes.
    const bool values_only = forward.from_records() && !posterior && !genotype_probs;

    bool started = false;
    std::size_t r = 0;
    diploid::pair_draw pair;
    double f_r = 0.0;
    double e[3] = {0.0, 0.0, 0.0}, e_r[3] = {0.0, 0.0, 0.0};
    const std::vector<std::size_t>& visited = visited_sites(*this, rule);
    // After a sweep that kept its records, the states' alleles and the
    // emissions of each site are read from them (the same values the sweep
    // gathered) rather than from the site records again.
    const pair_sweep_records* records = forward.from_records() ? &pair_records : nullptr;
    if (records && records->visits() != visited.size())
        fail("ERROR: The diploid backward walk visits other sites than its forward sweep. Please contact the "
             "authors for assistance.");
    const std::uint8_t* a = nullptr;    // alleles of the states at x
    const std::uint8_t* a_r = nullptr;  // ... at r
    for (std::size_t v = visited.size(); v-- > 0;) {
        const std::size_t x = visited[v];
        snp& s = table[x];
        if (values_only) prefetch_walk(table, visited, v, p, ind, h);
        double* F = values_only ? nullptr : forward.at(x);
        if (records) {
            a = records->alleles(v);
        } else {
            gather_state_alleles(*this, s, K, gathered, nullptr);
            a = gathered;
        }
        if (records && v > 0) {
            const double* recorded = records->inputs(v).emission;
            e[0] = recorded[0], e[1] = recorded[1], e[2] = recorded[2];
        } else {
            genotype_emission(*this, s, p - 1, ind, probs, E, e);
        }

        if (sample) {
            if (!started) {
                if (!F) F = forward.at(x);
                pair = diploid::draw_unordered_pair(*this, F, K, table.position[x], ind, p);
                s.dip_state_1 = pair.o;
                s.dip_state_2 = pair.q;
            } else {
                const snp& t = table[r];
                const double f_s = F ? F[triangle_index(pair.o, pair.q)] : forward.value(x, pair.o, pair.q);
                const diploid::unordered_stay stay =
                    diploid::stay_unordered(*this, t, p, pair, f_r, e_r[a_r[pair.o] + a_r[pair.q]], f_s);
                if (stay.stays) {
                    f_r = f_s;
                } else {
                    if (!F) F = forward.at(x);
                    pair = diploid::switch_unordered(t, p, K, pair, stay, F);
                }
                diploid::orient(*this, t, s, p, pair);
            }
            diploid::draw_alleles(*this, s, p, ind, h, probs, a[s.dip_state_1], a[s.dip_state_2],
                                  mc && diploid::in_output_range(*this, table.position[x]));
            if (F) f_r = F[triangle_index(pair.o, pair.q)];
        }

        if (posterior) {
            if (!started)
                std::fill(B, B + n, 1.0);
            else
                diploid::backward_pair_step(*this, K, e_r, a_r, table[r].trans_diploid[row], F,
                                            "diploid backward walk", table.position[r], ind, p);
        }

        if (genotype_probs && diploid::in_output_range(*this, table.position[x]))
            diploid::add_genotype_probs(*this, s, p, ind, K, a, F, e, E);

        started = true;
        r = x;
        a_r = a;
        std::swap(gathered, gathered_r);
        e_r[0] = e[0], e_r[1] = e[1], e_r[2] = e[2];
    }
}
