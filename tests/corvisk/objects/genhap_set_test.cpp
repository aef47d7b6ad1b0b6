// The haplotype set: its layout, the graph summary line and the choice of
// conditioning haplotypes by Hamming distance.
#include "objects/genhap_set.h"

#include "../corvisk_test_util.hpp"
#include "graph_fixtures.h"
#include "utils/putils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using graph_fixtures::hap;

namespace {

// A set of n individuals (empty graphs) with the given haplotypes: two per
// individual, then the reference ones.
void fill(genhap_set& GH, int n, const std::vector<std::string>& haps) {
    for (int i = 0; i < n; i++) GH.vecG.push_back(new genotype_graph("ind" + std::to_string(i)));
    for (const std::string& h : haps) GH.vecH.push_back(hap(h));
}

std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(genhapSet, InitialiseLaysOutStudyThenReferenceHaplotypes) {
    snp_set set;
    for (int s = 0; s < 12; s++) set.put(new snp(100 + s, "A", "C"));
    std::vector<genotype_graph*> graphs = {graph_fixtures::build("012.012.0120", "a"),
                                           graph_fixtures::build("000000000000", "b")};
    filter_reader filter;
    genotype_reader reader(filter);
    delete reader.snps;
    reader.ref_haps = {std::vector<bool>(12, true), std::vector<bool>(12, false)};
    reader.ref_haps[1][3] = true;

    genhap_set GH;
    GH.initialise(graphs, &set);
    GH.initialise(reader);
    ASSERT_EQ(2u, GH.vecG.size());
    EXPECT_EQ(graphs[1], GH.vecG[1]);
    ASSERT_EQ(6u, GH.vecH.size());
    for (int h = 0; h < 4; h++) EXPECT_EQ(std::string(12, '0'), GH.vecH[h].toString());
    EXPECT_EQ(std::string(12, '1'), GH.vecH[4].toString());
    EXPECT_EQ("000100000000", GH.vecH[5].toString());
}

TEST(genhapSet, SummaryLineCountsGraphsSegmentsAndTransitions) {
    e2e::TempDir dir;
    snp_set set;
    for (int s = 0; s < 8; s++) set.put(new snp(100 + s, "A", "C"));
    // Homozygous everywhere: one segment; four heterozygous SNPs: two.
    std::vector<genotype_graph*> graphs = {graph_fixtures::build("00220000"), graph_fixtures::build("11110000")};
    long segments = 0, transitions = 0;
    for (genotype_graph* g : graphs) {
        segments += g->nSegments();
        transitions += g->nTransitions();
    }
    ASSERT_EQ(3, segments);
    genhap_set GH, empty;
    GH.initialise(graphs, &set);
    LOG.open(dir.file("summary"));
    LOG.muteC();
    empty.summarise();
    GH.summarise();
    LOG.unmuteC();
    LOG.close();
    // ~P is the integer quotient 8 SNPs x 2 graphs / 3 segments.
    EXPECT_EQ("  * 2 graphs / 3 segments / ~5 SNPs per segment / " + std::to_string(transitions) + " transitions\n",
              e2e::read_file(dir.file("summary.log")));
}

TEST(genhapSetHamming, KeepsTheClosestCandidates) {
    // Individual 0 owns 0000.. and 1111..; every other haplotype is closer to
    // the first, so no random draw is involved.
    const std::string own0(16, '0'), own1(16, '1');
    auto with = [](int ones) { return std::string(ones, '1') + std::string(16 - ones, '0'); };

    // Fewer candidates than K: all enter, listed from the largest distance.
    {
        genhap_set GH;
        fill(GH, 3, {own0, own1, with(3), with(1), with(2), with(5)});
        std::vector<int> idxH;
        EXPECT_EQ(1, GH.subsetHaplotypes_hamming(0, 10, 0, 15, idxH));
        EXPECT_EQ((std::vector<int>{5, 2, 4, 3}), idxH);
    }
    // K = 2: a candidate as far as the worst kept one does not enter.
    {
        genhap_set GH;
        fill(GH, 3, {own0, own1, with(1), with(2), with(2), with(6)});
        std::vector<int> idxH;
        EXPECT_EQ(1, GH.subsetHaplotypes_hamming(0, 2, 0, 15, idxH));
        EXPECT_EQ((std::vector<int>{3, 2}), idxH);
    }
    // One individual, two reference haplotypes equal to its own.
    {
        genhap_set GH;
        fill(GH, 1, {own0, own1, own1, own0});
        std::vector<int> idxH;
        EXPECT_EQ(0, GH.subsetHaplotypes_hamming(0, 2, 0, 15, idxH));
        EXPECT_EQ((std::vector<int>{2, 3}), sorted(idxH));
    }
    // No candidate at all.
    {
        genhap_set GH;
        fill(GH, 1, {own0, own1});
        std::vector<int> idxH = {7};
        EXPECT_EQ(15, GH.subsetHaplotypes_hamming(0, 5, 0, 15, idxH));
        EXPECT_TRUE(idxH.empty());
    }
}

TEST(genhapSetHamming, ReferenceHaplotypesAreOfferedAgainstBothOwnHaplotypes) {
    // A reference haplotype may be kept twice; a far one is dropped.
    const std::string own0(16, '0'), own1 = "1111111100000000";
    genhap_set GH;
    fill(GH, 1, {own0, own1, "1000000000000000", "1111111111111111"});
    std::vector<int> idxH;
    EXPECT_EQ(1, GH.subsetHaplotypes_hamming(0, 2, 0, 15, idxH));
    EXPECT_EQ((std::vector<int>{2, 2}), idxH);
}

TEST(genhapSetHamming, MaskRestrictsStudyHaplotypesOnly) {
    const std::string own0(16, '0'), own1(16, '1');
    genhap_set GH;
    fill(GH, 3, {own0, own1, "1000000000000000", "1100000000000000", "1110000000000000", "1111000000000000",
                 "1111100000000000"});
    std::vector<bool> mask = {false, false, false, true, false, false, false};
    std::vector<int> idxH;
    EXPECT_EQ(2, GH.subsetHaplotypes_hamming(mask, 0, 10, 0, 15, idxH));
    // Haplotype 3 alone from individual 1, none from individual 2, and the
    // reference haplotype twice although its bit is clear.
    EXPECT_EQ((std::vector<int>{3, 6, 6}), sorted(idxH));
    mask[2] = true;
    mask[4] = mask[5] = true;
    EXPECT_EQ(1, GH.subsetHaplotypes_hamming(mask, 0, 10, 0, 15, idxH));
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6, 6}), sorted(idxH));
}

