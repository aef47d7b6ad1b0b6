/*
 * Redraws the window boundaries, then rebuilds the clusters of each window in parallel. The
 * calling thread finishes bounds and windows before any worker starts, because the jobs index both
 * without a lock.
 */
#include "modules/clusterer.h"

#include "utils/lfile.h"
#include "utils/sutils.h"

// A clusterer built this way holds no set, so cluster() reports an error instead of running.
clusterer::clusterer()
    : worker_stage(1, "Clustering in window ... ", "Clustering in window [", true),
      set(nullptr),
      cluster_size(0),
      weight(0),
      K(0),
      window_bp(0) {}

clusterer::clusterer(genhap_set* s, float size, float w, int K_, double bp, int n_thread)
    : worker_stage(n_thread, "Clustering in window ... ", "Clustering in window [", true),
      set(s),
      cluster_size(size),
      weight(w),
      K(K_),
      window_bp(bp) {}

void clusterer::cluster() {
    if (set == nullptr) LOG.error("clusterer module improperly initialised ptr == NULL!");
    LOG.println("Partition of the map into windows");
    bounds.clear();
    const int W = set->set->rpartition(window_bp, bounds);
    LOG.println("Building " + sutils::int2str(W) + " haplotypeCluster objects");
    while ((int)windows.size() < W) windows.emplace_back(set);
    // Clusters too large for the set stop the run here, on the calling
    // thread, rather than from every worker building a window.
    haplotypeCluster::clusterMinimum(cluster_size, K, (int)set->vecH.size());
    run(W, clusterer_callback);
}

void clusterer::cluster(int w) {
    // Window w ends where w + 1 begins, so W windows need W + 1 bounds: job 2 reads bounds[2] and
    // bounds[3].
    windows[w].build(bounds[w], bounds[w + 1], cluster_size, weight, K);
}

void* clusterer_callback(void* ptr) {
    static_cast<clusterer*>(ptr)->work();
    return NULL;
}
