// Partition of the map into windows and the haplotype clusters of every
// window (clustering mode).
//
// STUB: the clusterer is not written yet. Until it is, asking for the
// clustering mode stops the run with a clear message rather than running a
// window pass without windows.
#pragma once

#include "objects/genhap_set.h"
#include "objects/haplotypeCluster.h"
#include "utils/lfile.h"

#include <vector>

class clusterer {
public:
    std::vector<haplotypeCluster> windows;
    std::vector<int> bounds;

    clusterer(genhap_set* /*set*/, float /*cluster_size*/, float /*weight*/, int /*K*/, double /*window_bp*/,
              int /*n_thread*/) {
        LOG.error("The clustering mode (--fast, --cluster-size) is not supported yet, run without it");
    }
    clusterer(const clusterer&) = delete;
    clusterer& operator=(const clusterer&) = delete;

    // Partitions the map into windows and builds every window's clusters.
    void cluster() {}
};
