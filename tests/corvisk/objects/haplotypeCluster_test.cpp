// Clustering of the haplotypes of one window: the recursive two-way k-means,
// rejected and unsplittable clusters, top-ups, the depth limit of the keys,
// the too-large cluster size, and the candidate mask of a window job.
#include "objects/haplotypeCluster.h"

#include "../corvisk_test_util.hpp"
#include "utils/putils.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

// A haplotype from whole bytes: every site of byte b carries allele bits[b],
// so the allele the k-means samples in a byte does not depend on the offset.
chaplotype byteHap(const std::vector<int>& bits) {
    std::vector<bool> v;
    for (int b : bits) v.insert(v.end(), 8, b != 0);
    return chaplotype(v);
}

// n haplotypes over `bytes` whole bytes: all 0 before haplotype `second`,
// all 1 from it on.
void twoKinds(genhap_set& GH, int n, int second, int bytes) {
    for (int h = 0; h < n; h++) GH.vecH.push_back(byteHap(std::vector<int>(bytes, h >= second)));
}

// The member entries of cluster c.
std::vector<int> entries(const haplotypeCluster& HC, int c) {
    return std::vector<int>(HC.members.begin() + HC.first[c], HC.members.begin() + HC.first[c + 1]);
}

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int h = from; h < to; h++) v.push_back(h);
    return v;
}

// Structural checks that hold after every build: keys increase, every
// haplotype's cluster has its key, every cluster lists at least cluster_min
// entries of valid haplotypes.
void expectWellFormed(const haplotypeCluster& HC) {
    ASSERT_EQ(HC.nhap, (int)HC.assignment.size());
    ASSERT_EQ(HC.nclusters() + 1, (int)HC.first.size());
    EXPECT_TRUE(std::is_sorted(HC.keys.begin(), HC.keys.end()));
    EXPECT_EQ(HC.keys.end(), std::adjacent_find(HC.keys.begin(), HC.keys.end()));
    for (int h = 0; h < HC.nhap; h++) EXPECT_EQ(HC.keys[HC.cluster_of[h]], HC.assignment[h]);
    for (int c = 0; c < HC.nclusters(); c++) {
        EXPECT_GE(HC.cluster_members(c), HC.cluster_min) << "cluster " << c;
        for (int h : entries(HC, c)) {
            EXPECT_GE(h, 0);
            EXPECT_LT(h, HC.nhap);
        }
    }
}

// Four groups of 40 haplotypes in two families (groups 0, 1 and groups 2,
// 3) over 64 bytes; every haplotype has two random bytes flipped.
struct Families {
    genhap_set GH;
    std::vector<int> group;
    Families() {
        std::mt19937 rng(5);
        for (int g = 0; g < 4; g++)
            for (int k = 0; k < 40; k++) {
                std::vector<int> bits(64, 0);
                for (int b = 0; b < 32; b++) bits[b] = g < 2;  // family
                for (int b = 32 + 8 * g; b < 40 + 8 * g; b++) bits[b] = 1;  // group
                for (int f = 0; f < 2; f++) bits[rng() % 64] ^= 1;
                GH.vecH.push_back(byteHap(bits));
                group.push_back(g);
            }
    }
};

TEST(haplotypeCluster, SplitsFamiliesThenGroupsAndKeepsClustersWithinAGroup) {
    Families F;
    putils::initRandom(21);
    haplotypeCluster HC(&F.GH);
    HC.build(0, 64 * 8, 15, 1.0, 5);
    EXPECT_EQ(15, HC.cluster_min);
    EXPECT_EQ(0, HC.site_from);
    EXPECT_EQ(512, HC.nsites);
    expectWellFormed(HC);
    EXPECT_GE(HC.nclusters(), 4);
    for (int h = 0; h < HC.nhap; h++) {
        // The first split separates the families (key bit 0), the second
        // the groups of a family (bit 2: a split at depth p adds 2^p, and
        // the splits under the first start at depth 2).
        EXPECT_EQ((HC.assignment[0] & 1) == (HC.assignment[h] & 1), F.group[h] < 2);
        const int first_of_family = F.group[h] < 2 ? 0 : 80;
        EXPECT_EQ((HC.assignment[first_of_family] >> 2 & 1) == (HC.assignment[h] >> 2 & 1),
                  F.group[h] == F.group[first_of_family]);
        for (int m : entries(HC, HC.cluster_of[h])) EXPECT_EQ(F.group[h], F.group[m]) << h << " " << m;
    }
}