TEST(genhapSetHamming, PairsClosestToDifferentOwnHaplotypesAreDrawn) {
    // Individual 1 carries the very haplotypes of individual 0: each matches
    // one own haplotype exactly, which tells nothing (A = B = 0): neither enters.
    const std::string own0 = "0110100110010110", own1 = "0110100111111111";
    genhap_set GH;
    fill(GH, 2, {own0, own1, own0, own1});
    std::vector<int> idxH;
    putils::initRandom(5);
    for (int rep = 0; rep < 20; rep++) {
        EXPECT_EQ(15, GH.subsetHaplotypes_hamming(0, 4, 0, 15, idxH));
        EXPECT_TRUE(idxH.empty());
    }
    EXPECT_EQ(-1, non_overlapping_hamming_distance(hap(own0), hap(own1), hap(own0), hap(own1), 0, 15));
    // Matching only on one side (A > 0, C = 0) always keeps that haplotype.
    EXPECT_EQ(0, non_overlapping_hamming_distance(hap(own0), hap(own0), hap(own0), hap(own1), 0, 15));
    EXPECT_EQ(1, non_overlapping_hamming_distance(hap(own1), hap(own1), hap(own0), hap(own1), 0, 15));
}

// The site counts of the draw, by whole words and masked edge bytes, equal a
// site-by-site count over [from, to].
TEST(genhapSetHamming, NonOverlappingCountsEqualSiteBySiteCounts) {
    std::mt19937 rng(21);
    for (int rep = 0; rep < 3000; rep++) {
        const unsigned int n = 1 + rng() % 300;
        chaplotype h[4] = {chaplotype(n), chaplotype(n), chaplotype(n), chaplotype(n)};
        for (unsigned int i = 0; i < n; i++) {
            const int base = rng() % 2;
            for (chaplotype& x : h) x.set((int)i, rng() % 4 == 0 ? 1 - base : base);
        }
        const int from = (int)(rng() % n), to = (int)(rng() % n);
        long A = 0, B = 0, C = 0;
        for (int s = from; s <= to; s++) {
            const bool e1 = h[0][s] == h[2][s], e2 = h[1][s] == h[3][s];
            if (e1 && !e2) A++;
            if (!e1 && e2) B++;
            if (e1 && e2 && h[0][s] != h[1][s]) C++;
        }
        long a, b, c;
        non_overlapping_counts(h[0], h[1], h[2], h[3], from, to, a, b, c);
        ASSERT_EQ(A, a) << rep;
        ASSERT_EQ(B, b) << rep;
        ASSERT_EQ(C, c) << rep;
    }
}

// The selection as defined, written plainly: distances site by site over whole
// bytes, a bound from the heap's top, the standard heap. Used to check the
// selection of genhap_set (which counts the reference distances in one pass
// over a packed copy) on sets full of ties, where the heap's order decides.
struct plainSelection {
    const std::vector<chaplotype>& H;
    int N, K, from, to;
    std::vector<haplotype_distance> heap;

