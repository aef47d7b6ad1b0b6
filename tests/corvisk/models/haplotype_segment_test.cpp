#include "models/haplotype_segment.h"

#include "../objects/graph_fixtures.h"
#include "utils/myException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using graph_fixtures::build;

namespace {

typedef long double real;
typedef std::unique_ptr<genotype_graph> Graph;

// Model constants for n variants with random genetic spacing (one pair of
// variants at the same genetic position), nH = 10 haplotypes, K states.
hmm_parameters randomModel(std::mt19937& rng, int n, int K) {
    snp_set set;
    std::uniform_real_distribution<double> step(0.005, 0.05);
    double cm = 0.0;
    for (int i = 0; i < n; i++) {
        snp* s = new snp(1000 + i, "A", "G");
        if (i != 2) cm += step(rng);
        s->cm = cm;
        set.put(s);
    }
    hmm_parameters M;
    M.initialise(set, 2000);
    M.update(10, K);
    return M;
}

// Random haplotypes of n sites; the conditioning ones are every other one,
// so that idxH is not simply 0 .. K - 1.
std::vector<chaplotype> randomHaplotypes(std::mt19937& rng, int count, int n) {
    std::vector<chaplotype> H;
    for (int i = 0; i < count; i++) {
        chaplotype h((unsigned)n);
        for (int m = 0; m < n; m++) h.set(m, rng() % 2);
        H.push_back(h);
    }
    return H;
}

std::vector<int> everyOther(int K) {
    std::vector<int> idx;
    for (int k = 0; k < K; k++) idx.push_back(2 * k + 1);
    return idx;
}

// The window over segments [sf, st] of G.
graph_window windowOf(const genotype_graph& G, int sf, int st) {
    int first = 0;
    for (int s = 0; s < sf; s++) first += (int)G.seg_nsnp[s];
    int last = first - 1;
    for (int s = sf; s <= st; s++) last += (int)G.seg_nsnp[s];
    return graph_window{first, last, sf, st};
}

// Haploid posteriors of a window, up to a common factor: per window segment
// w >= 1 the joint weight J[w][a][b] of (haplotype a of segment w - 1,
// haplotype b of segment w), and the weights of the first and the last
// segment's haplotypes.
struct Posteriors {
    std::vector<std::vector<std::vector<real>>> J;
    std::vector<real> first, last;
};

struct Site {
    int seg, pos;
};

std::vector<Site> sitesOf(const genotype_graph& G, const graph_window& w) {
    std::vector<Site> sites;
    for (int s = w.seg_from; s <= w.seg_to; s++)
        for (unsigned p = 0; p < G.seg_nsnp[s]; p++) sites.push_back({s, (int)p});
    return sites;
}

real emission(const hmm_parameters& M, int a, int c) { return a == c ? M.ee : M.ed; }
real transition(const hmm_parameters& M, int m, int k0, int k1) { return (k0 == k1 ? M.t[m] : 0.0) + M.ntk[m]; }

// Explicit enumeration of every path: one haplotype per window segment and
// one conditioning haplotype per variant.
Posteriors enumerate(const genotype_graph& G, const graph_window& w, const std::vector<chaplotype>& H,
                     const std::vector<int>& idx, const hmm_parameters& M) {
    const int K = (int)idx.size(), nw = w.seg_to - w.seg_from + 1;
    const std::vector<Site> sites = sitesOf(G, w);
    const int W = (int)sites.size();
    Posteriors P;
    P.J.resize(nw);
    for (int v = 1; v < nw; v++)
        P.J[v].assign(G.seg_nhap[w.seg_from + v - 1], std::vector<real>(G.seg_nhap[w.seg_from + v], 0.0));
    P.first.assign(G.seg_nhap[w.seg_from], 0.0);
    P.last.assign(G.seg_nhap[w.seg_to], 0.0);
    std::vector<int> hs(nw, 0), cs(W, 0);
    for (;;) {
        std::fill(cs.begin(), cs.end(), 0);
        for (;;) {
            real weight = 1.0;
            for (int i = 0; i < W; i++) {
                const int m = w.locus_from + i, s = sites[i].seg;
                weight *= emission(M, G.getA(s, hs[s - w.seg_from], sites[i].pos), H[idx[cs[i]]][m]);
                if (i > 0) weight *= transition(M, m - 1, cs[i - 1], cs[i]);
            }
            for (int v = 1; v < nw; v++) P.J[v][hs[v - 1]][hs[v]] += weight;
            P.first[hs[0]] += weight;
            P.last[hs[nw - 1]] += weight;
            int i = 0;
            while (i < W && ++cs[i] == K) cs[i++] = 0;
            if (i == W) break;
        }
        int v = 0;
        while (v < nw && ++hs[v] == (int)G.seg_nhap[w.seg_from + v]) hs[v++] = 0;
        if (v == nw) break;
    }
    return P;
}

// Textbook forward-backward over the states (segment haplotype, conditioning
// haplotype) in long double, without rescaling, for windows too long to
// enumerate.
Posteriors denseForwardBackward(const genotype_graph& G, const graph_window& w, const std::vector<chaplotype>& H,
                                const std::vector<int>& idx, const hmm_parameters& M) {
    const int K = (int)idx.size(), nw = w.seg_to - w.seg_from + 1;
    const std::vector<Site> sites = sitesOf(G, w);
    const int W = (int)sites.size();
    auto n = [&](int i) { return (int)G.seg_nhap[sites[i].seg]; };
    auto e = [&](int i, int h, int k) {
        return emission(M, G.getA(sites[i].seg, h, sites[i].pos), H[idx[k]][w.locus_from + i]);
    };
    // h' may lead to h between variants i - 1 and i.
    auto allowed = [&](int i, int h0, int h1) { return sites[i].pos == 0 || h0 == h1; };
    std::vector<std::vector<real>> alpha(W), beta(W);
    for (int i = 0; i < W; i++) {
        alpha[i].assign(n(i) * K, 0.0);
        beta[i].assign(n(i) * K, 0.0);
    }
    for (int h = 0; h < n(0); h++)
        for (int k = 0; k < K; k++) alpha[0][h * K + k] = e(0, h, k);
    for (int i = 1; i < W; i++)
        for (int h = 0; h < n(i); h++)
            for (int k = 0; k < K; k++) {
                real s = 0.0;
                for (int h0 = 0; h0 < n(i - 1); h0++)
                    if (allowed(i, h0, h))
                        for (int k0 = 0; k0 < K; k0++)
                            s += alpha[i - 1][h0 * K + k0] * transition(M, w.locus_from + i - 1, k0, k);
                alpha[i][h * K + k] = s * e(i, h, k);
            }
    for (int h = 0; h < n(W - 1); h++)
        for (int k = 0; k < K; k++) beta[W - 1][h * K + k] = 1.0;
    for (int i = W - 1; i > 0; i--)
        for (int h0 = 0; h0 < n(i - 1); h0++)
            for (int k0 = 0; k0 < K; k0++) {
                real s = 0.0;
                for (int h = 0; h < n(i); h++)
                    if (allowed(i, h0, h))
                        for (int k = 0; k < K; k++)
                            s += transition(M, w.locus_from + i - 1, k0, k) * e(i, h, k) * beta[i][h * K + k];
                beta[i - 1][h0 * K + k0] = s;
            }
    Posteriors P;
    P.J.resize(nw);
    for (int i = 1; i < W; i++) {
        if (sites[i].pos != 0) continue;
        std::vector<std::vector<real>> J(n(i - 1), std::vector<real>(n(i), 0.0));
        for (int h0 = 0; h0 < n(i - 1); h0++)
            for (int h = 0; h < n(i); h++)
                for (int k0 = 0; k0 < K; k0++)
                    for (int k = 0; k < K; k++)
                        J[h0][h] += alpha[i - 1][h0 * K + k0] * transition(M, w.locus_from + i - 1, k0, k) *
                                    e(i, h, k) * beta[i][h * K + k];
        P.J[sites[i].seg - w.seg_from] = J;
    }
    P.first.assign(n(0), 0.0);
    for (int h = 0; h < n(0); h++)
        for (int k = 0; k < K; k++) P.first[h] += alpha[0][h * K + k] * beta[0][h * K + k];
    P.last.assign(n(W - 1), 0.0);
    for (int h = 0; h < n(W - 1); h++)
        for (int k = 0; k < K; k++) P.last[h] += alpha[W - 1][h * K + k];
    return P;
}

// Expected probabilities of every transition the window writes (-1 elsewhere):
// the product of the two chromosomes' normalised haploid probabilities,
// normalised per boundary; the sum when every product underflows; at least
// 1e-30 at inner boundaries. Counts the boundaries scored by the sum.
std::vector<double> expected(const genotype_graph& G, const graph_window& w, const Posteriors& P, int& recovered) {
    std::vector<double> out(G.nTransitions(), -1.0);
    recovered = 0;
    auto score = [&](int b, auto pick, bool inner) {
        const int first = (int)G.trans_first[b], N = (int)G.trans_count[b];
        std::vector<real> p(N);
        real T = 0.0;
        for (int j = 0; j < N; j++) T += p[j] = pick(G.trans[2 * (first + j)]) * pick(G.trans[2 * (first + j) + 1]);
        if (inner && T < 1e-300) {
            T = 0.0;
            for (int j = 0; j < N; j++) T += p[j] = pick(G.trans[2 * (first + j)]) + pick(G.trans[2 * (first + j) + 1]);
            recovered++;
        }
        for (int j = 0; j < N; j++) {
            double v = (double)(p[j] / T);
            if (inner && v < 1e-30) v = 1e-30;
            out[first + j] = v;
        }
    };
    const int S = G.nSegments();
    if (w.seg_from == 0) {
        real s = 0.0;
        for (real v : P.first) s += v;
        score(0, [&](int x) { return P.first[x >> 4] / s; }, false);
    }
    for (int b = w.seg_from + 1; b <= w.seg_to; b++) {
        const auto& J = P.J[b - w.seg_from];
        real Z = 0.0;
        for (auto& row : J)
            for (real v : row) Z += v;
        score(b, [&](int x) { return J[x & 15][x >> 4] / Z; }, true);
    }
    if (w.seg_to == S - 1) {
        real s = 0.0;
        for (real v : P.last) s += v;
        score(S, [&](int x) { return P.last[x & 15] / s; }, false);
    }
    return out;
}

// Runs the HMM over window w and checks every transition against `want`
// (-1: must stay unwritten) to 1e-9 relative, the floats against the doubles.
void check(genotype_graph& G, const graph_window& w, const std::vector<chaplotype>& H, const std::vector<int>& idx,
           const hmm_parameters& M, const std::vector<double>& want, int want_recovered, const std::string& what) {
    std::fill(G.prob_cur.begin(), G.prob_cur.end(), -1.0f);
    std::vector<double> exact(G.nTransitions(), -1.0);
    haplotype_segment HS(H, idx, w.seg_from, w.seg_to, w.locus_from, w.locus_to);
    EXPECT_EQ(want_recovered, HS.expectation(M, &G, &exact)) << what;
    int first, last;
    G.windowBoundaries(w.seg_from, w.seg_to, first, last);
    for (int b = 0; b < G.nBoundaries(); b++)
        for (unsigned j = 0; j < G.trans_count[b]; j++) {
            const int t = (int)(G.trans_first[b] + j);
            const bool owned = b >= first && b <= last;
            ASSERT_EQ(owned, want[t] >= 0) << what << " b=" << b;
            if (!owned) {
                ASSERT_EQ(-1.0f, G.prob_cur[t]) << what << " b=" << b;
                continue;
            }
            ASSERT_NEAR(want[t], exact[t], 1e-9 * want[t]) << what << " b=" << b << " j=" << j;
            ASSERT_EQ((float)exact[t], G.prob_cur[t]) << what << " b=" << b << " j=" << j;
        }
}

}  // namespace

