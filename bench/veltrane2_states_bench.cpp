// Times the informed choice of copying states for diploid study individuals
// (K states from Panel 0 and the study panel, nearest by mismatches) on a
// synthetic panel, against a plain allele-by-allele count of the same
// mismatches, and checks that both give the same counts. Between two choices
// the updated individual's haplotypes are rewritten, as the MCMC does.
// Usage: veltrane2_states_bench [REF_HAPS] [STUDY_INDS] [SITES] [K] [CALLS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data.h"
#include "random.h"

int main(int argc, char** argv) {
    const int ref = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int inds = argc > 2 ? std::atoi(argv[2]) : 1000;
    const long sites = argc > 3 ? std::atol(argv[3]) : 20000;
    const int K = argc > 4 ? std::atoi(argv[4]) : 80;
    const int calls = argc > 5 ? std::atoi(argv[5]) : 50;
    MT generator(0.5);
    Random::Set(generator);

    data run;
    run.n_haps_panel0 = ref;
    run.n_inds_panel2 = inds;
    run.n_haps_panel2 = 2 * inds;
    run.type_bound = 3;
    run.n_states[1][2][2] = K;
    run.cond_states.assign(2, std::vector<int>(static_cast<std::size_t>(K) + 1, 0));
    run.state_draws.assign(static_cast<std::size_t>(K), 0);
    MT alleles(0.25);
    for (long k = 0; k < sites; ++k) {
        snp s;
        s.type = s.hap_type = 2;
        s.haps.assign(3, {});
        const double f = 0.02 + 0.46 * alleles.Next();
        for (int r = 0; r < ref; ++r) s.haps[0].push_back(alleles.Next() < f);
        for (int r = 0; r < 2 * inds; ++r) s.haps[2].push_back(alleles.Next() < f);
        run.snps.emplace(k, std::move(s));
    }
    run.freeze_sites();

    using clock = std::chrono::steady_clock;
    double packed_seconds = 0, plain_seconds = 0, first_seconds = 0;
    std::vector<unsigned> g0(static_cast<std::size_t>(ref)), g2(static_cast<std::size_t>(2 * inds));
    long disagreements = 0;
    for (int t = 0; t < calls; ++t) {
        const int i = static_cast<int>(alleles.Next() * inds);
        const std::size_t a = 2 * static_cast<std::size_t>(i);
        auto start = clock::now();
        run.choose_informed_conditioning_states(static_cast<int>(a), 1, 2, 2, false);
        // The first choice also packs the whole panels.
        (t == 0 ? first_seconds : packed_seconds) += std::chrono::duration<double>(clock::now() - start).count();

        // The plain count: every site, every candidate, one allele at a time.
        start = clock::now();
        std::fill(g0.begin(), g0.end(), 0u);
        std::fill(g2.begin(), g2.end(), 0u);
        for (const snp& s : run.sites) {
            const std::uint8_t x = s.haps[2][a];
            const std::uint8_t* r0 = s.haps[0].data();
            const std::uint8_t* r2 = s.haps[2].data();
            for (int r = 0; r < ref; ++r) g0[static_cast<std::size_t>(r)] += r0[r] != x;
            for (int r = 0; r < 2 * inds; ++r) g2[static_cast<std::size_t>(r)] += r2[r] != x;
        }
        plain_seconds += std::chrono::duration<double>(clock::now() - start).count();
        for (int r = 0; r < ref; ++r) disagreements += g0[static_cast<std::size_t>(r)] != run.mismatches_first[0][static_cast<std::size_t>(r)];
        for (std::size_t r = 0; r < g2.size(); ++r)
            if (r != a && r != a + 1) disagreements += g2[r] != run.mismatches_first[2][r];

        for (snp& s : run.sites) {  // the update rewrites the individual
            s.haps[2][a] = alleles.Next() < 0.5;
            s.haps[2][a + 1] = alleles.Next() < 0.5;
        }
    }
    std::printf("candidates %d, sites %ld, K %d, calls %d\n", ref + 2 * inds - 2, sites, K, calls);
    std::printf("first informed choice, packing the panels: %.3f ms\n", 1e3 * first_seconds);
    std::printf("informed choice (both haplotypes, ranking, rows re-read): %.3f ms per call\n",
                calls > 1 ? 1e3 * packed_seconds / (calls - 1) : 0.0);
    std::printf("plain count of the first haplotype's mismatches alone: %.3f ms per call\n",
                1e3 * plain_seconds / calls);
    std::printf("count disagreements: %ld\n", disagreements);
    return disagreements == 0 ? 0 : 1;
}
