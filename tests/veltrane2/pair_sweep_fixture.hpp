// Tiny panels for the diploid sweeps: a run object whose frozen site table,
// copying states and model tables a test sets by hand, and a brute-force sum
// over every pair of copying paths of the two haplotypes.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data.h"
#include "setup/model_tables.h"

namespace pair_fixture {

// One site: its type, the allele copied by each state (the states are Panel 0
// haplotypes 0..K-1), the individual's genotype call (3 missing), its
// genotype-probability weights (used under -prob_g) and its known alleles
// (-1: not known), and the recombination distance from the previous site.
struct site {
    int type = 2;
    std::vector<std::uint8_t> alleles;
    int genotype = 3;
    std::array<double, 3> probs{{1.0, 1.0, 1.0}};
    double rho = 0.3;
    int known_a = -1, known_b = -1;
};

// The emission tables used by every tiny panel.
inline data::emission_table genotype_table() { return diploid_emission(0.07); }
inline std::array<std::array<double, 3>, 2> allele_table() { return haploid_emission(0.07); }

// Fills `run` for one phase-known Panel 2 individual (index 0, haplotype rows 0 and 1)
// swept with K states over `sites` (positions 100, 200, ...). `square` sizes
// the pair storage for ordered pairs.
inline void build(data& run, const std::vector<site>& sites, int K, bool square = false) {
    run.type_bound = 3;
    run.n_states.assign(2, std::vector<std::vector<int>>(3, std::vector<int>(3, -1)));
    run.n_states[1][2][2] = K;
    run.mutation_matrix[1][2][2] = genotype_table();
    const auto haploid = allele_table();
    for (int a = 0; a < 2; ++a)
        for (int y = 0; y < 3; ++y) run.mutation_matrix[0][2][2][a][y] = haploid[a][y];
    run.cond_states.assign(2, std::vector<int>(static_cast<std::size_t>(K) + 1, -1));
    for (int m = 0; m < K; ++m) {
        run.cond_states[0][static_cast<std::size_t>(m)] = 0;
        run.cond_states[1][static_cast<std::size_t>(m)] = m;
    }
    const std::size_t k = static_cast<std::size_t>(K);
    run.max_dip_states = K;
    run.pair_forward.assign(square ? k * k : k * (k + 1) / 2, 0.0);
    for (auto* v : {&run.pair_state_sums, &run.pair_state_sums_next, &run.pair_diagonal, &run.pair_diagonal_next})
        v->assign(k, 0.0);
    run.sites.clear();
    run.site_positions.clear();
    long position = 100;
    for (const site& t : sites) {
        snp s;
        s.type = s.hap_type = t.type;
        s.haps = {t.alleles, {}, {static_cast<std::uint8_t>(t.known_a < 0 ? 0 : t.known_a),
                                  static_cast<std::uint8_t>(t.known_b < 0 ? 0 : t.known_b)}};
        s.gen_calls = {{}, {static_cast<std::uint8_t>(t.genotype)}};
        s.geno_probs = {{}, {t.probs[0], t.probs[1], t.probs[2]}};
        s.p2_phase_known = {t.known_a >= 0};
        s.trans_diploid[1] = diploid_step_over(t.rho, K).trans;
        run.sites.push_back(s);
        run.site_positions.push_back(position);
        position += 100;
    }
    run.sites_frozen = true;
    run.phase_known_panel2 = {true};
}

// The sites of `sites` that a Panel 2 sweep visits when the type bound is 3.
inline std::vector<std::size_t> visited(const std::vector<site>& sites) {
    std::vector<std::size_t> out;
    for (std::size_t l = 0; l < sites.size(); ++l)
        if (sites[l].type == 2) out.push_back(l);
    return out;
}

// Emission of the ordered pair (i, j) at a site: the known alleles when given,
// else the genotype (or its probability weights under `probs`).
inline double emission(const site& t, int i, int j, bool probs) {
    const int ai = t.alleles[static_cast<std::size_t>(i)], aj = t.alleles[static_cast<std::size_t>(j)];
    if (t.known_a >= 0) {
        const auto h = allele_table();
        return h[ai][t.known_a] * h[aj][t.known_b];
    }
    if (probs) return t.probs[static_cast<std::size_t>(ai + aj)];
    return genotype_table()[static_cast<std::size_t>(ai + aj)][static_cast<std::size_t>(t.genotype)];
}

// One copying chain over distance rho with K states: it keeps its state with
// chance exp(-rho/K), else jumps to a state drawn evenly (itself included).
inline double chain_step(double rho, int K, int from, int to) {
    const double keep = std::exp(-rho / K);
    return (from == to ? keep : 0.0) + (1.0 - keep) / K;
}

// The step of the phase-known sweeps' ordered pairs from (a, b) to (i, j),
// with (x0, x1, x2) the site's diploid weights: x0 when both keep their
// states, x1 for each of a and b that equals i and each that equals j, plus
// x2. (Not the product of two chains: a state kept by either haplotype
// counts for both.)
inline double ordered_rule_step(double rho, int K, int a, int b, int i, int j) {
    const auto x = diploid_step_over(rho, K).trans;
    return x[0] * (a == i && b == j) + x[1] * ((a == i) + (b == i) + (a == j) + (b == j)) + x[2];
}

// The step of a pair of paths: two independent chains, or the phase-known rule.
inline double pair_path_step(double rho, int K, int a, int b, int i, int j, bool ordered_rule) {
    if (ordered_rule) return ordered_rule_step(rho, K, a, b, i, j);
    return chain_step(rho, K, a, i) * chain_step(rho, K, b, j);
}

// Forward values by brute force: for each visited site v, the K x K matrix of
// the sum, over every pair of state paths of the two haplotypes ending in
// (i, j) there, of (1/K^2) x the two chains' steps x the emissions so far.
inline std::vector<std::vector<double>> brute_forward(const std::vector<site>& sites, int K, bool probs,
                                                     bool ordered_rule = false) {
    const std::vector<std::size_t> v = visited(sites);
    std::vector<std::vector<double>> out;
    const int pairs = K * K;
    for (std::size_t end = 0; end < v.size(); ++end) {
        std::vector<double> m(static_cast<std::size_t>(pairs), 0.0);
        long paths = 1;
        for (std::size_t l = 0; l <= end; ++l) paths *= pairs;
        for (long code = 0; code < paths; ++code) {
            long c = code;
            double w = 1.0 / pairs;
            int pi = -1, pj = -1;
            for (std::size_t l = 0; l <= end; ++l) {
                const int pair = static_cast<int>(c % pairs);
                c /= pairs;
                const int i = pair / K, j = pair % K;
                const site& t = sites[v[l]];
                if (l > 0) w *= pair_path_step(t.rho, K, pi, pj, i, j, ordered_rule);
                w *= emission(t, i, j, probs);
                pi = i;
                pj = j;
            }
            m[static_cast<std::size_t>(pi * K + pj)] += w;
        }
        out.push_back(m);
    }
    return out;
}

// Every pair of full state paths over the visited sites: calls
// visit(path, weight) with path[v] = i * K + j at visited site v and the
// weight (1/K^2) x the steps (pair_path_step) x emit(v, i, j).
template <class Emit, class Visit>
void each_path_pair(const std::vector<site>& sites, int K, bool ordered_rule, Emit emit, Visit visit) {
    const std::vector<std::size_t> v = visited(sites);
    const int pairs = K * K;
    long paths = 1;
    for (std::size_t l = 0; l < v.size(); ++l) paths *= pairs;
    std::vector<int> path(v.size());
    for (long code = 0; code < paths; ++code) {
        long c = code;
        double w = 1.0 / pairs;
        for (std::size_t l = 0; l < v.size(); ++l) {
            path[l] = static_cast<int>(c % pairs);
            c /= pairs;
            const int i = path[l] / K, j = path[l] % K;
            if (l > 0) {
                const double rho = sites[v[l]].rho;
                w *= pair_path_step(rho, K, path[l - 1] / K, path[l - 1] % K, i, j, ordered_rule);
            }
            w *= emit(l, i, j);
        }
        visit(path, w);
    }
}

// Posterior of every ordered pair at every visited site, each site's K x K
// matrix normalised to sum 1.
inline std::vector<std::vector<double>> brute_posterior(const std::vector<site>& sites, int K, bool probs,
                                                       bool ordered_rule) {
    const std::vector<std::size_t> v = visited(sites);
    std::vector<std::vector<double>> out(v.size(), std::vector<double>(static_cast<std::size_t>(K * K), 0.0));
    double total = 0.0;
    each_path_pair(
        sites, K, ordered_rule, [&](std::size_t l, int i, int j) { return emission(sites[v[l]], i, j, probs); },
        [&](const std::vector<int>& path, double w) {
            for (std::size_t l = 0; l < path.size(); ++l) out[l][static_cast<std::size_t>(path[l])] += w;
            total += w;
        });
    for (auto& m : out)
        for (double& x : m) x /= total;
    return out;
}

}  // namespace pair_fixture