TEST(haplotypeSegment, MatchesExplicitEnumerationOfCopyingPaths) {
    std::mt19937 rng(17);
    const struct {
        const char* genotypes;
        int K;
    } cases[] = {
        {"1111", 3},     // 8 + 2 haplotypes
        {"11111", 3},    // 8 + 4
        {"......", 2},   // three segments of 4 haplotypes, 10 pairs each
        {"1.11.1", 2},   // 8 + 8, 128 transitions in the middle
        {"2101110", 3},  // homozygous variants inside segments
        {"0000", 3},     // one segment of one haplotype
    };
    int windows = 0;
    for (const auto& c : cases) {
        Graph G(build(c.genotypes, "ind7"));
        const int n = G->nSNPs(), S = G->nSegments();
        const hmm_parameters M = randomModel(rng, n, c.K);
        const std::vector<chaplotype> H = randomHaplotypes(rng, 2 * c.K + 1, n);
        const std::vector<int> idx = everyOther(c.K);
        for (int sf = 0; sf < S; sf++)
            for (int st = sf; st < S; st++) {
                const graph_window w = windowOf(*G, sf, st);
                int recovered;
                const std::vector<double> want = expected(*G, w, enumerate(*G, w, H, idx, M), recovered);
                check(*G, w, H, idx, M, want, recovered, std::string(c.genotypes) + " window " +
                                                             std::to_string(sf) + "-" + std::to_string(st));
                windows++;
            }
    }
    EXPECT_GT(windows, 10);
}

