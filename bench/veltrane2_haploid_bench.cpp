// Micro-benchmark of veltrane2's haploid copying model: one forward sweep
// (data::forward_sweep_haploid, with its gathering of the copying states'
// alleles) and one recursive inference walk (sampling and posteriors) of a
// Panel 0 haplotype over K states chosen from 1,000 simulated reference
// haplotypes. Prints the processor time per call and per state and site.
// Usage: veltrane2_haploid_bench [K] [SITES] [CALLS]
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "data.h"
#include "engine/haploid_engine.h"
#include "random.h"
#include "setup/model_tables.h"

int main(int argc, char** argv) {
    const int K = argc > 1 ? std::atoi(argv[1]) : 80;
    const int L = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int calls = argc > 3 ? std::atoi(argv[3]) : 100;
    const int H = std::max(1000, K + 1);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);

    data run;
    run.type_bound = 3;
    run.output_types.assign(4, true);
    run.n_states[0][0][0] = K;
    run.hap_forward.assign(static_cast<std::size_t>(K), 0.0);
    run.cond_states.assign(2, std::vector<int>(static_cast<std::size_t>(K), 0));
    std::vector<int> rows(static_cast<std::size_t>(H - 1));
    for (int h = 1; h < H; ++h) rows[static_cast<std::size_t>(h - 1)] = h;
    std::shuffle(rows.begin(), rows.end(), rng);
    for (int i = 0; i < K; ++i) run.cond_states[1][static_cast<std::size_t>(i)] = rows[static_cast<std::size_t>(i)];
    const double lambda = mutation_rate(K, theta_for_states(K));
    const auto table = haploid_emission(lambda);
    for (int a = 0; a < 2; ++a)
        for (int x = 0; x < 3; ++x) run.mutation_matrix[0][0][0][a][x] = table[a][x];
    run.interval_start = run.region_start = 0;
    run.interval_end = run.region_end = 1L << 40;

    // Sites 2 kb apart with a mosaic-like panel: each haplotype copies one of
    // 20 founders, switching now and then, with rare mutations.
    std::vector<int> founder(static_cast<std::size_t>(H));
    for (auto& f : founder) f = static_cast<int>(u(rng) * 20);
    for (int l = 0; l < L; ++l) {
        snp s;
        s.type = s.hap_type = 0;
        s.haps.assign(3, {});
        std::vector<int> founder_allele(20);
        const double freq = 0.05 + 0.9 * u(rng);
        for (auto& a : founder_allele) a = u(rng) < freq;
        s.haps[0].resize(static_cast<std::size_t>(H));
        for (int h = 0; h < H; ++h) {
            if (u(rng) < 0.002) founder[static_cast<std::size_t>(h)] = static_cast<int>(u(rng) * 20);
            int a = founder_allele[static_cast<std::size_t>(founder[static_cast<std::size_t>(h)])];
            if (u(rng) < 0.001) a = 1 - a;
            s.haps[0][static_cast<std::size_t>(h)] = static_cast<std::uint8_t>(a);
        }
        s.ref_input_haps = s.haps[0];
        if (u(rng) < 0.01) s.ref_input_haps[0] = 2;
        const haploid_step t = haploid_step_over(l == 0 ? 0.0 : 0.02 + 0.04 * u(rng), K);
        s.trans_haploid[0][0] = {t.stay, t.move};
        s.no_switch_haploid[0][0] = t.no_switch;
        run.snps.emplace(1000000L + 2000L * l, std::move(s));
    }
    run.freeze_sites();
    MT generator(0.5);
    Random::Set(generator);

    // Processor time of the process: steadier than wall time on a shared machine.
    auto time = [&](auto&& call) {
        call();  // sizes the per-site storage
        const std::clock_t start = std::clock();
        for (int i = 0; i < calls; ++i) call();
        return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / calls;
    };
    const bool f = false, t = true;
    const int zero = 0;
    const double forward = time([&] { run.forward_sweep_haploid(0, 0, 0, 0); });
    const double gather = time([&] { haploid::plan_for(run, 0, 0, 0, 0, true); });
    const double walk = time([&] {
        run.infer_recursive_haploid(t, t, f, f, zero, zero, zero, zero, zero, zero, f, f);
        run.forward_sweep_haploid(0, 0, 0, 0);  // fresh forward values for the next walk
    }) - forward;
    const double cells = static_cast<double>(K) * L;
    std::printf("haploid sweep, K = %d, %d sites, %d calls\n", K, L, calls);
    std::printf("  forward sweep:                     %8.3f ms per call, %6.3f ns per state-site\n", forward * 1e3,
                forward * 1e9 / cells);
    std::printf("    of which the gather of the states' alleles: %6.3f ns per state-site\n",
                gather * 1e9 / cells);
    std::printf("  recursive walk (sample+posterior): %8.3f ms per call, %6.3f ns per state-site\n", walk * 1e3,
                walk * 1e9 / cells);
    double checksum = 0;
    for (const snp& s : run.sites) checksum += s.hap_state;
    std::printf("  checksum of the last path: %.0f\n", checksum);
    return 0;
}
