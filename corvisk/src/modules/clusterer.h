// Partition of the map into windows and the haplotype clusters of every
// window (clustering mode). Every call of `cluster` draws a new random
// partition of the map into windows of about `window_bp` base pairs and
// rebuilds each window's clusters, one window per job on the worker stage's
// threads; the window pass then runs one job per individual and window.
//
// Built in place by the phaser and never copied: its mutexes belong to it.
#pragma once

#include "modules/worker.h"
#include "objects/genhap_set.h"
#include "objects/haplotypeCluster.h"

#include <vector>

class clusterer : public worker_stage {
public:
    genhap_set* set;  // not owned; null in a clusterer built empty
    // One clustering per window. Grown to the number of windows of a
    // partition and never shrunk; the number of windows depends only on the
    // span of the map and window_bp, so it is the same at every partition.
    std::vector<haplotypeCluster> windows;
    // Window w runs from SNP bounds[w] up to bounds[w + 1] (the first SNP of
    // the next window); bounds[0] = 0 and the last entry is the number of SNPs.
    std::vector<int> bounds;
    float cluster_size;
    float weight;
    int K;
    double window_bp;

    clusterer();
    clusterer(genhap_set* set, float cluster_size, float weight, int K, double window_bp, int n_thread);

    // Partitions the map into windows and builds every window's clusters.
    void cluster();
    // Builds the clusters of window w.
    void cluster(int w);

protected:
    void job(int k) override { cluster(k); }
};

// Thread entry of the clusterer; `ptr` is the clusterer.
void* clusterer_callback(void* ptr);