TEST(haplotypeSegment, LongWindowsAcrossRescalingPoints) {
    // Windows of thousands of variants against random conditioning
    // haplotypes: a column's sum halves at about every variant, so without
    // the rescaling every 50 variants of either pass it would underflow the
    // double range (about 1e-308) some thousand variants in. The reference
    // works in long double without any rescaling.
    std::mt19937 rng(5);
    const std::string g = graph_fixtures::randomGenotypes(rng, 2500, 0.15, 0.03);
    Graph G(build(g, "long"));
    const int n = G->nSNPs(), S = G->nSegments();
    ASSERT_GE(S, 60);
    // 6 states: the kernels' 4-wide steps and single elements; 13: their
    // 8-wide steps as well.
    for (const int K : {6, 13}) {
        const hmm_parameters M = randomModel(rng, n, K);
        const std::vector<chaplotype> H = randomHaplotypes(rng, 2 * K + 1, n);
        const std::vector<int> idx = everyOther(K);
        const graph_window windows[] = {windowOf(*G, 0, S - 1), windowOf(*G, 1, S - 2), windowOf(*G, 2, S - 1)};
        for (const graph_window& w : windows) {
            ASSERT_GT(w.locus_to - w.locus_from, 2000);
            int recovered;
            const std::vector<double> want = expected(*G, w, denseForwardBackward(*G, w, H, idx, M), recovered);
            check(*G, w, H, idx, M, want, recovered,
                  "K=" + std::to_string(K) + " window " + std::to_string(w.seg_from) + "-" + std::to_string(w.seg_to));
        }
    }
}

