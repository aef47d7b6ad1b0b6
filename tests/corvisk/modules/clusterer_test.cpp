// The clusterer: partition of the map into windows and one clustering per
// window, on one thread or on a pool; its log lines; a clusterer without a
// haplotype set.
#include "modules/clusterer.h"

#include "../corvisk_test_util.hpp"
#include "utils/putils.h"

#include <gtest/gtest.h>

#include <random>
#include <type_traits>

namespace {

// The clusterer owns its mutexes: it is built in place, never copied.
static_assert(!std::is_copy_constructible<clusterer>::value, "a clusterer is not copyable");
static_assert(!std::is_copy_assignable<clusterer>::value, "a clusterer is not copyable");

// 300 SNPs, one every 1,000 bp, and 60 haplotypes in two families.
struct Map {
    snp_set snps;
    genhap_set GH;
    Map() {
        for (int s = 0; s < 300; s++) snps.put(new snp(100000 + 1000 * s, "A", "C"));
        GH.set = &snps;
        std::mt19937 rng(4);
        for (int h = 0; h < 60; h++) {
            std::vector<bool> v(300);
            for (int s = 0; s < 300; s++) v[s] = (s % 3 == 0) == (h < 30) || rng() % 20 == 0;
            GH.vecH.emplace_back(v);
        }
    }
};

void expectEveryWindowBuilt(const clusterer& C, int W) {
    ASSERT_EQ((size_t)W + 1, C.bounds.size());
    EXPECT_EQ(0, C.bounds.front());
    EXPECT_EQ(300, C.bounds.back());
    ASSERT_EQ((size_t)W, C.windows.size());
    for (int w = 0; w < W; w++) {
        EXPECT_LT(C.bounds[w], C.bounds[w + 1]);
        EXPECT_EQ(C.bounds[w], C.windows[w].snp_from);
        EXPECT_EQ(C.bounds[w + 1], C.windows[w].snp_to);
        EXPECT_EQ(60, C.windows[w].nhap);
        EXPECT_EQ(10, C.windows[w].cluster_min);
        EXPECT_GE(C.windows[w].nclusters(), 1);
    }
}

TEST(clusterer, PartitionsTheMapAndBuildsEveryWindowOnAnyNumberOfThreads) {
    e2e::TempDir dir;
    Map M;
    // 299 kb in windows of 100 kb: two windows; eight threads for them.
    for (int T : {1, 4, 8}) {
        putils::initRandom(T);
        LOG.open(dir.file("run"));
        LOG.muteC();
        clusterer C(&M.GH, 10, 1.0, 5, 100000, T);
        C.cluster();
        expectEveryWindowBuilt(C, 2);
        // A second partition: new inner bounds, the same number of windows.
        C.cluster();
        expectEveryWindowBuilt(C, 2);
        LOG.unmuteC();
        LOG.close();
        const std::string once =
            "Partition of the map into windows\nBuilding 2 haplotypeCluster objects\n\nClustering in window ... \n\n";
        EXPECT_EQ(once + once, e2e::read_file(dir.file("run.log"))) << T;
    }
}

TEST(clusterer, AMapShorterThanAWindowIsOneWindow) {
    Map M;
    putils::initRandom(3);
    LOG.muteC();
    clusterer C(&M.GH, 10, 1.0, 5, 2000000, 1);
    C.cluster();
    LOG.unmuteC();
    expectEveryWindowBuilt(C, 1);
}

TEST(clusterer, WithoutAHaplotypeSetItStops) {
    clusterer C;
    EXPECT_RUN_ERROR(C.cluster(), "clusterer module improperly initialised ptr == NULL!");
}

}  // namespace