    int bound() const { return (int)heap.size() < K ? 1000000000 : heap.front().distance; }
    int dist(int c, int o, int B) const {
        int d = 0;
        for (int s = 8 * (from >> 3); s < 8 * ((to >> 3) + 1); s++) d += H[c][s] != H[o][s];
        return d > B ? 1000000000 : d;
    }
    void push(int index, int distance) {
        heap.push_back({index, distance});
        std::push_heap(heap.begin(), heap.end());
    }
    void trim() {
        while ((int)heap.size() > K) {
            std::pop_heap(heap.begin(), heap.end());
            heap.pop_back();
        }
    }
    void pair(int l0, int l1, int o0, int o1) {
        const int B = bound();
        const int d00 = dist(l0, o0, B), d10 = dist(l1, o0, B), d01 = dist(l0, o1, B), d11 = dist(l1, o1, B);
        int s0 = -1, v0 = 0, s1 = -1, v1 = 0;
        if (d00 < B) s0 = 0, v0 = d00;
        if (d01 < B && (s0 < 0 || d01 < d00)) s0 = 1, v0 = d01;
        if (d10 < B) s1 = 0, v1 = d10;
        if (d11 < B && (s1 < 0 || d11 < d10)) s1 = 1, v1 = d11;
        bool t0 = s0 >= 0, t1 = s1 >= 0;
        if (t0 && t1 && s0 != s1) {
            const int r = non_overlapping_hamming_distance(H[l0], H[l1], H[o0], H[o1], from, to);
            t0 = r == 2 || r == 0;
            t1 = r == 2 || r == 1;
        }
        if (t0) push(l0, v0);
        if (t1) push(l1, v1);
        trim();
    }
    int run(int ind, const std::vector<bool>* mask, std::vector<int>& idxH) {
        const int o0 = 2 * ind, o1 = 2 * ind + 1;
        const int n_mask = mask ? (int)std::min(mask->size(), H.size()) : (int)H.size();
        for (int i = 0; i < N; i++) {
            if (!mask) {
                if (i != ind) pair(2 * i, 2 * i + 1, o0, o1);
                continue;
            }
            const bool b0 = 2 * i < n_mask && (*mask)[2 * i], b1 = 2 * i + 1 < n_mask && (*mask)[2 * i + 1];
            if (b0 && b1) {
                pair(2 * i, 2 * i + 1, o0, o1);
            } else if (b0 || b1) {
                const int l = b0 ? 2 * i : 2 * i + 1, B = bound();
                const int a = dist(l, o0, B), b = dist(l, o1, B);
                if (std::min(a, b) < B) push(l, a <= b ? a : b);
                trim();
            }
        }
        for (int v = 2 * N; v < n_mask; v++) {
            const int B = bound();
            const int a = dist(v, o0, B), b = dist(v, o1, B);
            push(v, a);
            push(v, b);
            trim();
        }
        idxH.clear();
        int m = to - from;
        while (!heap.empty()) {
            idxH.push_back(heap.front().index);
            m = std::min(m, heap.front().distance);
            std::pop_heap(heap.begin(), heap.end());
            heap.pop_back();
        }
        return m;
    }
};

TEST(genhapSetHamming, SameChoiceAndOrderAsThePlainSelection) {
    std::mt19937 rng(17);
    for (int rep = 0; rep < 60; rep++) {
        // Haplotypes copied from three founders with few changes: many equal
        // distances. Reference haplotypes are longer than the study ones on
        // some sets, as the reader makes them.
        const int N = 2 + rng() % 12, R = rng() % 70;
        const unsigned int n = 8 + rng() % 300, extra = rng() % 2 ? 37 : 0;
        std::vector<std::vector<int>> founders(3, std::vector<int>(n));
        for (auto& f : founders)
            for (int& a : f) a = rng() % 2;
        genhap_set GH;
        std::vector<std::string> haps;
        for (int h = 0; h < 2 * N + R; h++) {
            const std::vector<int>& f = founders[rng() % 3];
            std::string s;
            for (unsigned int i = 0; i < n; i++) s += (char)('0' + (rng() % 40 == 0 ? 1 - f[i] : f[i]));
            if (h >= 2 * N) s += std::string(extra, '0');
            haps.push_back(s);
        }
        fill(GH, N, haps);
        GH.packReference();
        for (int w = 0; w < 10; w++) {
            const int ind = rng() % N, K = 5 + rng() % 30;
            const int from = rng() % n, to = from + rng() % (n - from);
            std::vector<bool> mask(2 * N + R - rng() % 3);
            for (size_t l = 0; l < mask.size(); l++) mask[l] = rng() % 3 != 0;
            mask[2 * ind] = mask[2 * ind + 1] = false;
            for (int masked = 0; masked < 2; masked++) {
                std::vector<int> expected, got;
                putils::initRandom(100 + w);
                plainSelection P{GH.vecH, N, K, from, to, {}};
                const int e = P.run(ind, masked ? &mask : nullptr, expected);
                putils::initRandom(100 + w);
                const int g = masked ? GH.subsetHaplotypes_hamming(mask, ind, K, from, to, got)
                                     : GH.subsetHaplotypes_hamming(ind, K, from, to, got);
                ASSERT_EQ(e, g) << rep << " " << w;
                ASSERT_EQ(expected, got) << rep << " " << w << " " << masked;
            }
        }
    }
}

}  // namespace