TEST(haplotypeSegment, WideKernelsGiveTheSameBits) {
    // The 512-bit kernels must reproduce the 256-bit ones to the bit, or a
    // run's haplotypes would depend on the processor. Numbers of states
    // around and across multiples of 4 and 8, segments of 1 to 8
    // haplotypes, windows across rescaling points.
#if defined(NO_FAST_PATHS)
    // The build switch keeps the wide kernels off on every processor.
    EXPECT_FALSE(haplotype_segment::useWideKernels(true));
    GTEST_SKIP() << "the build switch FAST_PATHS=OFF turned the wide kernels off";
#else
    if (!haplotype_segment::useWideKernels(true)) GTEST_SKIP() << "no AVX-512 on this processor";
#endif
    struct restore {
        ~restore() { haplotype_segment::useWideKernels(true); }
    } on_exit;
    std::mt19937 rng(23);
    const std::string g = graph_fixtures::randomGenotypes(rng, 400, 0.2, 0.02);
    Graph G(build(g, "wide"));
    const int n = G->nSNPs(), S = G->nSegments();
    ASSERT_GE(S, 12);
    int windows = 0;
    for (const int K : {1, 3, 4, 5, 8, 9, 12, 13, 16, 100, 101}) {
        const hmm_parameters M = randomModel(rng, n, K);
        const std::vector<chaplotype> H = randomHaplotypes(rng, 2 * K + 1, n);
        const std::vector<int> idx = everyOther(K);
        for (const graph_window& w : {windowOf(*G, 0, S - 1), windowOf(*G, 3, S / 2), windowOf(*G, S / 3, S - 1)}) {
            std::vector<double> out[2];
            for (int wide = 0; wide < 2; wide++) {
                haplotype_segment::useWideKernels(wide == 1);
                out[wide].assign(G->nTransitions(), -1.0);
                haplotype_segment HS(H, idx, w.seg_from, w.seg_to, w.locus_from, w.locus_to);
                HS.expectation(M, G.get(), &out[wide]);
            }
            ASSERT_EQ(0, std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(double)))
                << "K=" << K << " window " << w.seg_from << "-" << w.seg_to;
            windows++;
        }
    }
    EXPECT_EQ(33, windows);
}

