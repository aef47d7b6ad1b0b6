// A tiny diploid copying problem for the tests of the backward walks and the
// samplers: K copying states (Panel 0 haplotypes) with given alleles, one or
// two study individuals with genotypes, per-site switch distances, and the
// exact answers worked out by enumerating every pair of copying paths.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "data.h"
#include "random.h"
#include "setup/model_tables.h"
#include "setup/switch_tables.h"

namespace diploid_fixture {

// Installs a generator for one test and removes it afterwards.
struct installed {
    explicit installed(double seed) : generator(seed) { Random::Set(generator); }
    ~installed() { Random::RNG = nullptr; }
    MT generator;
};

struct problem {
    int K = 2;
    double lambda = 0.1;
    std::vector<std::vector<int>> alleles;  // [site][state]
    std::vector<double> rho;                // [site]: distance from the previous site
    std::vector<int> genotypes;             // [site]: individual 0's code (3 missing)
    // Phase-known sites of individual 0 (ordered tests): known alleles per site, -1 = not known.
    std::vector<std::array<int, 2>> known;
    // Emission weights of input genotype probabilities per site and copies of
    // allele 1 ("-prob_g"); empty: the genotype codes.
    std::vector<std::array<double, 3>> weights;
    int L() const { return static_cast<int>(alleles.size()); }
};

// The per-haplotype mutation model: probability of observing allele x on a
// haplotype that copies allele a.
inline double copy_prob(const problem& pr, int x, int a) { return x == a ? 1 - pr.lambda : pr.lambda; }

// The genotype emission of a pair carrying `sigma` copies of allele 1: the
// sum over the allele pairs that make genotype g (1 when missing).
inline double genotype_emission(const problem& pr, int sigma, int g) {
    if (g == 3) return 1.0;
    const int a = sigma >= 1 ? 1 : 0, b = sigma == 2 ? 1 : 0;
    double e = 0;
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            if (x + y == g) e += copy_prob(pr, x, a) * copy_prob(pr, y, b);
    return e;
}

// One chain's step over distance rho with K states: stay or move to one
// given state (exp(-rho / K) kept, otherwise uniform).
inline double chain_step(const problem& pr, double rho, int from, int to) {
    const double E = std::exp(-rho / pr.K);
    return (from == to ? E : 0.0) + (1 - E) / pr.K;
}

// The emission of ordered states (i, j) at site x for individual 0.
inline double pair_weight(const problem& pr, int x, int i, int j, bool leave_out = false) {
    if (leave_out) return 1.0;
    const int ai = pr.alleles[x][i], aj = pr.alleles[x][j];
    if (!pr.known.empty() && pr.known[x][0] >= 0)
        return copy_prob(pr, pr.known[x][0], ai) * copy_prob(pr, pr.known[x][1], aj);
    if (!pr.weights.empty()) return pr.weights[x][ai + aj];
    return genotype_emission(pr, ai + aj, pr.genotypes[x]);
}

// Calls visit(path1, path2, weight) for every ordered pair of copying paths
// over sites 0..last, weight = prior x transitions x emissions (site
// `left_out`'s emission omitted when it is >= 0).
inline void for_each_path_pair(const problem& pr, int last, int left_out,
                               const std::function<void(const std::vector<int>&, const std::vector<int>&, double)>& visit) {
    const int n = last + 1;
    std::vector<int> p1(n, 0), p2(n, 0);
    long total = 1;
    for (int k = 0; k < 2 * n; ++k) total *= pr.K;
    for (long code = 0; code < total; ++code) {
        long c = code;
        for (int x = 0; x < n; ++x) {
            p1[x] = static_cast<int>(c % pr.K), c /= pr.K;
            p2[x] = static_cast<int>(c % pr.K), c /= pr.K;
        }
        double w = 1.0 / (pr.K * pr.K);
        for (int x = 0; x < n; ++x) {
            if (x > 0) w *= chain_step(pr, pr.rho[x], p1[x - 1], p1[x]) * chain_step(pr, pr.rho[x], p2[x - 1], p2[x]);
            w *= pair_weight(pr, x, p1[x], p2[x], x == left_out);
        }
        visit(p1, p2, w);
    }
}

// Forward values of site x by enumeration: ordered K x K (row = first
// haplotype's state), and folded onto the lower triangle (both orders of an
// off-diagonal pair together).
inline std::vector<double> ordered_forward(const problem& pr, int x) {
    std::vector<double> F(static_cast<std::size_t>(pr.K * pr.K), 0.0);
    for_each_path_pair(pr, x, -1, [&](const std::vector<int>& a, const std::vector<int>& b, double w) {
        F[static_cast<std::size_t>(a[x] * pr.K + b[x])] += w;
    });
    return F;
}
inline std::vector<double> fold(const problem& pr, const std::vector<double>& ordered) {
    std::vector<double> F;
    for (int i = 0; i < pr.K; ++i)
        for (int j = 0; j <= i; ++j)
            F.push_back(i == j ? ordered[static_cast<std::size_t>(i * pr.K + i)]
                               : ordered[static_cast<std::size_t>(i * pr.K + j)] + ordered[static_cast<std::size_t>(j * pr.K + i)]);
    return F;
}

// Exact leave-one-out genotype distribution of individual 0 at site x.
inline std::array<double, 3> genotype_posterior(const problem& pr, int x) {
    std::array<double, 3> d{0, 0, 0};
    for_each_path_pair(pr, pr.L() - 1, x, [&](const std::vector<int>& a, const std::vector<int>& b, double w) {
        const int sigma = pr.alleles[x][a[x]] + pr.alleles[x][b[x]];
        for (int g = 0; g < 3; ++g) d[g] += w * genotype_emission(pr, sigma, g);
    });
    const double sum = d[0] + d[1] + d[2];
    for (double& v : d) v /= sum;
    return d;
}

// Exact posterior of the unordered pair of states at site x (folded triangle,
// normalised).
inline std::vector<double> pair_posterior(const problem& pr, int x) {
    std::vector<double> ordered(static_cast<std::size_t>(pr.K * pr.K), 0.0);
    double sum = 0;
    for_each_path_pair(pr, pr.L() - 1, -1, [&](const std::vector<int>& a, const std::vector<int>& b, double w) {
        ordered[static_cast<std::size_t>(a[x] * pr.K + b[x])] += w;
        sum += w;
    });
    for (double& v : ordered) v /= sum;
    return fold(pr, ordered);
}

// A run holding the problem: sites at positions 100, 200, ... of type 2 (a
// reference panel present), states = Panel 0 haplotypes 0..K-1, `inds`
// study individuals (all with individual 0's genotypes), diploid kind [1][2][2].
inline void build(data& run, const problem& pr, int inds = 1) {
    const int K = pr.K;
    run.type_bound = 3;
    run.has_reference = true;
    run.output_types.assign(4, true);
    run.region_start = run.interval_start = 1;
    run.region_end = run.interval_end = 1000000;
    run.n_haps_panel0 = K;
    run.n_inds_panel2 = inds;
    run.n_haps_panel2 = 2 * inds;
    run.n_states[1][2][2] = K;
    run.max_dip_states = K;
    run.cond_states = {std::vector<int>(K + 1, 0), std::vector<int>(K + 1, 0)};
    for (int m = 0; m < K; ++m) run.cond_states[1][m] = m;
    run.cond_states[0][K] = run.cond_states[1][K] = -1;
    const auto E = diploid_emission(pr.lambda);
    for (int s = 0; s < 3; ++s)
        for (int g = 0; g < 4; ++g) run.mutation_matrix[1][2][2][s][g] = E[s][g];
    const auto H = haploid_emission(pr.lambda);
    for (int a = 0; a < 2; ++a)
        for (int y = 0; y < 3; ++y) run.mutation_matrix[0][2][2][a][y] = H[a][y];
    // The ordered allele-pair tables from the per-haplotype model.
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            run.ordered_emission_00[1][a][b] = copy_prob(pr, 0, a) * copy_prob(pr, 0, b);
            run.ordered_emission_01[1][a][b] = copy_prob(pr, 0, a) * copy_prob(pr, 1, b);
            run.ordered_emission_10[1][a][b] = copy_prob(pr, 1, a) * copy_prob(pr, 0, b);
            run.ordered_emission_11[1][a][b] = copy_prob(pr, 1, a) * copy_prob(pr, 1, b);
        }
    run.pair_forward.assign(static_cast<std::size_t>(K * K), 0.0);
    run.pair_state_sums.assign(K, 0.0);
    run.pair_state_sums_next.assign(K, 0.0);
    run.pair_diagonal.assign(K, 0.0);
    run.pair_diagonal_next.assign(K, 0.0);
    run.sites.clear();
    run.site_positions.clear();
    for (int x = 0; x < pr.L(); ++x) {
        snp s;
        s.type = s.hap_type = 2;
        s.haps.assign(3, {});
        for (int m = 0; m < K; ++m) s.haps[0].push_back(static_cast<std::uint8_t>(pr.alleles[x][m]));
        const int g = pr.genotypes[x];
        s.gen_calls.assign(2, {});
        s.gen_probs.assign(2, {});
        s.gen_calls[1].assign(static_cast<std::size_t>(inds), static_cast<std::uint8_t>(g));
        // Starting alleles that agree with the genotype.
        for (int i = 0; i < inds; ++i) {
            s.haps[2].push_back(g == 2 ? 1 : 0);
            s.haps[2].push_back(g == 0 || g == 3 ? 0 : 1);
        }
        if (!pr.known.empty()) {
            s.p2_phase_known.assign(static_cast<std::size_t>(inds), false);
            if (pr.known[x][0] >= 0) {
                s.p2_phase_known[0] = true;
                s.haps[2][0] = static_cast<std::uint8_t>(pr.known[x][0]);
                s.haps[2][1] = static_cast<std::uint8_t>(pr.known[x][1]);
            }
        }
        if (!pr.weights.empty()) {
            s.geno_probs.assign(2, {});
            for (int i = 0; i < inds; ++i)
                for (int k = 0; k < 3; ++k) s.geno_probs[1].push_back(pr.weights[x][k]);
        }
        put_diploid(s, 1, diploid_step_over(pr.rho[x], K));
        s.gt_sums.assign(2, static_cast<std::size_t>(inds), 0.0);
        s.gt_counts.assign(2, static_cast<std::size_t>(inds), 0);
        run.sites.push_back(std::move(s));
        run.site_positions.push_back(100L * (x + 1));
    }
    run.sites_frozen = true;
    run.params.prob_g = !pr.weights.empty();
}

