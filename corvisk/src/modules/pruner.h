// Prunes and merges every graph after the pruning stage, on the worker threads.
#pragma once

#include "modules/worker.h"
#include "objects/genhap_set.h"

class pruner : public worker_stage {
public:
    genhap_set& GH;
    double threshold;

    pruner(genhap_set& GH, double threshold, int T);
    // Prunes every graph.
    void prune();
    // Prunes and merges the graph of individual ind.
    void prune(int ind);

protected:
    void job(int k) override { prune(cmd_job[k]); }
};

// Thread entry of the pruner; `ptr` is the pruner.
void* pruner_callback(void* ptr);