TEST(haplotypeSegment, ProductUnderflowFallsBackToTheSum) {
    // Every conditioning haplotype is all 0 and a mismatch costs 1e-200: at
    // the boundary between segments 1 and 2 only the all-0 junction has
    // weight, so every transition pairs it with a haplotype of weight 0 and
    // the products underflow; the sums give weight to the transitions that
    // carry the all-0 junction on either chromosome.
    Graph G(build("11111111111", "ind3"));
    ASSERT_EQ(4, G->nSegments());
    std::mt19937 rng(1);
    hmm_parameters M = randomModel(rng, 11, 2);
    M.ee = 1.0;
    M.ed = 1e-200;
    M.eek = M.ee / 2;
    M.edk = M.ed / 2;
    std::vector<chaplotype> H(2, chaplotype(11u));
    const std::vector<int> idx = {0, 1};
    const graph_window w = windowOf(*G, 1, 2);
    int recovered;
    const std::vector<double> want = expected(*G, w, enumerate(*G, w, H, idx, M), recovered);
    ASSERT_EQ(1, recovered);
    check(*G, w, H, idx, M, want, 1, "underflow");

    // Which haplotype of each segment is all 0.
    auto zeroHap = [&](int s) {
        for (unsigned h = 0; h < G->seg_nhap[s]; h++)
            if (graph_fixtures::hapString(*G, s, h).find('1') == std::string::npos) return (int)h;
        return -1;
    };
    const int junction = zeroHap(2) * 16 + zeroHap(1);
    int carrying = 0;
    for (unsigned j = 0; j < G->trans_count[2]; j++) {
        const int t = G->trans_first[2] + j;
        carrying += G->trans[2 * t] == junction || G->trans[2 * t + 1] == junction;
    }
    ASSERT_GT(carrying, 0);
    for (unsigned j = 0; j < G->trans_count[2]; j++) {
        const int t = G->trans_first[2] + j;
        const bool carries = G->trans[2 * t] == junction || G->trans[2 * t + 1] == junction;
        EXPECT_FLOAT_EQ(carries ? 1.0f / carrying : 1e-30f, G->prob_cur[t]) << j;
    }
}

