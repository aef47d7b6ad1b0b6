// Diplotype sampling on tiny panels: the frequencies of the sampled pairs of
// copying paths with the individual's haplotypes match the exact posterior
// worked out by enumeration (unordered samplers, the recursive walk's draw,
// and the ordered sampler of a phase-known individual), and the draws leave
// the data's alleles alone where the data fix them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "diploid_fixture.hpp"

namespace {

using namespace diploid_fixture;
using key = std::vector<int>;

// Calls visit(h1, h2, weight) for every pair of haplotypes the data allow,
// with the per-haplotype mutation weights of copying alleles a1 and a2.
void for_each_haplotype_pair(const problem& pr, const std::vector<int>& p1, const std::vector<int>& p2,
                             const std::function<void(const key&, const key&, double)>& visit) {
    const int L = pr.L();
    key h1(L), h2(L);
    std::function<void(int, double)> site = [&](int x, double w) {
        if (x == L) return visit(h1, h2, w);
        const int a = pr.alleles[x][p1[x]], b = pr.alleles[x][p2[x]];
        for (int u = 0; u < 2; ++u)
            for (int v = 0; v < 2; ++v) {
                const bool allowed = !pr.known.empty() && pr.known[x][0] >= 0
                                         ? u == pr.known[x][0] && v == pr.known[x][1]
                                         : pr.genotypes[x] == 3 || u + v == pr.genotypes[x];
                if (!allowed) continue;
                h1[x] = u, h2[x] = v;
                site(x + 1, w * copy_prob(pr, u, a) * copy_prob(pr, v, b));
            }
    };
    site(0, 1.0);
}

key outcome(const key& p1, const key& h1, const key& p2, const key& h2, bool ordered) {
    key first = p1, second = p2;
    first.insert(first.end(), h1.begin(), h1.end());
    second.insert(second.end(), h2.begin(), h2.end());
    if (!ordered && second < first) std::swap(first, second);
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The exact posterior of (path, haplotype) pairs, as unordered pairs or, for
// a phase-known individual, ordered.
std::map<key, double> exact(const problem& pr, bool ordered) {
    problem prior = pr;  // transitions only: every emission 1
    prior.genotypes.assign(pr.genotypes.size(), 3);
    prior.known.clear();
    std::map<key, double> out;
    double total = 0;
    for_each_path_pair(prior, pr.L() - 1, -1, [&](const key& p1, const key& p2, double w) {
        for_each_haplotype_pair(pr, p1, p2, [&](const key& h1, const key& h2, double v) {
            out[outcome(p1, h1, p2, h2, ordered)] += w * v;
            total += w * v;
        });
    });
    for (auto& entry : out) entry.second /= total;
    return out;
}

std::map<key, int> sample(data& run, const problem& pr, long draws, bool ordered,
                          const std::function<void(data&)>& draw) {
    std::map<key, int> counts;
    const int L = pr.L();
    for (long n = 0; n < draws; ++n) {
        draw(run);
        key p1(L), p2(L), h1(L), h2(L);
        for (int x = 0; x < L; ++x) {
            const snp& s = run.sites[static_cast<std::size_t>(x)];
            p1[x] = s.dip_state_1, p2[x] = s.dip_state_2;
            h1[x] = s.haps[2][0], h2[x] = s.haps[2][1];
        }
        ++counts[outcome(p1, h1, p2, h2, ordered)];
    }
    return counts;
}

problem three_sites() {
    problem pr;
    pr.K = 2;
    pr.lambda = 0.15;
    pr.alleles = {{0, 1}, {1, 1}, {1, 0}};
    pr.rho = {0.0, 0.8, 1.5};
    pr.genotypes = {1, 3, 1};  // heterozygous, missing, heterozygous
    return pr;
}

}  // namespace

TEST(DiplotypeSampling, UnorderedDrawsMatchTheExactPosterior) {
    struct way {
        const char* name;
        bool mem_save;
        std::function<void(data&)> draw;
    };
    const std::vector<way> ways{
        {"sampler", false, [](data& r) { r.sample_diplotype(0, 0, 2); }},
        {"recursive walk", false, [](data& r) { r.infer_recursive_diploid(true, false, false, 0, 0, 2); }},
        {"memory-saving sampler, middle site recomputed", true,
         [](data& r) { r.sample_diplotype_mem_save(0, 0, 2); }},
        {"recursive walk, middle site recomputed", true,
         [](data& r) { r.infer_recursive_diploid(true, false, false, 0, 0, 2); }},
    };
    problem three_states = three_sites();
    three_states.K = 3;
    three_states.alleles = {{0, 1, 1}, {1, 1, 0}, {1, 0, 0}};
    three_states.genotypes = {1, 2, 1};
    for (const problem& pr : {three_sites(), three_states}) {
        const std::map<key, double> want = exact(pr, false);
        for (const way& w : ways) {
            SCOPED_TRACE(std::string(w.name) + ", K = " + std::to_string(pr.K));
            installed rng(0.25);
            data run;
            build(run, pr);
            fill_forward(run, pr);
            if (w.mem_save) {
                run.params.mem_save_1 = true;
                const std::uint32_t bit = checkpoint_bit(1, 1, 1);
                run.sites[0].checkpoint_flags = run.sites[2].checkpoint_flags = bit;
                run.sites[1].fwd_dip.assign(run.sites[1].fwd_dip.size(), -1.0);  // never read
                run.pair_forward_buffer.assign(1, run.sites[1].fwd_dip);
            }
            const long draws = 100000;
            const std::map<key, int> got = sample(run, pr, draws, false, w.draw);
            int df = 0;
            const double stat = chi_square(want, got, draws, df);
            EXPECT_GT(df, 20);
            EXPECT_LT(stat, chi_square_bound(df)) << "df " << df;
            EXPECT_EQ(draws * 2, run.dip_sampling_successes + run.dip_sampling_failures);
        }
    }
}

TEST(DiplotypeSampling, OrderedDrawsOfAPhaseKnownIndividualMatchTheExactPosterior) {
    problem three = three_sites();
    three.K = 3;
    three.alleles = {{0, 1, 1}, {1, 0, 1}, {1, 0, 0}};
    three.genotypes = {1, 1, 3};
    three.known = {{-1, -1}, {1, 0}, {-1, -1}};  // phase known at the middle site only
    problem four;
    four.K = 2;
    four.lambda = 0.12;
    four.alleles = {{0, 1}, {1, 0}, {1, 1}, {0, 1}};
    four.rho = {0, 0.6, 0.3, 1.1};
    four.genotypes = {1, 1, 0, 1};
    four.known = {{-1, -1}, {0, 1}, {-1, -1}, {-1, -1}};
    struct variant {
        const char* name;
        problem pr;
    };
    const std::vector<variant> variants{{"three states", three}, {"two states, four sites", four}};
    for (const variant& v : variants) {
        SCOPED_TRACE(v.name);
        const problem& pr = v.pr;
        const std::map<key, double> want = exact(pr, true);
        installed rng(0.5);
        data run;
        build(run, pr);
        fill_forward(run, pr, true);
        const long draws = 100000;
        const std::map<key, int> got =
            sample(run, pr, draws, true, [](data& r) { r.sample_diplotype_ordered(0, 0, 2); });
        int df = 0;
        const double stat = chi_square(want, got, draws, df);
        EXPECT_GT(df, 30);
        EXPECT_LT(stat, chi_square_bound(df)) << "df " << df;
        // Keys are (path 1, haplotype 1, path 2, haplotype 2), L entries
        // each: the known alleles of the middle site stay as they are.
        const int L = pr.L();
        for (const auto& entry : got) {
            EXPECT_EQ(pr.known[1][0], entry.first[L + 1]);
            EXPECT_EQ(pr.known[1][1], entry.first[3 * L + 1]);
        }
    }
}

// Which draws a sampler takes: one pair draw at the last site, a pair and an
// orientation draw at each further site, one allele draw at each site whose
// alleles are open (none at homozygous or phase-known sites).
TEST(DiplotypeSampling, DrawCountsAndSitesTheDataFix) {
    problem pr;
    pr.K = 3;
    pr.alleles = {{0, 1, 1}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    pr.rho = {0, 0.4, 0.4, 0.4};
    pr.genotypes = {0, 1, 2, 3};
    struct counted : Random {
        double Next() override {
            ++n;
            return inner.Next();
        }
        MT inner{0.75};
        long n = 0;
    } gen;
    Random::Set(gen);
    struct row {
        const char* name;
        std::function<void(data&)> draw;
        long draws;
    };
    const std::vector<row> rows{
        {"sampler", [](data& r) { r.sample_diplotype(0, 0, 2); }, 1 + 3 * 2 + 2},
        {"recursive walk", [](data& r) { r.infer_recursive_diploid(true, true, true, 0, 0, 2); }, 1 + 3 * 2 + 2},
        {"ordered sampler", [](data& r) { r.sample_diplotype_ordered(0, 0, 2); }, 1 + 3 + 2},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        data run;
        build(run, pr);
        fill_forward(run, pr, std::string(c.name) == "ordered sampler");
        for (int rep = 0; rep < 50; ++rep) {
            gen.n = 0;
            c.draw(run);
            EXPECT_EQ(c.draws, gen.n);
            EXPECT_EQ(0, run.sites[0].haps[2][0] + run.sites[0].haps[2][1]);
            EXPECT_EQ(1, run.sites[1].haps[2][0] + run.sites[1].haps[2][1]);
            EXPECT_EQ(2, run.sites[2].haps[2][0] + run.sites[2].haps[2][1]);
        }
    }
    Random::RNG = nullptr;
}
