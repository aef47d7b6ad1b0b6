// The transition side of the copying model: at every site, for every update
// kind whose level holds the site, the weights of staying on a copying state
// or moving to another over the scaled recombination distance from the
// previous site of that level. Computed once per call, so the sweeps only
// multiply stored values.
#include <cmath>
#include <cstdio>

#include "data.h"
#include "setup/model_tables.h"
#include "setup/switch_tables.h"

// Here e is the probability of no switch, and the rest is shared equally among all states, the
// current one included. Hence stay + (states - 1) * move = 1: with 4 states and e = 0.5, move is
// 0.125, stay is 0.625, and 0.625 + 3 * 0.125 = 1.
haploid_step haploid_step_over(double rho, int states) {
    // No state to copy: nothing to step (such a kind is never swept).
    if (states < 1) return {0.0, 0.0, 0.0};
    const double e = std::exp(-rho / states);
    const double move = (1.0 - e) / states;
    return {move + e, move, e};
}

diploid_step diploid_step_over(double rho, int states) {
    diploid_step t{};
    // Returning the zeroed tables here avoids the division by zero below, so callers may pass a
    // kind that has no states.
    if (states < 1) return t;
    const double w = 1.0 / states;
    const double e2 = std::exp(-2.0 * rho * w);
    const double e = std::exp(-rho * w);
    const double s = 1.0 - e;
    const double q = 1.0 / (static_cast<double>(states) * static_cast<double>(states));
    // Indexed by how many of the two copies switch: none, one given copy, or both. With 2 states
    // and e = 0.5 the entries are 0.25, 0.125 and 0.0625.
    t.trans = {e2, w * s * e, q * s * s};
    const double b = s * w;
    t.single = {b + e, b};
    // The second entry is single[0] squared, and the first adds single[1] squared. With 2 states
    // and e = 0.5, single is {0.75, 0.25}, which gives 0.625 and 0.5625.
    t.stay = {2 * s * e * w + e * e + 2 * s * s * q, 2 * s * e * w + e * e + s * s * q};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            t.product[i][j] = t.single[i] * t.single[j];
            // Adds the weights of the two ways to pair the copies, (u, v) and (i, j), so
            // exchanging the two index pairs gives the same value.
            for (int u = 0; u < 2; ++u)
                for (int v = 0; v < 2; ++v)
                    t.unordered[i][j][u][v] = t.single[u] * t.single[v] + t.single[i] * t.single[j];
        }
    return t;
}

double step_distance(double from, double to, bool& negative) {
    const double rho = to - from;
    // Written as a negated comparison so that a NaN distance is replaced as well. A distance of
    // exactly zero is valid and passes through unchanged.
    negative = !(rho >= 0.0);
    return negative ? 2.2250738585072014e-308 : rho;
}

std::string negative_distance_warning(long from_position, double from_gen, long to_position,
                                      double to_gen) {
    char numbers[256];
    std::snprintf(numbers, sizeof numbers,
                  "%ld and %ld (with genetic map positions %.6f and %.6f, respectively) are "
                  "separated by negative genetic distance %.6f",
                  from_position, to_position, from_gen, to_gen, to_gen - from_gen);
    return std::string("WARNING: Positions ") + numbers +
           "; this will be set to a positive number just slightly larger than zero.";
}

void site_transitions::copy_haploid_to(snp& s) const {
    s.trans_haploid = trans_haploid;
    s.no_switch_haploid = no_switch_haploid;
}

void site_transitions::copy_diploid_to(snp& s) const {
    s.trans_diploid = trans_diploid;
    s.trans_diploid_single = trans_diploid_single;
    s.trans_diploid_stay = trans_diploid_stay;
    s.trans_diploid_product = trans_diploid_product;
    s.trans_diploid_unordered = trans_diploid_unordered;
}

