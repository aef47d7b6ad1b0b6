#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "graph_fixtures.h"
#include "objects/genotype_graph.h"

using graph_fixtures::build;
using graph_fixtures::bytesOf;
using graph_fixtures::hapString;
using graph_fixtures::Genotypes;

namespace {

typedef std::unique_ptr<genotype_graph> Graph;

// The layout invariants every built graph holds.
void checkLayout(const genotype_graph& G, int nsnp) {
    const int S = G.nSegments();
    ASSERT_EQ(S + 1, G.nBoundaries());
    int snps = 0;
    for (int s = 0; s < S; s++) {
        EXPECT_GE(G.seg_nsnp[s], 1u);
        EXPECT_LE(G.seg_nhap[s], 8u);
        snps += (int)G.seg_nsnp[s];
    }
    EXPECT_EQ(nsnp, snps);
    EXPECT_EQ(0u, G.trans_first[0]);
    for (int b = 0; b + 1 < G.nBoundaries(); b++)
        EXPECT_EQ(G.trans_first[b] + G.trans_count[b], G.trans_first[b + 1]);
    EXPECT_EQ(G.prob_cur.size() * 2, G.trans.size());
    EXPECT_EQ(G.prob_cur.size(), G.prob_acc.size());
    for (int b = 0; b <= S; b++)
        for (unsigned int j = 0; j < G.trans_count[b]; j++) {
            const unsigned int t = G.trans_first[b] + j;
            for (int c = 0; c < 2; c++) {
                const int l = G.trans[2 * t + c] & 15, r = G.trans[2 * t + c] >> 4;
                if (b == 0) {
                    EXPECT_EQ(0, l);
                } else {
                    EXPECT_LT(l, (int)G.seg_nhap[b - 1]);
                }
                if (b == S) {
                    EXPECT_EQ(0, r);
                } else {
                    EXPECT_LT(r, (int)G.seg_nhap[b]);
                }
            }
        }
}

TEST(genotypeGraphBuild, HomozygousIndividualIsOneSegment) {
    Graph G(build("0220022", "A"));
    EXPECT_EQ("A", G->id);
    ASSERT_EQ(1, G->nSegments());
    EXPECT_EQ(1u, G->seg_nhap[0]);
    EXPECT_EQ("0110011", hapString(*G, 0, 0));
    EXPECT_EQ(std::vector<int>({0x00, 0x00}), bytesOf(*G, 0));
    EXPECT_EQ(std::vector<int>({0x00, 0x00}), bytesOf(*G, 1));
    EXPECT_EQ(std::vector<bool>(7, false), G->snp_ambiguous);
    checkLayout(*G, 7);
}

// Three heterozygous SNPs fill a segment (8 haplotypes, 4 pairs); the fourth
// opens the next one. The middle boundary joins each of the 4 pairs to the
// one pair (0, 1) straight and crossed.
TEST(genotypeGraphBuild, FourthHeterozygousSnpOpensNewSegment) {
    Graph G(build("1021011"));
    ASSERT_EQ(2, G->nSegments());
    EXPECT_EQ(std::vector<unsigned int>({6, 1}), G->seg_nsnp);
    EXPECT_EQ(std::vector<unsigned int>({8, 2}), G->seg_nhap);
    // Haplotypes numbered in order of first use, chromosome 0 first.
    const char* expected[8] = {"001000", "101101", "001001", "101100",
                               "001100", "101001", "001101", "101000"};
    for (int h = 0; h < 8; h++) EXPECT_EQ(expected[h], hapString(*G, 0, h)) << h;
    EXPECT_EQ("0", hapString(*G, 1, 0));
    EXPECT_EQ("1", hapString(*G, 1, 1));
    EXPECT_EQ(std::vector<int>({0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}), bytesOf(*G, 0));
    EXPECT_EQ(std::vector<int>({0x00, 0x11, 0x10, 0x01, 0x02, 0x13, 0x12, 0x03,
                                0x04, 0x15, 0x14, 0x05, 0x06, 0x17, 0x16, 0x07}),
              bytesOf(*G, 1));
    EXPECT_EQ(std::vector<int>({0x00, 0x01}), bytesOf(*G, 2));
    EXPECT_EQ(13, G->nTransitions());
    EXPECT_EQ(std::vector<bool>({1, 0, 0, 1, 0, 1, 1}), G->snp_ambiguous);
    checkLayout(*G, 7);
}

// Two missing SNPs give 4 haplotypes and exactly 10 pairs; a third one
// would exceed 10 pairs and opens a new segment (2 haplotypes, 3 pairs).
TEST(genotypeGraphBuild, MissingSnpsFillPairLimit) {
    Graph G(build("..."));
    ASSERT_EQ(2, G->nSegments());
    EXPECT_EQ(std::vector<unsigned int>({4, 2}), G->seg_nhap);
    EXPECT_EQ(std::vector<unsigned int>({2, 1}), G->seg_nsnp);
    EXPECT_EQ(std::vector<unsigned int>({10, 36, 3}), G->trans_count);
    EXPECT_EQ(std::vector<bool>({1, 1, 1}), G->snp_missing);
    EXPECT_EQ(std::vector<bool>({1, 1, 1}), G->snp_ambiguous);
    checkLayout(*G, 3);
}

TEST(genotypeGraphBuild, TransitionCountsAndSegmentCuts) {
    struct Case {
        std::string g;
        std::vector<unsigned int> nsnp, nhap, ntrans;
    } cases[] = {
        // Homozygous SNPs never close a segment.
        {"0202110220201", {13}, {8}, {4, 4}},
        {"1", {1}, {2}, {1, 1}},
        {"111", {3}, {8}, {4, 4}},
        {"1111", {3, 1}, {8, 2}, {4, 8, 1}},
        {".", {1}, {2}, {3, 3}},
        {".1", {2}, {4}, {4, 4}},
        {"11111111", {3, 3, 2}, {8, 8, 4}, {4, 32, 16, 2}},
        {"", {}, {}, {}},
    };
    for (const Case& c : cases) {
        Graph G(build(c.g));
        EXPECT_EQ(c.nsnp, G->seg_nsnp) << c.g;
        EXPECT_EQ(c.nhap, G->seg_nhap) << c.g;
        EXPECT_EQ(c.ntrans, G->trans_count) << c.g;
        if (!c.g.empty()) checkLayout(*G, (int)c.g.size());
    }
}

TEST(genotypeGraphBuild, SegmentOfSnp) {
    Graph G(build("1021011"));  // segments of 6 and 1 SNPs
    EXPECT_EQ(-1, G->getB(-1));
    EXPECT_EQ(0, G->getB(0));
    EXPECT_EQ(0, G->getB(5));
    EXPECT_EQ(1, G->getB(6));
    EXPECT_EQ(-1, G->getB(7));
}

TEST(genotypeGraphBuild, PushHapsPushTransAndPredicates) {
    genotype_graph G("X");
    G.pushHaps({{false, true}, {true, true}});
    G.pushHaps({{true}, {false}});
    G.pushTrans({{0}, {0}, {0}, {1}});
    G.pushTrans({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    G.pushTrans({{0}, {0}, {1}, {0}});
    EXPECT_EQ(std::vector<unsigned int>({0, 4}), G.seg_offset);
    EXPECT_EQ("01", hapString(G, 0, 0));
    EXPECT_EQ("11", hapString(G, 0, 1));
    EXPECT_EQ(1, G.getA(1, 0, 0));
    EXPECT_EQ(0, G.getA(1, 1, 0));
    EXPECT_EQ(std::vector<int>({0x00, 0x11, 0x10, 0x01}), bytesOf(G, 1));
    EXPECT_EQ(std::vector<unsigned int>({0, 1, 3}), G.trans_first);
    EXPECT_EQ(std::vector<float>(4, 0.0f), G.prob_cur);
    // Transitions 1 and 2 share their left pair (0, 1); their right pairs are
    // (0, 1) and (1, 0), equal as unordered pairs.
    EXPECT_TRUE(G.equalP(2, 4));
    EXPECT_TRUE(G.equalN(2, 4));
    EXPECT_TRUE(G.linked(0, 2));   // right (0, 1) continues as left (0, 1)
    EXPECT_TRUE(G.linked(2, 6));
    EXPECT_FALSE(G.equalP(0, 2));  // (0, 0) against (0, 1)
}

// For random genotypes: each segment's pair list holds every compatible
// unordered pair of haplotypes exactly once (straight and crossed transitions
// then give both orientations), and each pair reproduces the genotypes.
TEST(genotypeGraphBuild, PairsAreExactlyTheCompatibleOnes) {
    std::mt19937 rng(5);
    for (int rep = 0; rep < 200; rep++) {
        const std::string g = graph_fixtures::randomGenotypes(rng, 1 + rng() % 40, 0.3, 0.15);
        Graph G(build(g));
        checkLayout(*G, (int)g.size());
        int pos = 0;
        for (int s = 0; s < G->nSegments(); s++) {
            const int len = (int)G->seg_nsnp[s];
            // Pairs of the segment, read from the right pairs of boundary s.
            std::set<std::pair<std::string, std::string>> pairs;
            for (unsigned int j = 0; j < G->trans_count[s]; j++) {
                const unsigned int t = G->trans_first[s] + j;
                std::string h0 = hapString(*G, s, G->trans[2 * t] >> 4);
                std::string h1 = hapString(*G, s, G->trans[2 * t + 1] >> 4);
                if (h1 < h0) std::swap(h0, h1);
                pairs.insert({h0, h1});
            }
            // All unordered pairs of sequences compatible with the genotypes,
            // extended SNP by SNP with the allowed allele pairs.
            std::set<std::pair<std::string, std::string>> partial = {{"", ""}};
            for (int p = 0; p < len; p++) {
                const char c = g[pos + p];
                std::set<std::pair<std::string, std::string>> grown;
                for (auto& q : partial)
                    for (int x = 0; x < 2; x++)
                        for (int y = 0; y < 2; y++)
                            if (c == '.' || x + y == c - '0')
                                grown.insert({q.first + char('0' + x), q.second + char('0' + y)});
                partial.swap(grown);
            }
            std::set<std::pair<std::string, std::string>> expected;
            for (auto q : partial) {
                if (q.second < q.first) std::swap(q.first, q.second);
                expected.insert(q);
            }
            EXPECT_EQ(expected, pairs) << g << " segment " << s;
            EXPECT_LE(pairs.size(), 10u);
            // Each haplotype of the segment appears in some pair.
            std::set<std::string> used;
            for (auto& p : pairs) used.insert(p.first), used.insert(p.second);
            EXPECT_EQ(G->seg_nhap[s], used.size());
            pos += len;
        }
        Genotypes gt(g);
        EXPECT_EQ(gt.missing, G->snp_missing);
    }
}

}  // namespace
