// Partition of the map into windows and the haplotype clusters of every
// window (clustering mode).
//
// STUB: the clusterer is not written yet; it has no window.
#pragma once

#include "objects/genhap_set.h"
#include "objects/haplotypeCluster.h"

#include <vector>

class clusterer {
public:
    std::vector<haplotypeCluster> windows;
    std::vector<int> bounds;

    clusterer(genhap_set* /*set*/, float /*cluster_size*/, float /*weight*/, int /*K*/, double /*window_bp*/,
              int /*n_thread*/) {}
    clusterer(const clusterer&) = delete;
    clusterer& operator=(const clusterer&) = delete;

    // Partitions the map into windows and builds every window's clusters.
    void cluster() {}
};
