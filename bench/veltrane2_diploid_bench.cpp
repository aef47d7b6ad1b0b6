// Micro-benchmark of veltrane2's diploid forward sweep over unordered pairs
// (data::forward_sweep_phasing): one study individual, K copying states drawn
// from a random reference panel, S informative sites with hard genotype calls
// (2% missing) and realistic switch weights. Times repeated sweeps and prints
// the time per sweep and per pair value (K(K+1)/2 values per site).
// Usage: veltrane2_diploid_bench [K] [SITES] [SWEEPS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "data.h"
#include "engine/pair_steps.h"
#include "setup/model_tables.h"

int main(int argc, char** argv) {
    const int K = argc > 1 ? std::atoi(argv[1]) : 80;
    const int n = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int sweeps = argc > 3 ? std::atoi(argv[3]) : 20;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);

    data run;
    run.type_bound = 3;
    run.n_states.assign(2, std::vector<std::vector<int>>(3, std::vector<int>(3, -1)));
    run.n_states[1][2][2] = K;
    run.mutation_matrix[1][2][2] = diploid_emission(mutation_rate(K, theta_for_states(K)));
    run.cond_states.assign(2, std::vector<int>(static_cast<std::size_t>(K) + 1, -1));
    for (int m = 0; m < K; ++m) {
        run.cond_states[0][static_cast<std::size_t>(m)] = 0;
        run.cond_states[1][static_cast<std::size_t>(m)] = m;
    }
    run.pair_forward.assign(triangle_size(K), 0.0);
    for (auto* v : {&run.pair_state_sums, &run.pair_state_sums_next, &run.pair_diagonal, &run.pair_diagonal_next})
        v->assign(static_cast<std::size_t>(K), 0.0);
    for (int l = 0; l < n; ++l) {
        snp s;
        s.type = 2;
        const double freq = 0.05 + 0.45 * u(rng);
        s.haps.assign(3, {});
        for (int m = 0; m < K; ++m) s.haps[0].push_back(u(rng) < freq ? 1 : 0);
        const double x = u(rng);
        const int g = x < 0.02 ? 3 : (u(rng) < freq) + (u(rng) < freq);
        s.gen_calls = {{}, {static_cast<std::uint8_t>(g)}};
        // About 1 kb apart at 1 cM/Mb with Ne 11,418 (0.04 Ne cM per cM).
        s.trans_diploid[1] = diploid_step_over(0.04 * 11418 * 0.001 * (0.5 + u(rng)), K).trans;
        run.sites.push_back(s);
        run.site_positions.push_back(1000000 + 1000L * l);
    }
    run.sites_frozen = true;

    run.forward_sweep_phasing(0, 2);  // the first sweep sizes every site's kept matrix
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < sweeps; ++r) run.forward_sweep_phasing(0, 2);
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    const double values = static_cast<double>(triangle_size(K)) * n * sweeps;
    std::printf("diploid forward sweep: K = %d, %d sites, %d sweeps\n", K, n, sweeps);
    std::printf("  %.2f ms per sweep, %.3f ns per pair value\n", 1e3 * seconds / sweeps, 1e9 * seconds / values);
    std::printf("  (check: final pair sum %.6g)\n", run.pair_state_sums[0]);
    return 0;
}
