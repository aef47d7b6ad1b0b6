// Micro-benchmark of the window HMM: times haplotype_segment::expectation on
// a synthetic window (random genotypes cut into genotype-graph segments, K
// random conditioning haplotypes) and prints the time per call.
// Usage: corvisk_hmm_bench [K] [SITES] [CALLS]
#include "models/haplotype_segment.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv) {
    const int K = argc > 1 ? std::atoi(argv[1]) : 100;
    const int n = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int calls = argc > 3 ? std::atoi(argv[3]) : 200;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);

    std::vector<bool> a1(n), a2(n), missing(n);
    for (int i = 0; i < n; i++) {
        const double x = u(rng);
        missing[i] = x < 0.02;
        const bool het = !missing[i] && x < 0.3;
        const bool alt = !missing[i] && !het && u(rng) < 0.3;
        a1[i] = alt;
        a2[i] = alt || het;
    }
    genotype_graph G("bench");
    G.buildUnr(a1, a2, missing);

    snp_set set;
    for (int i = 0; i < n; i++) {
        snp* s = new snp(1000000 + 2000 * i, "A", "G");
        s->cm = 0.002 * i;
        set.put(s);
    }
    hmm_parameters M;
    M.initialise(set, 15000);
    M.update(2000, K);

    std::vector<chaplotype> H(K, chaplotype((unsigned)n));
    std::vector<int> idx(K);
    for (int k = 0; k < K; k++) {
        idx[k] = k;
        for (int m = 0; m < n; m++) H[k].set(m, u(rng) < 0.3);
    }

    const int S = G.nSegments();
    int recovered = 0;
    auto run = [&] {
        haplotype_segment HS(H, idx, 0, S - 1, 0, n - 1);
        recovered += HS.expectation(M, &G);
    };
    run();  // sizes the workspace
    // Checksum of the written probabilities, to compare builds bit for bit.
    unsigned long long sum = 1469598103934665603ULL;
    for (float p : G.prob_cur) {
        unsigned int bits;
        std::memcpy(&bits, &p, 4);
        sum = (sum ^ bits) * 1099511628211ULL;
    }
    // Best and median of 7 batches (the machine may be shared).
    std::vector<double> per_call;
    for (int batch = 0; batch < 7; batch++) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int c = 0; c < calls; c++) run();
        per_call.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / calls);
    }
    std::sort(per_call.begin(), per_call.end());
    long cells = 0;
    for (int s = 0; s < S; s++) cells += (long)G.seg_nsnp[s] * G.seg_nhap[s] * K;
    std::printf("window: %d sites, %d segments, K = %d, %ld (site, haplotype, state) cells; checksum %016llx\n", n,
                S, K, cells, sum);
    std::printf("expectation: best %.3f ms, median %.3f ms per call (7 x %d calls), %.2f ns per cell and pass\n",
                per_call[0] * 1e3, per_call[3] * 1e3, calls, per_call[0] * 1e9 / (2.0 * cells));
    return recovered == 0 ? 0 : 1;
}
