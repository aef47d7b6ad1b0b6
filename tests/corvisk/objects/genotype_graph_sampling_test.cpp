#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include <unistd.h>

#include "graph_fixtures.h"
#include "objects/genotype_graph.h"
#include "utils/myException.h"
#include "utils/putils.h"

using graph_fixtures::build;
using graph_fixtures::reproduces;

namespace {

typedef std::unique_ptr<genotype_graph> Graph;

// Two haplotypes of the graph's length, at indices 0 and 1.
std::vector<chaplotype> pairFor(const genotype_graph& G) {
    return std::vector<chaplotype>(2, chaplotype((unsigned int)G.nSNPs()));
}
const std::vector<int> IDX = {0, 1};

// Index within boundary b of the transition with bytes (x, y); -1 if none.
int find(const genotype_graph& G, int b, int x, int y) {
    const int t = graph_fixtures::findTransition(G, b, x, y);
    return t < 0 ? -1 : t - (int)G.trans_first[b];
}

std::string message(genotype_graph& G, std::vector<chaplotype>& H) {
    try {
        G.sample(H, IDX, false);
    } catch (myException& e) {
        return e.what();
    }
    return "";
}

TEST(genotypeGraphSampling, DrawsReproduceTheGenotypes) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.01f, 1.0f);
    putils::initRandom(42);
    for (int rep = 0; rep < 100; rep++) {
        const std::string g = graph_fixtures::randomGenotypes(rng, 1 + rng() % 60);
        Graph G(build(g));
        std::vector<chaplotype> H = pairFor(*G);
        G->sample(H, IDX, true);
        ASSERT_TRUE(reproduces(g, H[0], H[1])) << g;
        for (float& p : G->prob_cur) p = u(rng);
        for (int d = 0; d < 5; d++) {
            G->sample(H, IDX, false);
            ASSERT_TRUE(reproduces(g, H[0], H[1])) << g;
        }
    }
}

// Only one path has positive current probabilities: every draw, forward or
// backward, returns its haplotypes.
TEST(genotypeGraphSampling, DrawsOnlyTransitionsWithWeight) {
    Graph G(build("1111"));  // segments of 3 SNPs (8 haplotypes) and 1 SNP
    const int j0 = find(*G, 0, 0x40, 0x50);
    const int j1 = find(*G, 1, 0x14, 0x05);  // crossed: 4 -> 1 and 5 -> 0
    ASSERT_GE(j0, 0);
    ASSERT_GE(j1, 0);
    G->prob_cur[G->trans_first[0] + j0] = 0.5f;
    G->prob_cur[G->trans_first[1] + j1] = 0.25f;
    G->prob_cur[G->trans_first[2]] = 1.0f;
    putils::initRandom(9);
    for (int d = 0; d < 20; d++) {
        std::vector<chaplotype> H = pairFor(*G);
        G->sample(H, IDX, false);
        EXPECT_EQ("0101", H[0].toString());  // haplotype 4 = 010, then 1
        EXPECT_EQ("1010", H[1].toString());  // haplotype 5 = 101, then 0
    }
}

TEST(genotypeGraphSampling, FirstDrawIsUniformAmongCompatibleTransitions) {
    Graph G(build("111"));  // one segment, 4 pairs at boundary 0
    putils::initRandom(5);
    std::map<std::string, int> seen;
    const int draws = 4000;
    for (int d = 0; d < draws; d++) {
        std::vector<chaplotype> H = pairFor(*G);
        G->sample(H, IDX, true);
        std::string a = H[0].toString(), b = H[1].toString();
        if (b < a) std::swap(a, b);
        seen[a + "/" + b]++;
    }
    ASSERT_EQ(4u, seen.size());
    for (auto& kv : seen) {
        EXPECT_GT(kv.second, draws / 4 - 150) << kv.first;
        EXPECT_LT(kv.second, draws / 4 + 150) << kv.first;
    }
}

