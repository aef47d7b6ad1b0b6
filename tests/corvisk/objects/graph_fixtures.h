// Small helpers shared by the genotype graph tests: graphs built from a
// genotype string and random genotypes.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "objects/chaplotype.h"
#include "objects/genotype_graph.h"

namespace graph_fixtures {

// A haplotype from text, one '0' or '1' per site.
inline chaplotype hap(const std::string& s) {
    std::vector<bool> v;
    for (char c : s) v.push_back(c == '1');
    return chaplotype(v);
}

// One character per SNP: '0' = 0/0, '2' = 1/1, '1' = 0/1, '.' = missing.
struct Genotypes {
    std::vector<bool> a1, a2, missing;
    explicit Genotypes(const std::string& g) {
        for (char c : g) {
            a1.push_back(c == '2');
            a2.push_back(c == '1' || c == '2');
            missing.push_back(c == '.');
        }
    }
};

inline genotype_graph* build(const std::string& g, const std::string& id = "ind") {
    Genotypes G(g);
    genotype_graph* graph = new genotype_graph(id);
    graph->buildUnr(G.a1, G.a2, G.missing);
    return graph;
}

// A random genotype string: heterozygous, missing and homozygous SNPs mixed.
inline std::string randomGenotypes(std::mt19937& rng, int n, double het = 0.3, double mis = 0.1) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::string g;
    for (int i = 0; i < n; i++) {
        const double x = u(rng);
        g += x < het ? '1' : x < het + mis ? '.' : (u(rng) < 0.5 ? '0' : '2');
    }
    return g;
}

// True when the two haplotypes reproduce the genotypes at every non-missing SNP.
inline bool reproduces(const std::string& g, const chaplotype& h0, const chaplotype& h1) {
    for (size_t i = 0; i < g.size(); i++) {
        if (g[i] == '.') continue;
        if (h0[(int)i] + h1[(int)i] != g[i] - '0') return false;
    }
    return true;
}

// The transition bytes of boundary b, two per transition.
inline std::vector<int> bytesOf(const genotype_graph& G, int b) {
    std::vector<int> v;
    for (unsigned int j = 0; j < G.trans_count[b]; j++) {
        const unsigned int t = G.trans_first[b] + j;
        v.push_back(G.trans[2 * t]);
        v.push_back(G.trans[2 * t + 1]);
    }
    return v;
}

// Haplotype h of segment s as text.
inline std::string hapString(const genotype_graph& G, int s, int h) {
    std::string r;
    for (unsigned int p = 0; p < G.seg_nsnp[s]; p++) r += char('0' + G.getA(s, h, (int)p));
    return r;
}

// Global index of the transition of boundary b with bytes (x, y); -1 if none.
inline int findTransition(const genotype_graph& G, int b, int x, int y) {
    for (unsigned int j = 0; j < G.trans_count[b]; j++) {
        const unsigned int t = G.trans_first[b] + j;
        if (G.trans[2 * t] == x && G.trans[2 * t + 1] == y) return (int)t;
    }
    return -1;
}

// Sum of one boundary's entries of a probability array.
inline double boundarySum(const genotype_graph& G, const std::vector<float>& p, int b) {
    double s = 0;
    for (unsigned int j = 0; j < G.trans_count[b]; j++) s += p[G.trans_first[b] + j];
    return s;
}

}  // namespace graph_fixtures
