// Tiny haploid copying-model runs built by hand for the engine tests, and an
// independent brute-force enumeration of every copying path of them.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "model_run.hpp"
#include "random.h"

// One haploid update: haplotype 0 of panel c (individual 0) copies K states,
// rows 1..K of panel d. Per site: its type, the observed allele of the
// updated haplotype (0, 1, 2 = missing), the states' alleles and the
// scaled recombination distance from the previous site.
struct haploid_case {
    int c = 0, d = 0;
    double lambda = 0.1;
    std::vector<int> types;
    std::vector<int> observed;
    std::vector<std::vector<int>> alleles;  // [site][state]
    std::vector<double> rho;
    int K() const { return static_cast<int>(alleles.front().size()); }
    int L() const { return static_cast<int>(alleles.size()); }

    // Emission of an observation given the copied allele (2: the state's
    // allele is unknown and either allele is emitted with probability 1/2).
    double emit(int allele, int obs) const {
        if (obs == 2) return 1.0;
        if (allele == 2) return 0.5;
        return allele == obs ? 1.0 - lambda : lambda;
    }
    // Transition weights into site l: the same state, or one given other.
    double stay(int l) const { return std::exp(-rho[l] / K()) + move(l); }
    double move(int l) const { return (1.0 - std::exp(-rho[l] / K())) / K(); }

    // Weight of one copying path (state per site); `left_out` is a site
    // whose own emission is not counted (-1: none).
    double path_weight(const std::vector<int>& path, int left_out = -1) const {
        double w = 1.0 / K();
        for (int l = 0; l < L(); ++l) {
            if (l > 0) w *= path[l] == path[l - 1] ? stay(l) : move(l);
            if (l != left_out) w *= emit(alleles[l][path[l]], observed[l]);
        }
        return w;
    }
    // Calls visit(path, weight) for every one of the K^L paths.
    void each_path(const std::function<void(const std::vector<int>&)>& visit) const {
        std::vector<int> path(static_cast<std::size_t>(L()), 0);
        while (true) {
            visit(path);
            int l = L() - 1;
            while (l >= 0 && ++path[l] == K()) path[l--] = 0;
            if (l < 0) return;
        }
    }
    double total() const {
        double t = 0;
        each_path([&](const std::vector<int>& p) { t += path_weight(p); });
        return t;
    }
    // Posterior probability that the haplotype carries allele 1 at site l:
    // the copied state's allele passed through the mutation model.
    double allele_one(int l, bool leave_out = false) const {
        double one = 0, all = 0;
        each_path([&](const std::vector<int>& p) {
            const double w = path_weight(p, leave_out ? l : -1);
            one += w * emit(alleles[l][p[l]], 1);
            all += w;
        });
        return one / all;
    }
};

struct haploid_run : model_run {
    explicit haploid_run(const haploid_case& hc) : cs(hc) {
        const int K = hc.K(), c = hc.c, d = hc.d;
        run.n_states[0][c][d] = K;
        run.hap_forward.assign(static_cast<std::size_t>(K) + 2, 0.0);
        run.cond_states.assign(2, std::vector<int>(static_cast<std::size_t>(K) + 2, 0));
        for (int i = 0; i < K; ++i) {
            run.cond_states[0][i] = d;
            run.cond_states[1][i] = i + 1;
        }
        auto& M = run.mutation_matrix[0][c][d];
        M[0] = {1 - hc.lambda, hc.lambda, 1.0, 0.0};
        M[1] = {hc.lambda, 1 - hc.lambda, 1.0, 0.0};
        run.interval_start = run.region_start = 0;
        run.interval_end = run.region_end = 1000000;
        for (int l = 0; l < hc.L(); ++l) {
            snp& s = add(1000 * (l + 1), 0.0, hc.types.empty() ? std::max(c, d) : hc.types[l]);
            s.haps[d].assign(static_cast<std::size_t>(K) + 1, 0);
            for (int i = 0; i < K; ++i) s.haps[d][i + 1] = static_cast<std::uint8_t>(hc.alleles[l][i]);
            const int obs = hc.observed[l];
            if (c == 0 && d > 0) {
                // Hole filling: the panel's current allele, 2 at a hole.
                s.haps[0] = {static_cast<std::uint8_t>(obs)};
                s.ref_masked = obs == 2;
            } else if (c == 0) {
                s.ref_input_haps = s.haps[0];
                s.ref_input_haps[0] = static_cast<std::uint8_t>(obs);
                s.haps[0][0] = static_cast<std::uint8_t>(obs == 2 ? 0 : obs);
            } else if (c == d) {
                s.gen_calls.assign(2, {});
                s.gen_calls[c - 1] = {static_cast<std::uint8_t>(obs == 2 ? 3 : 2 * obs)};
                s.haps[c][0] = static_cast<std::uint8_t>(obs == 2 ? 0 : obs);
            } else {
                s.haps[c] = {static_cast<std::uint8_t>(obs)};
            }
            const double e = std::exp(-hc.rho[l] / K), move = (1 - e) / K;
            s.trans_haploid[c][d] = {e + move, move};
            s.no_switch_haploid[c][d] = e;
            s.hap_allele_probs = {-1.0, -1.0};
        }
    }
    // Keeps at every site the forward values of the enumeration: the summed
    // weight of the path prefixes ending in each state.
    void keep_enumerated_forward() {
        for (int l = 0; l < cs.L(); ++l) {
            std::vector<double>& f = site(static_cast<std::size_t>(l)).fwd_hap;
            f.assign(static_cast<std::size_t>(cs.K()), 0.0);
            haploid_case prefix = cs;
            prefix.alleles.resize(static_cast<std::size_t>(l) + 1);
            prefix.observed.resize(static_cast<std::size_t>(l) + 1);
            prefix.each_path([&](const std::vector<int>& p) { f[p[l]] += prefix.path_weight(p); });
            site(static_cast<std::size_t>(l)).fwd_scale = 1.0;
        }
    }
    // Sum of the forward values kept at site l.
    double kept_sum(int l) {
        double t = 0;
        for (int i = 0; i < cs.K(); ++i) t += site(static_cast<std::size_t>(l)).fwd_hap[i];
        return t;
    }
    const haploid_case& cs;
};

// A generator installed for one test, counting its draws.
struct counting_generator : Random {
    explicit counting_generator(double seed) : mt(seed) { Random::Set(*this); }
    ~counting_generator() override { Random::RNG = nullptr; }
    double Next() override {
        ++draws;
        return mt.Next();
    }
    MT mt;
    long draws = 0;
};