// Every path of a graph of heterozygous SNPs (one transition per boundary,
// each continuing the pair its neighbour leaves) with its probability under
// the sampler: forward or backward with probability one half, and at each
// boundary a transition drawn among those that continue the walk, in
// proportion to its current probability. Keyed by the unordered pair of
// haplotypes the path spells: at each boundary the chromosome that leaves
// the left haplotype of a byte enters its right haplotype.
std::map<std::string, double> pathProbabilities(const genotype_graph& G) {
    const int B = G.nBoundaries(), S = G.nSegments();
    auto left = [&](int t) { return std::make_pair(G.trans[2 * t] & 15, G.trans[2 * t + 1] & 15); };
    auto right = [&](int t) { return std::make_pair(G.trans[2 * t] >> 4, G.trans[2 * t + 1] >> 4); };
    auto same = [](std::pair<int, int> a, std::pair<int, int> b) {
        return a == b || (a.first == b.second && a.second == b.first);
    };
    // Sum of the weights of boundary m's transitions whose `side` pair
    // matches `pair` (every transition when `all`).
    auto total = [&](int m, bool all, bool use_left, std::pair<int, int> pair) {
        double sum = 0;
        for (unsigned j = 0; j < G.trans_count[m]; j++) {
            const int t = (int)(G.trans_first[m] + j);
            if (all || same(use_left ? left(t) : right(t), pair)) sum += G.prob_cur[t];
        }
        return sum;
    };
    std::map<std::string, double> out;
    std::vector<int> path(B, 0);
    std::function<void(int)> walk = [&](int m) {
        if (m == B) {
            double forward = 1, backward = 1;
            for (int k = 0; k < B; k++) {
                const int t = path[k];
                forward *= G.prob_cur[t] / total(k, k == 0, true, k ? right(path[k - 1]) : left(t));
                backward *= G.prob_cur[t] / total(k, k == B - 1, false, k < B - 1 ? left(path[k + 1]) : right(t));
            }
            int a = G.trans[2 * path[0]] >> 4, b = G.trans[2 * path[0] + 1] >> 4;
            std::string ha, hb;
            for (int s = 0; s < S; s++) {
                if (s > 0) {
                    const int x = G.trans[2 * path[s]], y = G.trans[2 * path[s] + 1];
                    const int na = (x & 15) == a ? x >> 4 : y >> 4, nb = (x & 15) == a ? y >> 4 : x >> 4;
                    a = na;
                    b = nb;
                }
                for (unsigned p = 0; p < G.seg_nsnp[s]; p++) {
                    ha += char('0' + G.getA(s, a, (int)p));
                    hb += char('0' + G.getA(s, b, (int)p));
                }
            }
            if (hb < ha) std::swap(ha, hb);
            out[ha + "/" + hb] += 0.5 * forward + 0.5 * backward;
            return;
        }
        for (unsigned j = 0; j < G.trans_count[m]; j++) {
            const int t = (int)(G.trans_first[m] + j);
            if (m > 0 && !same(left(t), right(path[m - 1]))) continue;
            path[m] = t;
            walk(m + 1);
        }
    };
    walk(0);
    return out;
}

// Draws against the exact path probabilities of a small graph with uneven
// current probabilities: a chi-square over the haplotype pairs drawn, far
// below what a draw ignoring the weights, a walk always in one direction or
// a transition continuing the wrong pair gives.
TEST(genotypeGraphSampling, DrawsFollowTheTransitionProbabilities) {
    Graph G(build("11111111"));  // segments of 3, 3 and 2 SNPs: 128 paths, each its own pair
    ASSERT_EQ(3, G->nSegments());
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(0.05f, 1.0f);
    for (float& p : G->prob_cur) p = u(rng);
    const std::map<std::string, double> exact = pathProbabilities(*G);
    double sum = 0;
    for (const auto& kv : exact) sum += kv.second;
    ASSERT_NEAR(1.0, sum, 1e-9);
    ASSERT_EQ(128u, exact.size());

    putils::initRandom(31);
    const int draws = 40000;
    std::map<std::string, int> seen;
    for (int d = 0; d < draws; d++) {
        std::vector<chaplotype> H = pairFor(*G);
        G->sample(H, IDX, false);
        std::string a = H[0].toString(), b = H[1].toString();
        if (b < a) std::swap(a, b);
        seen[a + "/" + b]++;
    }
    double chi2 = 0;
    for (const auto& kv : seen) ASSERT_TRUE(exact.count(kv.first)) << "never a path: " << kv.first;
    for (const auto& kv : exact) {
        const double expected = kv.second * draws;
        const double observed = seen.count(kv.first) ? seen[kv.first] : 0;
        chi2 += (observed - expected) * (observed - expected) / expected;
    }
    // Mean df = size - 1, standard deviation sqrt(2 df): six deviations.
    const double df = (double)exact.size() - 1;
    EXPECT_LT(chi2, df + 6 * std::sqrt(2 * df)) << exact.size() << " pairs";
}

