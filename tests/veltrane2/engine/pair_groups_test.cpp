// The sweep by groups of states against the pair step written out pair by
// pair from the model, on states that fall into a few groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/pair_groups.h"
#include "engine/pair_steps.h"

namespace {

// A stretch of T steps over K states whose alleles follow G0 patterns
// (state m copies pattern m % G0, so the groups interleave), random
// positive starting values and step inputs, and a rescaling by 1/N after
// the steps listed in `rescale_after`.
struct stretch {
    int K, G0, T;
    std::vector<int> rescale_after;
    std::vector<double> F0;                 // lower triangle
    std::vector<std::uint8_t> alleles;      // K per step
    std::vector<double> x0, x1, x2;         // per step
    std::vector<std::array<double, 3>> e;   // per step: 0, 1, 2 copies of allele 1

    stretch(int K_, int G0_, int T_, std::vector<int> rescale, unsigned seed)
        : K(K_), G0(G0_), T(T_), rescale_after(std::move(rescale)) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        F0.resize(triangle_size(K));
        for (double& v : F0) v = 0.05 + u(rng);
        std::vector<std::uint8_t> pattern(static_cast<std::size_t>(G0 * T));
        for (auto& a : pattern) a = u(rng) < 0.5;
        for (int t = 0; t < T; ++t)
            for (int m = 0; m < K; ++m) alleles.push_back(pattern[static_cast<std::size_t>((m % G0) * T + t)]);
        for (int t = 0; t < T; ++t) {
            x0.push_back(0.5 + 0.5 * u(rng));
            x1.push_back(0.01 * u(rng) / K);
            x2.push_back(1e-4 * u(rng) / (K * K));
            e.push_back({0.01 + u(rng), 0.01 + u(rng), 0.01 + u(rng)});
        }
    }
    double emission(int t, int a, int b) const { return e[static_cast<std::size_t>(t)][static_cast<std::size_t>(a + b)]; }
    std::uint8_t allele(int t, int m) const { return alleles[static_cast<std::size_t>(t * K + m)]; }
};

// State sums S (every pair holding the state, its own once) and diagonal D.
void sums_of(const std::vector<double>& F, int K, std::vector<double>& S, std::vector<double>& D) {
    S.assign(static_cast<std::size_t>(K), 0.0);
    D.assign(static_cast<std::size_t>(K), 0.0);
    for (int i = 0; i < K; ++i)
        for (int j = 0; j <= i; ++j) {
            const double v = F[triangle_index(i, j)];
            S[static_cast<std::size_t>(i)] += v;
            if (j == i)
                D[static_cast<std::size_t>(i)] = v;
            else
                S[static_cast<std::size_t>(j)] += v;
        }
}

struct outcome {
    std::vector<double> F, S, D, totals;
};

// The steps pair by pair: new F(i,j) = (x0 F + 2 x2 T + w_i + w_j) e off the
// diagonal, (x0 F + x2 T + w_i) e on it, w = x1 (S + D), T the last total.
outcome pairwise(const stretch& c) {
    outcome o{c.F0, {}, {}, {}};
    double total = 0.0;
    for (double v : c.F0) total += v;
    for (int t = 0; t < c.T; ++t) {
        std::vector<double> S, D;
        sums_of(o.F, c.K, S, D);
        std::vector<double> w(static_cast<std::size_t>(c.K));
        for (int m = 0; m < c.K; ++m) w[static_cast<std::size_t>(m)] = c.x1[t] * (S[m] + D[m]);
        const double q = c.x2[t] * total;
        double sum = 0.0;
        for (int i = 0; i < c.K; ++i)
            for (int j = 0; j <= i; ++j) {
                double& f = o.F[triangle_index(i, j)];
                const double add = j == i ? q + w[i] : 2 * q + w[i] + w[j];
                f = (c.x0[t] * f + add) * c.emission(t, c.allele(t, i), c.allele(t, j));
                sum += f;
            }
        for (int r : c.rescale_after)
            if (r == t) {
                for (double& f : o.F) f /= sum;
                sum = 1.0;
            }
        o.totals.push_back(sum);
        total = sum;
    }
    sums_of(o.F, c.K, o.S, o.D);
    return o;
}

outcome by_groups(const stretch& c, bool wide, int* groups = nullptr) {
    pair_groups pg(wide);
    const int G = pg.group(c.alleles.data(), c.T, c.K);
    if (groups) *groups = G;
    outcome o{c.F0, {}, {}, {}};
    std::vector<double> S, D, next(static_cast<std::size_t>(c.K));
    sums_of(o.F, c.K, S, D);
    double total = 0.0;
    for (double v : c.F0) total += v;
    pg.begin(o.F.data());
    for (int t = 0; t < c.T; ++t) {
        std::vector<double> w(static_cast<std::size_t>(c.K));
        for (int m = 0; m < c.K; ++m) w[static_cast<std::size_t>(m)] = c.x1[t] * (S[m] + D[m]);
        pair_groups::step_inputs in;
        in.alleles = c.alleles.data() + static_cast<std::size_t>(t * c.K);
        in.weight = w.data();
        in.stay = c.x0[t];
        in.both_move = c.x2[t] * total;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) in.emission[a][b] = c.emission(t, a, b);
        double sum = pg.step(in, next.data(), D.data());
        S = next;
        for (int r : c.rescale_after)
            if (r == t) {
                pg.scale(1.0 / sum, S.data(), D.data());
                sum = 1.0;
            }
        o.totals.push_back(sum);
        total = sum;
    }
    pg.finish(o.F.data(), D.data());
    o.S = S;
    o.D = D;
    return o;
}