TEST(haplotypeSegment, NumericFailuresNameTheIndividual) {
    // Four segments; conditioning haplotypes all 1 against homozygous 0
    // variants, with a mismatch costing 1e-200: the haploid weights vanish.
    const std::string g = "0101010101010101010101";
    Graph G(build(g, "NA12878"));
    ASSERT_GE(G->nSegments(), 4);
    const int n = G->nSNPs();
    std::mt19937 rng(2);
    hmm_parameters M = randomModel(rng, n, 5);
    M.ee = 1.0;
    M.ed = 1e-200;
    M.eek = M.ee / 5;
    M.edk = M.ed / 5;
    chaplotype ones((unsigned)n);
    for (int m = 0; m < n; m++) ones.set(m, true);
    const std::vector<chaplotype> H(5, ones);
    const std::vector<int> idx = {0, 1, 2, 3, 4};
    auto run = [&](const hmm_parameters& P, int sf, int st) -> std::string {
        const graph_window w = windowOf(*G, sf, st);
        haplotype_segment HS(H, idx, sf, st, w.locus_from, w.locus_to);
        try {
            HS.expectation(P, G.get());
        } catch (myException& e) {
            return e.what();
        }
        return "";
    };
    const int S = G->nSegments();
    // Inner boundary of a middle window.
    EXPECT_EQ("Underflow in expectation haploid / i=NA12878 b=2 sp=0.0000000000", run(M, 1, 2));
    // Outer boundaries: the last one is scored first, before the backward pass.
    EXPECT_EQ("Underflow in expectation haploid / i=NA12878 b=" + std::to_string(S) + " sp=0.0000000000",
              run(M, S - 2, S - 1));
    EXPECT_EQ("Underflow in expectation haploid / i=NA12878 b=0 sp=0.0000000000", run(M, 0, 0));

    // Not-a-number emissions (constants never initialised properly).
    hmm_parameters bad = randomModel(rng, n, 5);
    bad.ee = bad.eek = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ("Nan in expectation haploid / i=NA12878 b=2 sp=nan", run(bad, 1, 2));
    for (float p : G->prob_cur) EXPECT_FALSE(std::isnan(p));
}

TEST(haplotypeSegment, ThreadsKeepTheirOwnWorkspace) {
    // Several threads run windows of different sizes at once; each result
    // equals the one computed alone.
    std::mt19937 rng(9);
    const int K = 7, n = 200;
    const hmm_parameters M = randomModel(rng, n, K);
    const std::vector<chaplotype> H = randomHaplotypes(rng, 2 * K + 1, n);
    const std::vector<int> idx = everyOther(K);
    std::vector<Graph> graphs;
    for (int i = 0; i < 4; i++) graphs.emplace_back(build(graph_fixtures::randomGenotypes(rng, n), "t" + std::to_string(i)));
    auto runAll = [&](genotype_graph& G) {
        std::fill(G.prob_cur.begin(), G.prob_cur.end(), 0.0f);
        std::vector<float> out;
        for (int sf = 0; sf < G.nSegments(); sf += 3) {
            const int st = std::min(G.nSegments() - 1, sf + 1 + sf % 5);
            const graph_window w = windowOf(G, sf, st);
            haplotype_segment HS(H, idx, sf, st, w.locus_from, w.locus_to);
            HS.expectation(M, &G);
            out.insert(out.end(), G.prob_cur.begin(), G.prob_cur.end());
        }
        return out;
    };
    std::vector<std::vector<float>> alone, together(graphs.size());
    for (auto& G : graphs) alone.push_back(runAll(*G));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < graphs.size(); i++) threads.emplace_back([&, i] { together[i] = runAll(*graphs[i]); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(alone, together);
}
