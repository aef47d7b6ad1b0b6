/*
 * Applies pruneAndMerge with one shared threshold to each graph, relisting the jobs on every call
 * so that they match the current size of vecG.
 */
#include "modules/pruner.h"

#include "utils/lfile.h"

pruner::pruner(genhap_set& g, double t, int T)
    : worker_stage(T, "Pruning graphs", "Pruning graphs [", true), GH(g), threshold(t) {}

void pruner::prune() {
    list_jobs((int)GH.vecG.size());
    run((int)cmd_job.size(), pruner_callback);
}

void pruner::prune(int ind) {
    corvisk_assert(ind >= 0 && ind < (int)GH.vecG.size());
    GH.vecG[ind]->pruneAndMerge(threshold);
}

void* pruner_callback(void* ptr) {
    static_cast<pruner*>(ptr)->work();
    return NULL;
}
