/*
 * Checks how a genotype_graph accumulates transition probabilities and then shrinks. store scales
 * the current probabilities of a boundary to sum 1 and adds them to prob_acc; pruneAndMerge then
 * keeps the likely transitions, joins neighbouring segments and starts the probabilities again
 * from 0. The steps are tried one at a time on graphs of a few SNPs, then together on random
 * graphs against Reference, a plain model fed with the same kept transitions. The order normalize,
 * sort, keepMostProbable, consolide matters: the cut compares a running sum with the threshold,
 * and keep is indexed by position after sorting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>

#include "graph_fixtures.h"
#include "objects/genotype_graph.h"
#include "utils/putils.h"

using graph_fixtures::boundarySum;
using graph_fixtures::build;
using graph_fixtures::bytesOf;
using graph_fixtures::hapString;
using graph_fixtures::reproduces;

namespace {

typedef std::unique_ptr<genotype_graph> Graph;
// Positions in H that receive the individual's two haplotypes.
const std::vector<int> IDX = {0, 1};

TEST(genotypeGraphAccumulation, StoreAddsNormalisedCurrentProbabilities) {
    Graph G(build("1111"));  // boundaries of 4, 8 and 1 transitions
    // The weights deliberately do not sum to 1: boundary 0 gets 0.1, 0.2, 0.3, 0.1, a sum of 0.7,
    // so one store adds 0.1 / 0.7 to its first entry. Two stores bring the boundary to 2, and
    // normalize brings it back to 1.
    for (size_t t = 0; t < G->prob_cur.size(); t++) G->prob_cur[t] = 0.1f * (float)(1 + t % 3);
    G->store();
    G->store();
    for (int b = 0; b < G->nBoundaries(); b++) EXPECT_NEAR(2.0, boundarySum(*G, G->prob_acc, b), 1e-5);
    EXPECT_NEAR(2 * 0.1 / (0.1 + 0.2 + 0.3 + 0.1), G->prob_acc[0], 1e-6);
    G->normalize();
    for (int b = 0; b < G->nBoundaries(); b++) EXPECT_NEAR(1.0, boundarySum(*G, G->prob_acc, b), 1e-6);
    EXPECT_NEAR(0.1 / 0.7, G->prob_acc[0], 1e-6);
}

// A boundary whose probabilities sum to 0 is left alone by store and
// normalize: no 0 / 0, so no NaN reaches the accumulated probabilities.
TEST(genotypeGraphAccumulation, ZeroBoundaryIsSkipped) {
    Graph G(build("1111"));
    for (float& p : G->prob_cur) p = 0.5f;
    // Only the middle boundary is emptied. Its neighbours keep positive sums, so the test also
    // shows that a skipped boundary does not stop the others from being stored.
    for (unsigned int j = 0; j < G->trans_count[1]; j++) G->prob_cur[G->trans_first[1] + j] = 0;
    G->store();
    EXPECT_NEAR(1.0, boundarySum(*G, G->prob_acc, 0), 1e-6);
    EXPECT_EQ(0.0, boundarySum(*G, G->prob_acc, 1));
    G->normalize();
    for (float p : G->prob_acc) EXPECT_FALSE(std::isnan(p));
    EXPECT_EQ(0.0, boundarySum(*G, G->prob_acc, 1));
}

TEST(genotypeGraphAccumulation, SortOrdersEachBoundaryByDecreasingProbability) {
    Graph G(build("1111"));
    const std::vector<int> before = bytesOf(*G, 1);
    const float p1[8] = {0.1f, 0.3f, 0.1f, 0.05f, 0.2f, 0.1f, 0.05f, 0.1f};
    for (int j = 0; j < 8; j++) G->prob_acc[G->trans_first[1] + j] = p1[j];
    G->sort();
    // Ties keep their order: 0.1 at 0, 2, 5, 7; 0.05 at 3, 6.
    const int order[8] = {1, 4, 0, 2, 5, 7, 3, 6};
    const std::vector<int> after = bytesOf(*G, 1);
    for (int j = 0; j < 8; j++) {
        EXPECT_EQ(p1[order[j]], G->prob_acc[G->trans_first[1] + j]);
        // A transition owns two consecutive bytes, one per chromosome. Both must move with its
        // probability, or prob_acc would describe a different transition after the sort.
        EXPECT_EQ(before[2 * order[j]], after[2 * j]);
        EXPECT_EQ(before[2 * order[j] + 1], after[2 * j + 1]);
    }
    EXPECT_TRUE(compTransition({0.5f, 1}, {0.4f, 0}));
    EXPECT_FALSE(compTransition({0.5f, 1}, {0.5f, 0}));
}

TEST(genotypeGraphPruning, KeepsTransitionsUntilThresholdIsPassed) {
    // A transition stays while the sum of those before it is at most the threshold. With 0.75,
    // 0.25, 0, 0 and threshold 0.75, the second sees 0.75 and stays, the third sees 1.0 and goes.
    // Both values are exact in binary, so the tie is a true one. At -1 even the first fails, as
    // its preceding sum is 0.
    struct Case {
        std::vector<float> p;
        double threshold;
        std::vector<bool> kept;
    } cases[] = {
        {{0.5f, 0.3f, 0.15f, 0.05f}, 0.99, {1, 1, 1, 1}},  // 0.5, 0.8, 0.95 all <= 0.99
        {{0.995f, 0.005f, 0.0f, 0.0f}, 0.99, {1, 0, 0, 0}},
        {{0.75f, 0.25f, 0.0f, 0.0f}, 0.75, {1, 1, 0, 0}},  // at the threshold the next joins
        {{0.75f, 0.25f, 0.0f, 0.0f}, 0.74, {1, 0, 0, 0}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.99, {1, 1, 1, 1}},  // never written: all stay
        {{0.5f, 0.3f, 0.15f, 0.05f}, -1.0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Graph G(build("111"));  // one segment: 4 transitions at each boundary
        // keepMostProbable is called here without sort, so the rows are written in decreasing
        // order already. Boundary 1 stays at 0 and is left out of the comparison.
        for (int j = 0; j < 4; j++) G->prob_acc[j] = c.p[j];
        std::vector<bool> keep(G->prob_acc.size(), false);
        G->keepMostProbable(c.threshold, keep);
        EXPECT_EQ(c.kept, std::vector<bool>(keep.begin(), keep.begin() + 4)) << c.threshold;
    }
}

// Graph "1111": segment 0 with pairs (0,1) (2,3) (4,5) (6,7), segment 1
// with pair (0,1).
TEST(genotypeGraphPruning, ConsolideConnectsKeptTransitions) {
    Graph G(build("1111"));
    for (float& p : G->prob_acc) p = 0.01f;
    // A byte holds the left haplotype in its low four bits and the right one in its high four
    // bits. At boundary 0 the left is 0, so 0x40 and 0x50 enter the pair (4, 5); at boundary 1,
    // 0x14 and 0x05 take 4 to 1 and 5 to 0.
    const int t45 = graph_fixtures::findTransition(*G, 0, 0x40, 0x50), t23 = graph_fixtures::findTransition(*G, 0, 0x20, 0x30);
    const int s23 = graph_fixtures::findTransition(*G, 1, 0x02, 0x13), x45 = graph_fixtures::findTransition(*G, 1, 0x14, 0x05);
    G->prob_acc[x45] = 0.3f;  // the better continuation of (4, 5)
    std::vector<bool> keep(G->prob_acc.size(), false);
    // Two dead ends: t45 has no kept transition after it, and s23 has none before it. The one
    // transition of boundary 2 continues the pair (0, 1) in either order, so nothing is missing
    // there.
    keep[t45] = keep[s23] = keep[G->trans_first[2]] = true;
    // (4, 5) gets its best continuation, (2, 3) straight gets its predecessor.
    EXPECT_EQ(2, G->consolide(keep));
    EXPECT_TRUE(keep[x45]);
    EXPECT_TRUE(keep[t23]);
    int n = 0;
    for (bool k : keep) n += k;
    EXPECT_EQ(5, n);
    // A second call adds nothing, which is the stopping condition for callers that repeat
    // consolide until it returns 0.
    EXPECT_EQ(0, G->consolide(keep));
}

// The middle boundary keeps one transition (2 distinct bytes) and the two
// segments hold 4 ambiguous SNPs: they merge into one segment whose
// haplotypes are the two junction paths.
TEST(genotypeGraphPruning, MergesSegmentsAroundAConfidentBoundary) {
    Graph G(build("1111"));
    // One transition per boundary carries all the weight, so each boundary is cut to that one and
    // the three form a single connected path.
    G->prob_acc[graph_fixtures::findTransition(*G, 0, 0x40, 0x50)] = 1.0f;
    G->prob_acc[graph_fixtures::findTransition(*G, 1, 0x14, 0x05)] = 1.0f;
    G->prob_acc[G->trans_first[2]] = 1.0f;
    const int before = G->nTransitions();
    G->pruneAndMerge(0.99);
    ASSERT_EQ(1, G->nSegments());
    EXPECT_EQ(std::vector<unsigned int>({2}), G->seg_nhap);
    EXPECT_EQ(std::vector<unsigned int>({4}), G->seg_nsnp);
    // The first junction byte, 0x14, joins haplotype 4 (010) to haplotype 1 (1) and becomes
    // haplotype 0; 0x05 joins 101 to 0 and becomes haplotype 1.
    EXPECT_EQ("0101", hapString(*G, 0, 0));
    EXPECT_EQ("1010", hapString(*G, 0, 1));
    EXPECT_EQ(std::vector<int>({0x00, 0x10}), bytesOf(*G, 0));
    EXPECT_EQ(std::vector<int>({0x00, 0x01}), bytesOf(*G, 1));
    EXPECT_LT(G->nTransitions(), before);
    for (size_t t = 0; t < G->prob_acc.size(); t++) {
        EXPECT_EQ(0.0f, G->prob_acc[t]);
        EXPECT_EQ(0.0f, G->prob_cur[t]);
    }
    EXPECT_EQ(std::vector<bool>({1, 1, 1, 1}), G->snp_ambiguous);
}

TEST(genotypeGraphPruning, SingleSegmentIsRebuiltWithItsKeptPairs) {
    Graph G(build("1211"));  // one segment: hets at SNPs 0, 2, 3
    ASSERT_EQ(1, G->nSegments());
    const float p[4] = {0.7f, 0.3f, 0.0f, 0.0f};
    // Boundary 1 starts at index 4 and lists the same pairs in the same order. Equal rows
    // therefore keep the pairs (0, 1) and (2, 3) on both sides; the third entry is cut because 0.7
    // + 0.3 is already above 0.99.
    for (int j = 0; j < 4; j++) G->prob_acc[j] = G->prob_acc[4 + j] = p[j];
    G->pruneAndMerge(0.99);
    ASSERT_EQ(1, G->nSegments());
    EXPECT_EQ(8u, G->seg_nhap[0]);  // unmerged: every haplotype stays
    EXPECT_EQ(std::vector<int>({0x00, 0x10, 0x20, 0x30}), bytesOf(*G, 0));
    EXPECT_EQ(std::vector<int>({0x00, 0x01, 0x02, 0x03}), bytesOf(*G, 1));
    // The ambiguous bit now says whether the segment still offers two alleles.
    EXPECT_EQ(std::vector<bool>({1, 0, 1, 1}), G->snp_ambiguous);
}

// Reference form of the merge loop and the rebuild, written as plainly as
// possible (lists of vectors, a full scan of the boundaries per merge), to
// check the fast candidate search against.
struct Reference {
    // Two entries per transition, chromosome 0 first, in the byte form of trans.
    std::vector<std::vector<int>> bytes;               // per boundary
    std::vector<std::vector<std::vector<int>>> haps;   // per segment
    std::vector<int> amb;                              // per segment

    Reference(const genotype_graph& G, const std::vector<bool>& keep) {
        for (int b = 0; b < G.nBoundaries(); b++) {
            bytes.emplace_back();
            for (unsigned int j = 0; j < G.trans_count[b]; j++) {
                const unsigned int t = G.trans_first[b] + j;
                if (!keep[t]) continue;
                bytes.back().push_back(G.trans[2 * t]);
                bytes.back().push_back(G.trans[2 * t + 1]);
            }
        }
        int snp = 0;
        for (int s = 0; s < G.nSegments(); s++) {
            haps.emplace_back();
            for (unsigned int h = 0; h < G.seg_nhap[s]; h++) {
                haps.back().emplace_back();
                // Alleles are copied out, so the model shares no storage with the graph and can
                // splice haplotypes freely.
                for (unsigned int p = 0; p < G.seg_nsnp[s]; p++)
                    haps.back().back().push_back(G.getA(s, (int)h, (int)p));
            }
            int a = 0;
            for (unsigned int p = 0; p < G.seg_nsnp[s]; p++) a += G.snp_ambiguous[snp + p];
            amb.push_back(a);
            snp += (int)G.seg_nsnp[s];
        }
        mergeAll();
    }

    // Merges one boundary at a time until none qualifies. It ends because a merge removes one
    // segment, and boundaries 0 and S are not candidates since they have a segment on one side
    // only.
    void mergeAll() {
        while (haps.size() >= 2) {
            int chosen = -1, best_d = 1000000000, best_c = 1000000000;
            for (size_t k = 1; k < haps.size(); k++) {
                const std::vector<int>& v = bytes[k];
                const int c = amb[k - 1] + amb[k];
                const int d = (int)std::set<int>(v.begin(), v.end()).size();
                // At most 5 transitions, 8 distinct bytes (the haplotypes of the merged segment)
                // and 14 ambiguous SNPs. The choice depends on scan order and is not a plain
                // minimum: after (d 4, c 6), a boundary with (d 2, c 8) is refused because c grew,
                // while (d 3, c 6) replaces it. Equal d keeps the leftmost. The graph's own search
                // must select the same boundary, or the results diverge.
                if (v.size() <= 10 && d <= 8 && c <= 14 && d < best_d && c <= best_c) {
                    chosen = (int)k;
                    best_d = d;
                    best_c = c;
                }
            }
            if (chosen < 0) return;
            merge(chosen);
        }
    }

    // Joins segments k - 1 and k. A distinct byte of the junction becomes one haplotype, numbered
    // by first use, and K holds the new number for the byte at the same position in J. For J =
    // 0x14, 0x05 this gives K = 0, 1.
    void merge(int k) {
        const std::vector<int> J = bytes[k];
        std::vector<int> code(256, -1), K;
        std::vector<std::vector<int>> nh;
        for (int v : J) {
            if (code[v] < 0) {
                code[v] = (int)nh.size();
                std::vector<int> h = haps[k - 1][v & 15];
                h.insert(h.end(), haps[k][v >> 4].begin(), haps[k][v >> 4].end());
                nh.push_back(h);
            }
            K.push_back(code[v]);
        }
        std::vector<int> prev, next;
        for (size_t t = 0; t < bytes[k - 1].size(); t += 2) {
            const int a0 = bytes[k - 1][t] & 15, b0 = bytes[k - 1][t] >> 4;
            const int a1 = bytes[k - 1][t + 1] & 15, b1 = bytes[k - 1][t + 1] >> 4;
            for (size_t c = 0; c < J.size(); c += 2) {
                const int lo0 = J[c] & 15, lo1 = J[c + 1] & 15, K0 = K[c], K1 = K[c + 1];
                // Transitions into the old left segment are matched with junction transitions
                // leaving the same unordered pair, and their right haplotype becomes the merged
                // one.
                if (b0 == lo0 && b1 == lo1) {
                    prev.insert(prev.end(), {K0 * 16 + a0, K1 * 16 + a1});
                    // When both chromosomes pass through one haplotype, either may take either
                    // exit, so the crossed form is a second transition. With a = 0, 1 and K = 0, 1
                    // the straight bytes are 0x00, 0x11 and the crossed ones 0x01, 0x10. If the a
                    // or the K are equal, crossing only swaps the two bytes and would add a
                    // duplicate.
                    if (b0 == b1 && a0 != a1 && K0 != K1) prev.insert(prev.end(), {K0 * 16 + a1, K1 * 16 + a0});
                } else if (b0 == lo1 && b1 == lo0) {
                    prev.insert(prev.end(), {K0 * 16 + a1, K1 * 16 + a0});
                }
            }
        }
        for (size_t u = 0; u < bytes[k + 1].size(); u += 2) {
            const int a0 = bytes[k + 1][u] & 15, b0 = bytes[k + 1][u] >> 4;
            const int a1 = bytes[k + 1][u + 1] & 15, b1 = bytes[k + 1][u + 1] >> 4;
            for (size_t c = 0; c < J.size(); c += 2) {
                const int hi0 = J[c] >> 4, hi1 = J[c + 1] >> 4, K0 = K[c], K1 = K[c + 1];
                // Mirror of the loop above: here the merged haplotype is on the left, in the low
                // bits.
                if (a0 == hi0 && a1 == hi1) {
                    next.insert(next.end(), {b0 * 16 + K0, b1 * 16 + K1});
                    if (a0 == a1 && b0 != b1 && K0 != K1) next.insert(next.end(), {b0 * 16 + K1, b1 * 16 + K0});
                } else if (a0 == hi1 && a1 == hi0) {
                    next.insert(next.end(), {b0 * 16 + K1, b1 * 16 + K0});
                }
            }
        }
        // Both neighbours are replaced before the erase, which shifts later boundaries down by
        // one.
        bytes[k - 1] = prev;
        bytes[k + 1] = next;
        bytes.erase(bytes.begin() + k);
        haps[k - 1] = nh;
        haps.erase(haps.begin() + k);
        // The counts are added, not recounted from the merged haplotypes, so an SNP that no longer
        // varies still counts towards the limit of 14.
        amb[k - 1] += amb[k];
        amb.erase(amb.begin() + k);
    }

    // The rebuilt boundaries' bytes.
    std::vector<std::vector<int>> rebuilt() const {
        const size_t S = haps.size();
        std::vector<std::set<int>> sets(S + 2);
        // The outer sides of the first and last boundary act as a segment with the single pair (0,
        // 0).
        sets[0] = {0};
        sets[S + 1] = {0};
        for (size_t s = 0; s < S; s++)
            for (size_t j = 0; j < bytes[s].size(); j += 2) {
                // Pairs are stored smaller haplotype first, so (4, 5) and (5, 4) both become 0x45,
                // and the set puts them in ascending order.
                const int x = bytes[s][j] >> 4, y = bytes[s][j + 1] >> 4;
                sets[s + 1].insert(16 * std::min(x, y) + std::max(x, y));
            }
        std::vector<std::vector<int>> out(S + 1);
        for (size_t b = 0; b <= S; b++)
            for (int a : sets[b])
                for (int c : sets[b + 1]) {
                    // Each pair on the left is joined to each pair on the right, even where no
                    // kept transition linked them. Left 0x45 and right 0x01 give 0x04, 0x15
                    // straight and 0x14, 0x05 crossed; the crossed form needs two different
                    // haplotypes on both sides.
                    out[b].insert(out[b].end(), {(c >> 4) * 16 + (a >> 4), (c & 15) * 16 + (a & 15)});
                    if ((a >> 4) != (a & 15) && (c >> 4) != (c & 15))
                        out[b].insert(out[b].end(), {(c & 15) * 16 + (a >> 4), (c >> 4) * 16 + (a & 15)});
                }
        return out;
    }
};

// On random graphs with random accumulated probabilities, pruning and merging
// gives exactly the graph of the plain reference algorithm; probabilities
// start again from 0 and stay normalised through store and normalize, and
// draws from the pruned graph still reproduce the genotypes.
TEST(genotypeGraphPruning, MatchesReferenceAndKeepsGraphsValid) {
    std::mt19937 rng(21);
    putils::initRandom(2);
    int merged = 0;
    for (int rep = 0; rep < 150; rep++) {
        const std::string g = graph_fixtures::randomGenotypes(rng, 1 + rng() % 120, 0.25, 0.05);
        Graph G(build(g));
        // Accumulated probabilities as after a run: most of the weight on one
        // or two random paths, a little noise elsewhere.
        for (float& p : G->prob_acc) p = 1e-5f * std::pow((float)(rng() % 1000) / 1000.0f, 4.0f);
        const int npaths = 1 + (int)(rng() % 2);
        for (int path = 0; path < npaths; path++) {
            const float w = path == 0 ? 1.0f : (float)(rng() % 100) / 100.0f;
            int prev = -1;
            for (int b = 0; b < G->nBoundaries(); b++) {
                std::vector<int> ok;
                for (unsigned int j = 0; j < G->trans_count[b]; j++) {
                    const int t = (int)(G->trans_first[b] + j);
                    // linked takes byte indices, hence the factor 2. Following links makes the
                    // heavy transitions a connected path, as real draws would leave them.
                    if (prev < 0 || G->linked(2 * prev, 2 * t)) ok.push_back(t);
                }
                prev = ok[rng() % ok.size()];
                G->prob_acc[prev] += w;
            }
        }
        if (rep % 10 == 0)  // a boundary that was never written
            for (unsigned int j = 0; j < G->trans_count[0]; j++) G->prob_acc[G->trans_first[0] + j] = 0;

        // The expected result is worked out on a copy, because normalize and sort change the graph
        // and pruneAndMerge must start from the raw accumulated values.
        genotype_graph copy = *G;
        copy.normalize();
        copy.sort();
        std::vector<bool> keep(copy.prob_acc.size(), false);
        copy.keepMostProbable(0.99, keep);
        // An added transition may itself lack a neighbour, so the pass repeats. It ends because
        // each addition sets another flag of a finite list.
        while (copy.consolide(keep) > 0) {
        }
        Reference ref(copy, keep);

        const int before = G->nTransitions();
        G->pruneAndMerge(0.99);
        // The segment count is asserted first, since the loops below index the reference by the
        // graph's segments.
        ASSERT_EQ(ref.haps.size(), (size_t)G->nSegments()) << g;
        merged += copy.nSegments() - G->nSegments();
        for (int s = 0; s < G->nSegments(); s++) {
            ASSERT_EQ(ref.haps[s].size(), G->seg_nhap[s]);
            for (size_t h = 0; h < ref.haps[s].size(); h++) {
                std::string r;
                for (int a : ref.haps[s][h]) r += char('0' + a);
                ASSERT_EQ(r, hapString(*G, s, (int)h));
            }
        }
        const std::vector<std::vector<int>> rb = ref.rebuilt();
        for (int b = 0; b < G->nBoundaries(); b++) ASSERT_EQ(rb[b], bytesOf(*G, b)) << g << " b=" << b;
        EXPECT_LE(G->nTransitions(), before);
        for (size_t t = 0; t < G->prob_acc.size(); t++) {
            ASSERT_EQ(0.0f, G->prob_acc[t]);
            ASSERT_EQ(0.0f, G->prob_cur[t]);
        }

        // Values from 0.05 up keep every boundary sum positive, so none is skipped and two stores
        // add exactly 2 per boundary.
        for (float& p : G->prob_cur) p = 0.05f + (float)(rng() % 100) / 100.0f;
        G->store();
        G->store();
        for (int b = 0; b < G->nBoundaries(); b++)
            ASSERT_NEAR(2.0, boundarySum(*G, G->prob_acc, b), 1e-5);
        G->normalize();
        for (int b = 0; b < G->nBoundaries(); b++)
            ASSERT_NEAR(1.0, boundarySum(*G, G->prob_acc, b), 1e-5);

        std::vector<chaplotype> H(2, chaplotype((unsigned int)g.size()));
        for (int d = 0; d < 3; d++) {
            // The first draw uses the initial mode; the other two follow the current probabilities
            // set above.
            G->sample(H, IDX, d == 0);
            ASSERT_TRUE(reproduces(g, H[0], H[1])) << g;
        }
        G->maximize(H, IDX);
        ASSERT_TRUE(reproduces(g, H[0], H[1])) << g;
    }
    // Without this check the comparison could pass on graphs where hardly any segments were
    // joined.
    EXPECT_GT(merged, 100);  // the cases exercise the merge loop
}

// With no SNPs there is not even the single boundary that S + 1 would suggest, so these calls must
// cope with empty arrays and write no windows.
TEST(genotypeGraphPruning, EmptyIndividualHasNoSegment) {
    Graph G(build(""));
    EXPECT_EQ(0, G->nSegments());
    EXPECT_EQ(0, G->nBoundaries());
    std::vector<chaplotype> H(2);
    G->sample(H, IDX, true);
    G->maximize(H, IDX);
    G->store();
    G->normalize();
    G->pruneAndMerge(0.99);
    std::vector<graph_window> w;
    G->cluster(1000000, 100000, w);
    EXPECT_TRUE(w.empty());
}

}  // namespace