// Fills every site's fwd_dip with the enumerated forward values (unordered,
// or ordered for the phase-known sweeps) and fwd_scale with 1.
inline void fill_forward(data& run, const problem& pr, bool ordered = false) {
    for (int x = 0; x < pr.L(); ++x) {
        const std::vector<double> F = ordered_forward(pr, x);
        run.sites[static_cast<std::size_t>(x)].fwd_dip = ordered ? F : fold(pr, F);
        run.sites[static_cast<std::size_t>(x)].fwd_scale = 1.0;
    }
}

// Pearson's statistic of observed counts against expected probabilities
// (outcomes expected below 5 times pooled into one cell); `df` receives the
// degrees of freedom.
inline double chi_square(const std::map<std::vector<int>, double>& expected, const std::map<std::vector<int>, int>& observed,
                         long draws, int& df) {
    double stat = 0, pooled_e = 0, pooled_o = 0;
    int cells = 0;
    for (const auto& [key, p] : expected) {
        const double e = p * static_cast<double>(draws);
        const auto it = observed.find(key);
        const double o = it == observed.end() ? 0.0 : it->second;
        if (e < 5) {
            pooled_e += e, pooled_o += o;
            continue;
        }
        stat += (o - e) * (o - e) / e;
        ++cells;
    }
    for (const auto& [key, o] : observed)
        if (expected.find(key) == expected.end()) pooled_o += o;  // impossible outcomes
    if (pooled_e > 0) {
        stat += (pooled_o - pooled_e) * (pooled_o - pooled_e) / pooled_e;
        ++cells;
    } else if (pooled_o > 0) {
        stat += 1e9;
    }
    df = cells - 1;
    return stat;
}

// An upper bound the statistic of a correct sampler exceeds with
// probability far below one in a million.
inline double chi_square_bound(int df) { return df + 6.0 * std::sqrt(2.0 * df) + 10.0; }

}  // namespace diploid_fixture