TEST(haplotypeCluster, NothingToTellApartLeavesTheWindowOneCluster) {
    genhap_set GH;
    std::mt19937 rng(3);
    for (int h = 0; h < 30; h++) {
        std::vector<int> bits(4);
        for (int& b : bits) b = rng() % 2;
        GH.vecH.push_back(byteHap(bits));
    }
    putils::initRandom(4);
    haplotypeCluster HC(&GH);
    // SNPs 3 to 7: no whole byte, every sampled distance is 0.
    HC.build(3, 7, 5, 1.0, 5);
    EXPECT_EQ(0, HC.nsites);
    ASSERT_EQ(1, HC.nclusters());
    EXPECT_EQ(0u, HC.keys[0]);
    EXPECT_EQ(range(0, 30), entries(HC, 0));
    expectWellFormed(HC);

    // Identical haplotypes over whole bytes: the same.
    genhap_set same;
    twoKinds(same, 30, 30, 4);
    haplotypeCluster HS(&same);
    HS.build(0, 32, 5, 1.0, 5);
    ASSERT_EQ(1, HS.nclusters());
    EXPECT_EQ(range(0, 30), entries(HS, 0));
}

TEST(haplotypeCluster, SplitsThatLeaveAHalfBelowKAreUndone) {
    // Haplotypes 0-39: 37 alike and 3 that differ; 40-79: all alike.
    genhap_set GH;
    for (int h = 0; h < 80; h++) {
        std::vector<int> bits(16, h >= 40);
        if (h == 7 || h == 20 || h == 33) bits[0] = bits[1] = 1;
        GH.vecH.push_back(byteHap(bits));
    }
    for (long seed : {1, 2, 3}) {
        putils::initRandom(seed);
        haplotypeCluster HC(&GH);
        HC.build(0, 128, 10, 1.0, 5);
        expectWellFormed(HC);
        // The 37 / 3 split is undone: each family stays one cluster, its
        // members in index order, all carrying its key again.
        ASSERT_EQ(2, HC.nclusters());
        std::vector<int> a = entries(HC, HC.cluster_of[0]), b = entries(HC, HC.cluster_of[40]);
        EXPECT_EQ(range(0, 40), a);
        EXPECT_EQ(range(40, 80), b);
        for (int h = 0; h < 40; h++) EXPECT_EQ(HC.assignment[0], HC.assignment[h]);
    }
}

TEST(haplotypeCluster, SmallClustersAreToppedUpWithOtherHaplotypes) {
    // 50 alike and a few (or one: a cluster that cannot be split) alike that
    // differ from them: the small cluster takes random members of the other
    // one up to the cluster size.
    for (int few : {4, 1}) {
        genhap_set GH;
        twoKinds(GH, 50 + few, 50, 8);
        // (With a few seeds the first split's draws meet the lone haplotype
        // only as the last member still unseen: no split, one cluster.)
        putils::initRandom(1);
        haplotypeCluster HC(&GH);
        HC.build(0, 64, 10, 1.0, 5);
        expectWellFormed(HC);
        ASSERT_EQ(2, HC.nclusters());
        std::vector<int> small = entries(HC, HC.cluster_of[50]);
        ASSERT_EQ(10u, small.size());
        EXPECT_EQ(range(50, 50 + few), std::vector<int>(small.begin(), small.begin() + few));
        for (size_t k = few; k < small.size(); k++) EXPECT_LT(small[k], 50);
        EXPECT_EQ(range(0, 50), entries(HC, HC.cluster_of[0]));
    }
}

TEST(haplotypeCluster, SplittingStopsAtTheWidthOfTheKeys) {
    // Haplotype i carries allele 1 on byte i only: every split peels one
    // haplotype off the rest (all others are as far from it as from each
    // other), a chain deeper than 32-bit keys allow. The chain stops there
    // and the rest stays one cluster.
    const int N = 150;
    genhap_set GH;
    for (int i = 0; i < N; i++) {
        std::vector<int> b(N, 0);
        b[i] = 1;
        GH.vecH.push_back(byteHap(b));
    }
    putils::initRandom(12);
    haplotypeCluster HC(&GH);
    HC.build(0, N * 8, 1.5, 1.0, 1);
    EXPECT_EQ(1, HC.cluster_min);
    expectWellFormed(HC);
    int largest = 0;
    for (int c = 0; c < HC.nclusters(); c++) largest = std::max(largest, HC.cluster_members(c));
    // The first split and 30 deeper ones each peel one haplotype.
    EXPECT_EQ(32, HC.nclusters());
    EXPECT_EQ(N - 31, largest);
}