// Needs a started chain and must run before advance, which overwrites the site being measured
// from. The parameter hides the member of the same name, hence this->position in the warning.
double level_chain::step_to(data& run, long position, const snp& s) {
    bool negative = false;
    const double rho = step_distance(gen_pos, s.map_position, negative);
    if (negative) run.warning(negative_distance_warning(this->position, gen_pos, position, s.map_position));
    return rho;
}

// Stores the site's own map position even after a negative step, so the next distance is measured
// from the real value and not from the replacement.
void level_chain::advance(long to_position, const snp& s) {
    started = true;
    position = to_position;
    gen_pos = s.map_position;
}

void data::set_switch_rates(bool family) {
    const parameters& p = params;
    const bool panel0 = has_panel0(), panel1 = has_panel1(), haploid2 = panel2_has_haploids();
    const bool panel1_type0 = p.use_panel1_for_type0_imputation && !p.stage_one;
    if (panel1_type0 && !panel1)
        fail("ERROR: The -use_panel1_for_type0_imputation option needs a second reference panel "
             "(-g_ref, or a second -h file).");
    say("\n-setting switch rates\n");
    // Only the state counts depend on family; distances and levels are the same for both.
    const auto& k = family ? n_states_family : n_states;
    const bool level0_kind = panel0 && (!p.use_panel1_for_type0_imputation || p.selfcheck > 0 || p.stage_one);

    site_transitions work;  // the current value of every table, zeros at first
    level_chain chain[3];
    bool first = true;
    for_each_site([&](long position, snp& s) {
        // A bound site gets no tables and enters no chain, but it clears first. If it leads the
        // walk, the next site goes through the main path, where it starts its chains and receives
        // the zeroed tables.
        if (s.type == type_bound) {
            first = false;
            return;
        }
        // Each level measures distance between its own sites, so a site outside a level is stepped
        // over and the next step of that level spans the whole gap.
        const bool in_level[3] = {panel0, panel1 && s.type >= 1 && !s.p1_masked, s.type >= 2};
        if (first) {
            first = false;
            for (int level = 0; level < 3; ++level)
                if (in_level[level]) chain[level].advance(position, s);
            return;
        }
        if (in_level[0]) {
            if (chain[0].started) {
                const double rho = chain[0].step_to(*this, position, s);
                if (level0_kind) put_haploid(work, 2, 0, haploid_step_over(rho, k[0][2][0]));
                // The type-0 pass of Panel 1 runs in the first stage too.
                if (p.use_panel1_for_type0_imputation && panel1)
                    put_haploid(work, 1, 0, haploid_step_over(rho, k[0][1][0]));
                // Kind [2][1] is written either here, over Panel 0 distances, or in the level 1
                // block below, over Panel 1 distances; the opposite tests on panel1_type0 keep the
                // two from overwriting each other.
                if (panel1_type0) put_haploid(work, 2, 1, haploid_step_over(rho, k[0][2][1]));
                if (update_panel0) put_haploid(work, 0, 0, haploid_step_over(rho, k[0][0][0]));
            }
            chain[0].advance(position, s);
        }
        if (in_level[1]) {
            if (chain[1].started) {
                const double rho = chain[1].step_to(*this, position, s);
                if (!panel1_type0) put_haploid(work, 2, 1, haploid_step_over(rho, k[0][2][1]));
                put_diploid(work, 0, diploid_step_over(rho, k[1][1][1]));
            }
            chain[1].advance(position, s);
        }
        if (in_level[2]) {
            if (chain[2].started) {
                const double rho = chain[2].step_to(*this, position, s);
                if (haploid2) put_haploid(work, 2, 2, haploid_step_over(rho, k[0][2][2]));
                put_diploid(work, 1, diploid_step_over(rho, k[1][2][2]));
            }
            chain[2].advance(position, s);
        }
        // The whole working tables are copied, so a kind whose level does not hold this site keeps
        // the value from its last step, or zero if it has had none.
        if (panel0 || panel1 || (s.type >= 2 && haploid2)) work.copy_haploid_to(s);
        if (s.type >= 1) work.copy_diploid_to(s);
    });
}