TEST(genotypeGraphSampling, UnderflowAndNaNStopWithTheirMessages) {
    Graph G(build("11111111", "A1"));  // 3 segments, 4 boundaries
    std::vector<chaplotype> H = pairFor(*G);
    H[0].set(0, true);

    // The first draw of seed 12345 (0.92...) walks backward from boundary 3.
    putils::initRandom(12345);
    testing::internal::CaptureStderr();
    EXPECT_EQ("Underflow in samplingB / i=A1 b=3 sp=0.0000000000", message(*G, H));
    EXPECT_EQ("0\t0\t0\n1\t0\t0\n", testing::internal::GetCapturedStderr());

    // The first draw of seed 1 (0.41...) walks forward from boundary 0; the
    // list of transitions is followed by an empty line.
    putils::initRandom(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ("Underflow in samplingF / i=A1 b=0 sp=0.0000000000", message(*G, H));
    EXPECT_EQ("0\t0\t0\n1\t0\t0\n2\t0\t0\n3\t0\t0\n\n", testing::internal::GetCapturedStderr());

    // A boundary further on underflows once the walk reaches it.
    for (unsigned int t = 0; t < G->trans_count[0]; t++) G->prob_cur[t] = 0.25f;
    putils::initRandom(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ("Underflow in samplingF / i=A1 b=1 sp=0.0000000000", message(*G, H));
    testing::internal::GetCapturedStderr();

    for (float& p : G->prob_cur) p = 0.5f;
    G->prob_cur[1] = std::nanf("");
    putils::initRandom(1);
    testing::internal::CaptureStderr();
    const std::string m = message(*G, H);
    EXPECT_EQ(0u, m.find("NaN in samplingF / i=A1 b=0 sp=")) << m;
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    // The haplotypes keep their previous content.
    EXPECT_EQ("10000000", H[0].toString());
    EXPECT_EQ("00000000", H[1].toString());
}

// Where both chromosomes leave the same haplotype, the transition does not
// say which goes where: one draw decides. Elsewhere nothing is drawn.
TEST(genotypeGraphSampling, BuildGuessesDrawsOnlyWhenBothLeaveOneHaplotype) {
    Graph G(build("..."));  // segments of 2 SNPs (10 pairs) and 1 SNP (3 pairs)
    putils::initRandom(7);
    const double d0 = putils::getRandom(), d1 = putils::getRandom();

    // Path: (0, 0) in segment 0 [bytes 00 00], then (0, 0) -> (0, 1).
    std::vector<int> path = {find(*G, 0, 0x00, 0x00), find(*G, 1, 0x00, 0x10), 0};
    ASSERT_GE(path[0], 0);
    ASSERT_GE(path[1], 0);
    std::vector<chaplotype> H = pairFor(*G);
    putils::initRandom(7);
    G->buildGuesses(H, IDX, path);
    EXPECT_EQ(d1, putils::getRandom());  // one draw taken
    // d0 < 0.5 swaps: chromosome 0 takes the second byte's haplotype.
    ASSERT_LT(d0, 0.5);
    EXPECT_EQ("001", H[0].toString());
    EXPECT_EQ("000", H[1].toString());

    // Path: (0, 1) in segment 0, then straight (0, 1) -> (0, 1): no draw.
    path = {find(*G, 0, 0x00, 0x10), find(*G, 1, 0x00, 0x11), 0};
    ASSERT_GE(path[0], 0);
    ASSERT_GE(path[1], 0);
    putils::initRandom(7);
    G->buildGuesses(H, IDX, path);
    EXPECT_EQ(d0, putils::getRandom());
    EXPECT_EQ("000", H[0].toString());
    EXPECT_EQ("011", H[1].toString());

    // A path of one entry writes nothing.
    H = pairFor(*G);
    H[0].set(1, true);
    G->buildGuesses(H, IDX, std::vector<int>{0});
    EXPECT_EQ("010", H[0].toString());
}

TEST(genotypeGraphSampling, SameSeedSameDraws) {
    std::mt19937 rng(8);
    const std::string g = graph_fixtures::randomGenotypes(rng, 200);
    Graph G(build(g));
    for (float& p : G->prob_cur) p = 0.1f + (rng() % 100) / 100.0f;
    std::string runs[2];
    for (int r = 0; r < 2; r++) {
        putils::initRandom(17);
        for (int d = 0; d < 10; d++) {
            std::vector<chaplotype> H = pairFor(*G);
            G->sample(H, IDX, d == 0);
            runs[r] += H[0].toString() + H[1].toString();
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// Graph "1111": segment 0 holds 3 heterozygous SNPs (pairs (0,1), (2,3),
// (4,5), (6,7)), segment 1 one (pair (0,1)).
class MaximizeTest : public testing::Test {
protected:
    void SetUp() override { G.reset(build("1111")); }
    void setAcc(int b, int x, int y, float p) {
        const int j = find(*G, b, x, y);
        ASSERT_GE(j, 0);
        G->prob_acc[G->trans_first[b] + j] = p;
    }
    std::vector<chaplotype> solve() {
        std::vector<chaplotype> H = pairFor(*G);
        G->maximize(H, IDX);
        return H;
    }
    Graph G;
};

// The best whole path beats the locally best transition: pair (4, 5) at 0.6
// times its crossed continuation at 0.2 gives 0.12, while the most probable
// middle transition (0.5) hangs on pair (2, 3) at 0.2, giving 0.10.
TEST_F(MaximizeTest, ReturnsMostProbablePath) {
    for (float& p : G->prob_acc) p = 0.01f;
    setAcc(0, 0x00, 0x10, 0.1f);
    setAcc(0, 0x20, 0x30, 0.2f);
    setAcc(0, 0x40, 0x50, 0.6f);
    setAcc(0, 0x60, 0x70, 0.1f);
    setAcc(1, 0x04, 0x15, 0.1f);  // (4, 5) straight
    setAcc(1, 0x14, 0x05, 0.2f);  // (4, 5) crossed
    setAcc(1, 0x02, 0x13, 0.5f);  // (2, 3) straight
    setAcc(2, 0x00, 0x01, 1.0f);
    std::vector<chaplotype> H = solve();
    EXPECT_EQ("0101", H[0].toString());
    EXPECT_EQ("1010", H[1].toString());
}

TEST_F(MaximizeTest, EqualScoresKeepTheFirst) {
    for (float& p : G->prob_acc) p = 0.25f;
    std::vector<chaplotype> H = solve();
    EXPECT_EQ("0000", H[0].toString());
    EXPECT_EQ("1111", H[1].toString());
}

// With accumulated probabilities that are all 0 (a graph never stored), or
// a boundary whose row is all 0, every back-pointer still names a connected
// transition and the result is a valid phase of the genotypes.
TEST_F(MaximizeTest, ZeroRowsStillGiveAValidPath) {
    std::vector<chaplotype> H = solve();
    EXPECT_TRUE(reproduces("1111", H[0], H[1]));

    std::mt19937 rng(4);
    for (int rep = 0; rep < 50; rep++) {
        const std::string g = graph_fixtures::randomGenotypes(rng, 2 + rng() % 40);
        Graph R(build(g));
        for (float& p : R->prob_acc) p = (rng() % 100) / 100.0f;
        const int b = (int)(rng() % R->nBoundaries());
        for (unsigned int j = 0; j < R->trans_count[b]; j++) R->prob_acc[R->trans_first[b] + j] = 0;
        std::vector<chaplotype> HR = pairFor(*R);
        R->maximize(HR, IDX);
        ASSERT_TRUE(reproduces(g, HR[0], HR[1])) << g << " zero boundary " << b;
    }
}

TEST(genotypeGraphSampling, MaxPAndMaxN) {
    Graph G(build("1111"));
    for (size_t t = 0; t < G->prob_acc.size(); t++) G->prob_acc[t] = 0.01f * (float)t;
    // Left pair (4, 5) at boundary 1 continues from boundary 0's transition 2.
    const int t1 = (int)G->trans_first[1] + find(*G, 1, 0x04, 0x15);
    EXPECT_EQ(2, G->maxP(0, 2 * t1));
    // From boundary 0's transition 2 (right pair (4, 5)): the best of the two
    // continuations at boundary 1 is the later (larger) one.
    EXPECT_EQ((int)G->trans_first[1] + find(*G, 1, 0x14, 0x05), G->maxN(1, 2 * 2));
    // Ties keep the first.
    for (float& p : G->prob_acc) p = 0.5f;
    EXPECT_EQ((int)G->trans_first[1] + find(*G, 1, 0x04, 0x15), G->maxN(1, 4));
    // Nothing at boundary 2 continues a pair of segment 0.
    EXPECT_EQ(-1, G->maxN(2, 4));
}

TEST(genotypeGraphWindows, ClusterCutsOverlappingWindows) {
    Graph G(build("111111111111111"));  // 5 segments of 3 SNPs
    ASSERT_EQ(5, G->nSegments());
    putils::initRandom(3);
    for (int rep = 0; rep < 5; rep++) {
        std::vector<int> lf, lt, sf, st;
        G->cluster(200000, 100000, lf, lt, sf, st);  // 2 windows in the span: per = 2
        EXPECT_EQ(std::vector<int>({0, 1, 2}), sf);
        EXPECT_EQ(std::vector<int>({2, 3, 4}), st);
        EXPECT_EQ(std::vector<int>({0, 3, 6}), lf);
        EXPECT_EQ(std::vector<int>({8, 11, 14}), lt);
    }
    std::vector<graph_window> w;
    G->cluster(50000, 100000, w);  // span below the window: one window
    ASSERT_EQ(1u, w.size());
    EXPECT_EQ(0, w[0].seg_from);
    EXPECT_EQ(4, w[0].seg_to);
    EXPECT_EQ(0, w[0].locus_from);
    EXPECT_EQ(14, w[0].locus_to);

    Graph T(build("111111111"));  // 3 segments: always one window
    T->cluster(1000000, 100000, w);
    ASSERT_EQ(1u, w.size());
    EXPECT_EQ(2, w[0].seg_to);

    // Larger graphs: consecutive windows share two segments and cover all.
    std::mt19937 rng(2);
    for (int rep = 0; rep < 20; rep++) {
        Graph R(build(graph_fixtures::randomGenotypes(rng, 300 + rng() % 300)));
        R->cluster(1000000, 100000 + (int)(rng() % 200000), w);
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(0, w.front().seg_from);
        EXPECT_EQ(R->nSegments() - 1, w.back().seg_to);
        EXPECT_EQ(R->nSNPs() - 1, w.back().locus_to);
        for (size_t i = 1; i < w.size(); i++) {
            EXPECT_EQ(w[i - 1].seg_to - 1, w[i].seg_from);
            EXPECT_GE(w[i].seg_to - w[i].seg_from, 2);
        }
    }
}

TEST(genotypeGraphWindows, ClosestBoundariesWidenToWholeSegments) {
    Graph G(build("111111111"));  // segments 0-2, 3-5, 6-8
    struct Case {
        int a, b, lf, lt, sf, st;
    } cases[] = {
        {4, 7, 3, 8, 1, 2},
        {0, 0, 0, 2, 0, 0},
        {3, 9, 3, 8, 1, 2},  // b beyond the last SNP: last SNP, last segment
        {2, 3, 0, 5, 0, 1},
    };
    for (const Case& c : cases) {
        int lf, lt, sf, st;
        G->getClosestBoundaries(c.a, c.b, lf, lt, sf, st);
        EXPECT_EQ(c.lf, lf) << c.a << "," << c.b;
        EXPECT_EQ(c.lt, lt) << c.a << "," << c.b;
        EXPECT_EQ(c.sf, sf) << c.a << "," << c.b;
        EXPECT_EQ(c.st, st) << c.a << "," << c.b;
    }
}

TEST(genotypeGraphWindowsDeathTest, ClosestBoundariesOutsideTheGraphIsAnError) {
    Graph G(build("111111111"));
    int lf, lt, sf, st;
    // The error line goes to the console (standard output): route it to the
    // standard error that the death test reads.
    EXPECT_EXIT((dup2(2, 1), G->getClosestBoundaries(12, 20, lf, lt, sf, st)),
                testing::ExitedWithCode(1),
                "Internal check failed: seg_from >= 0 && seg_to >= 0");
}

TEST(genotypeGraphWindows, BoundariesWrittenByAWindow) {
    Graph G(build("111111111111111"));  // 5 segments, boundaries 0 to 5
    struct Case {
        int sf, st, first, last;
    } cases[] = {
        {0, 2, 0, 2}, {1, 3, 2, 3}, {2, 4, 3, 5}, {0, 4, 0, 5}, {2, 2, 3, 2}, {0, 0, 0, 0}, {4, 4, 5, 5},
    };
    for (const Case& c : cases) {
        int first, last;
        G->windowBoundaries(c.sf, c.st, first, last);
        EXPECT_EQ(c.first, first) << c.sf << "-" << c.st;
        EXPECT_EQ(c.last, last) << c.sf << "-" << c.st;
    }
}

}  // namespace
