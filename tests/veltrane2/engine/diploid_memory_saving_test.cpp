// "-mem_save_1": with forward matrices kept only at checkpoint sites, the
// diplotype samplers, the recursive walk and the separate backward sweep give
// the same draws, haplotypes and genotype probabilities as with every matrix
// kept (same seed), whatever the checkpoint layout: regular spacing, two
// adjacent checkpoints, a first site left unmarked, or a stretch longer than
// the buffer. The drawn haplotypes agree with the genotype calls.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "diploid_fixture.hpp"

namespace {

using namespace diploid_fixture;

std::size_t diploid_triangle(int K) { return static_cast<std::size_t>(K * (K + 1) / 2); }

const int L = 30;

problem long_problem() {
    problem pr;
    pr.K = 3;
    pr.lambda = 0.05;
    MT gen(0.125);
    for (int x = 0; x < L; ++x) {
        std::vector<int> a(3);
        for (int& v : a) v = gen.Next() < 0.5 ? 0 : 1;
        pr.alleles.push_back(a);
        pr.rho.push_back(x == 0 ? 0.0 : 0.05 + gen.Next());
        const double u = gen.Next();
        pr.genotypes.push_back(u < 0.25 ? 0 : u < 0.6 ? 1 : u < 0.8 ? 2 : 3);
    }
    return pr;
}

// The same individual with its phase known at every fourth site (alleles
// that agree with a called genotype).
problem phase_known_problem() {
    problem pr = long_problem();
    pr.known.assign(L, {-1, -1});
    for (int x = 1; x < L; x += 4) {
        const int g = pr.genotypes[x] == 3 ? 1 : pr.genotypes[x];
        pr.known[x] = g == 1 ? std::array<int, 2>{1, 0} : std::array<int, 2>{g / 2, g / 2};
    }
    return pr;
}

struct layout {
    const char* name;
    std::vector<int> checkpoints;
    std::size_t buffer;
};

// A run with the problem after the individual's forward sweep, which keeps
// its matrices at every site, or under "-mem_save_1" only at the listed
// checkpoints (and its first site); the other sites hold values that must
// never be read.
void prepare(data& run, const problem& pr, const layout* mem, bool ordered) {
    build(run, pr);
    const std::size_t values = ordered ? static_cast<std::size_t>(pr.K * pr.K) : diploid_triangle(pr.K);
    if (mem) {
        run.params.mem_save_1 = true;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (int x = 0; x < L; ++x) run.sites[x].fwd_dip.assign(values, nan);
        for (int x : mem->checkpoints) run.sites[x].checkpoint_flags = checkpoint_bit(1, 1, 1);
        run.pair_forward_buffer.assign(mem->buffer, std::vector<double>(values, 0.0));
    }
    if (ordered)
        run.forward_sweep_phasing_ordered(0, 0, 2);
    else
        run.forward_sweep_phasing(0, 2);
}

struct outcome {
    std::vector<int> first, second, alleles;
    std::vector<double> sums;
    std::vector<std::vector<double>> posteriors;
};

outcome collect(const data& run, bool posteriors) {
    outcome o;
    for (const snp& s : run.sites) {
        o.first.push_back(s.dip_state_1);
        o.second.push_back(s.dip_state_2);
        o.alleles.push_back(s.haps[2][0]);
        o.alleles.push_back(s.haps[2][1]);
        o.sums.push_back(s.gt_sums[0][0]);
        o.sums.push_back(s.gt_sums[1][0]);
        if (posteriors) o.posteriors.push_back(s.fwd_dip);
    }
    return o;
}

}  // namespace

TEST(DiploidMemorySaving, SameDrawsAndProbabilitiesAsWithEveryMatrixKept) {
    const problem unknown = long_problem();
    const std::vector<layout> layouts{
        {"every fifth site and the last", {0, 5, 10, 15, 20, 25, 29}, 4},
        {"two adjacent checkpoints", {0, 5, 6, 12, 18, 24, 29}, 5},
        {"first site unmarked", {7, 14, 21, 28, 29}, 6},
        {"a stretch longer than the buffer", {0, 29}, 3},
    };
    struct path {
        const char* name;
        bool posteriors;
        std::function<void(data&)> update;
        bool ordered = false;
    };
    const std::vector<path> paths{
        {"recursive walk with posteriors and genotypes", false,
         [](data& r) { r.infer_recursive_diploid(true, true, true, 0, 0, 2); }},
        {"old samplers, then the backward sweep and genotype pass", true,
         [](data& r) {
             if (r.params.mem_save_1)
                 r.sample_diplotype_mem_save(0, 0, 2);
             else
                 r.sample_diplotype(0, 0, 2);
             r.backward_sweep_phasing(0, 2);
             r.calculate_genotype_probs(0, 1, 2, 2);
         }},
        {"phase-known individual: ordered sampler, backward sweep and genotype pass", true,
         [](data& r) {
             r.params.pgs = true;
             r.sample_diplotype_ordered(0, 0, 2);
             r.backward_sweep_phasing_ordered(0, 0, 2);
             r.calculate_genotype_probs_ordered(0, 0, 1, 2, 2, 0);
         },
         true},
    };
    const problem known = phase_known_problem();
    for (const path& way : paths) {
        const problem& pr = way.ordered ? known : unknown;
        outcome plain;
        {
            installed rng(0.375);
            data run;
            prepare(run, pr, nullptr, way.ordered);
            way.update(run);
            plain = collect(run, way.posteriors);
            for (int x = 0; x < L; ++x) {
                if (pr.genotypes[x] == 3) continue;
                EXPECT_EQ(pr.genotypes[x], plain.alleles[2 * x] + plain.alleles[2 * x + 1]) << way.name << " site " << x;
            }
        }
        for (const layout& l : layouts) {
            SCOPED_TRACE(std::string(way.name) + ", " + l.name);
            installed rng(0.375);
            data run;
            prepare(run, pr, &l, way.ordered);
            way.update(run);
            const outcome saved = collect(run, way.posteriors);
            EXPECT_EQ(plain.first, saved.first);
            EXPECT_EQ(plain.second, saved.second);
            EXPECT_EQ(plain.alleles, saved.alleles);
            ASSERT_EQ(plain.sums.size(), saved.sums.size());
            for (std::size_t k = 0; k < plain.sums.size(); ++k) EXPECT_NEAR(plain.sums[k], saved.sums[k], 1e-12);
            // Recomputation from a checkpoint rebuilds the per-state sums
            // from its matrix, so the values may differ in the last bits.
            ASSERT_EQ(plain.posteriors.size(), saved.posteriors.size());
            for (std::size_t x = 0; x < plain.posteriors.size(); ++x) {
                ASSERT_EQ(plain.posteriors[x].size(), saved.posteriors[x].size());
                for (std::size_t k = 0; k < plain.posteriors[x].size(); ++k)
                    EXPECT_NEAR(plain.posteriors[x][k], saved.posteriors[x][k], 1e-12 * std::fabs(plain.posteriors[x][k]))
                        << "site " << x << " pair " << k;
            }
            EXPECT_GE(run.pair_forward_buffer.size(), l.buffer);
            for (const auto& entry : run.pair_forward_buffer)
                EXPECT_EQ(way.ordered ? static_cast<std::size_t>(pr.K * pr.K) : diploid_triangle(pr.K), entry.size());
        }
    }
}
