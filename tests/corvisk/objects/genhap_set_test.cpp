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

}  // namespace