TEST(haplotypeCluster, AClusterSizeAsLargeAsTheSetEndsTheRun) {
    genhap_set GH;
    for (int h = 0; h < 20; h++) GH.vecH.push_back(byteHap({h % 2, 1, 0}));
    haplotypeCluster HC(&GH);
    const std::string message =
        "2*nsamples < cluster_size (c1).\nNote we suggest only using --fast when sample size > 10,000";
    EXPECT_RUN_ERROR(HC.build(0, 24, 20, 1.0, 5), message);
    // K counts as well: max(cluster size, K) = 20.
    EXPECT_RUN_ERROR(HC.build(0, 24, 4, 1.0, 20), message);
}

// Two clusters of 40 (see above); the mask of individual ind.
struct TwoClusters {
    genhap_set GH;
    haplotypeCluster HC;
    TwoClusters(int K) : HC(&GH) {
        twoKinds(GH, 80, 40, 16);
        putils::initRandom(6);
        HC.build(0, 128, 10, 1.0, K);
    }
};

TEST(haplotypeCluster, MaskMarksTheOwnClustersAndKOthersButNeverTheOwnHaplotypes) {
    TwoClusters T(5);
    ASSERT_EQ(2, T.HC.nclusters());
    std::vector<bool> bits;
    for (int ind : {0, 7, 19, 20, 39}) {
        EXPECT_EQ(0, T.HC.mask(ind, bits));
        ASSERT_EQ(80u, bits.size());
        EXPECT_FALSE(bits[2 * ind]);
        EXPECT_FALSE(bits[2 * ind + 1]);
        const int own_from = ind < 20 ? 0 : 40;
        int others = 0;
        for (int h = 0; h < 80; h++) {
            if (h == 2 * ind || h == 2 * ind + 1) continue;
            if (h >= own_from && h < own_from + 40) {
                EXPECT_TRUE(bits[h]) << h;
            } else {
                others += bits[h];
            }
        }
        EXPECT_EQ(5, others);
    }
}

TEST(haplotypeCluster, MaskStopsDrawingOnceEveryHaplotypeIsMarked) {
    // Six and six alike, K = 8: each cluster is topped up to 8 entries, so
    // the own clusters give 6 others, fewer than K; the mask goes on, and the
    // 8 random others find only the 4 haplotypes left.
    genhap_set GH;
    twoKinds(GH, 12, 6, 4);
    putils::initRandom(2);
    haplotypeCluster HC(&GH);
    HC.build(0, 32, 2, 1.0, 8);
    EXPECT_EQ(8, HC.cluster_min);
    std::vector<bool> bits;
    HC.mask(1, bits);
    EXPECT_EQ(10, std::count(bits.begin(), bits.end(), true));
    EXPECT_FALSE(bits[2]);
    EXPECT_FALSE(bits[3]);
}

void* maskMany(void* arg) {
    const haplotypeCluster& HC = *static_cast<const haplotypeCluster*>(arg);
    std::vector<bool> bits;
    for (int k = 0; k < 200; k++) {
        const int ind = k % 40;
        HC.mask(ind, bits);
        if (bits[2 * ind] || bits[2 * ind + 1]) return arg;
    }
    return nullptr;
}

TEST(haplotypeCluster, MasksOfManyThreadsOnlyReadTheClusters) {
    TwoClusters T(5);
    const std::vector<unsigned> keys = T.HC.keys;
    const std::vector<int> members = T.HC.members;
    std::vector<pthread_t> ids(4);
    for (pthread_t& id : ids) ASSERT_EQ(0, pthread_create(&id, nullptr, maskMany, &T.HC));
    for (pthread_t& id : ids) {
        void* failed = nullptr;
        pthread_join(id, &failed);
        EXPECT_EQ(nullptr, failed);
    }
    EXPECT_EQ(keys, T.HC.keys);
    EXPECT_EQ(members, T.HC.members);
}

}  // namespace