void close_to(const std::vector<double>& expected, const std::vector<double>& got, const std::string& what) {
    ASSERT_EQ(expected.size(), got.size()) << what;
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_NEAR(expected[k], got[k], 1e-12 * std::fabs(expected[k])) << what << " " << k;
}

}  // namespace

TEST(PairGroups, StretchEqualsThePairwiseSteps) {
    // Fewer states than a vector, one group; groups of several sizes over
    // whole and partial vectors, and in every count modulo the four the
    // wide update takes at once; a stretch of one step; rescaling inside a
    // stretch and at its last step; the widest table the vector path reads
    // (32 groups) and one past it.
    const std::vector<stretch> cases{
        stretch(5, 1, 7, {}, 1),          stretch(24, 3, 32, {}, 2),      stretch(61, 7, 17, {4, 16}, 3),
        stretch(40, 11, 1, {}, 4),        stretch(130, 32, 20, {9}, 5),   stretch(99, 33, 12, {}, 6),
        stretch(50, 6, 24, {}, 7),
    };
    for (const stretch& c : cases) {
        SCOPED_TRACE("K " + std::to_string(c.K) + ", patterns " + std::to_string(c.G0) + ", steps " +
                     std::to_string(c.T));
        const outcome expected = pairwise(c);
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(wide ? "wide paths" : "portable paths");
            int groups = 0;
            const outcome got = by_groups(c, wide, &groups);
            std::set<std::vector<std::uint8_t>> patterns;
            for (int m = 0; m < c.K; ++m) {
                std::vector<std::uint8_t> column;
                for (int t = 0; t < c.T; ++t) column.push_back(c.allele(t, m));
                patterns.insert(column);
            }
            EXPECT_EQ(static_cast<int>(patterns.size()), groups);
            close_to(expected.totals, got.totals, "total after step");
            close_to(expected.F, got.F, "pair");
            close_to(expected.S, got.S, "state sum");
            close_to(expected.D, got.D, "diagonal");
        }
        // The two paths give the same values to the bit.
        const outcome wide = by_groups(c, true), plain = by_groups(c, false);
        ASSERT_EQ(0, std::memcmp(wide.F.data(), plain.F.data(), wide.F.size() * sizeof(double)));
        ASSERT_EQ(0, std::memcmp(wide.totals.data(), plain.totals.data(), wide.totals.size() * sizeof(double)));
    }
}

TEST(PairGroups, GroupsAreTheDistinctAllelePatternsInTheOrderStatesShowThem) {
    // Up to 32 sites the patterns are read as words, past that site by site:
    // both number the same groups the same way.
    for (const int n : {5, 32, 33, 40}) {
        SCOPED_TRACE("sites " + std::to_string(n));
        const int K = 12;
        // States 0..11 copy patterns 2, 0, 2, 1, 0, 3, 3, 1, 2, 0, 1, 3; pattern
        // 3 equals pattern 1 except at the last site.
        const int copy_of[K] = {2, 0, 2, 1, 0, 3, 3, 1, 2, 0, 1, 3};
        std::mt19937 rng(static_cast<unsigned>(n));
        std::vector<std::uint8_t> pattern(static_cast<std::size_t>(4 * n));
        for (auto& a : pattern) a = rng() & 1u;
        for (int t = 0; t < n; ++t) pattern[static_cast<std::size_t>(3 * n + t)] = pattern[static_cast<std::size_t>(n + t)];
        // Patterns 0, 1 and 2 differ at the first two sites; 3 is 1 but for
        // its last site.
        const std::uint8_t head[3][2] = {{0, 0}, {1, 1}, {1, 0}};
        for (int q = 0; q < 3; ++q)
            for (int t = 0; t < 2; ++t) {
                pattern[static_cast<std::size_t>(q * n + t)] = head[q][t];
                if (q == 1) pattern[static_cast<std::size_t>(3 * n + t)] = head[q][t];
            }
        pattern[static_cast<std::size_t>(3 * n + n - 1)] = pattern[static_cast<std::size_t>(n + n - 1)] ^ 1u;
        std::vector<std::uint8_t> alleles;
        for (int t = 0; t < n; ++t)
            for (int m = 0; m < K; ++m) alleles.push_back(pattern[static_cast<std::size_t>(copy_of[m] * n + t)]);
        pair_groups pg;
        ASSERT_EQ(4, pg.group(alleles.data(), n, K));
        // First shown: pattern 2 (group 0), 0 (1), 1 (2), 3 (3).
        const std::uint32_t expected[K] = {0, 1, 0, 2, 1, 3, 3, 2, 0, 1, 2, 3};
        for (int m = 0; m < K; ++m) EXPECT_EQ(expected[m], pg.group_of(m)) << m;
    }
}
