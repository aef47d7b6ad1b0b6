// Normalises every graph's accumulated probabilities after the main stage, on
// the worker threads.
#pragma once

#include "modules/worker.h"
#include "objects/genhap_set.h"

class normaliser : public worker_stage {
public:
    genhap_set& GH;

    normaliser(genhap_set& GH, int T);
    // Normalises every graph.
    void normalise();
    // Normalises the graph of individual ind.
    void normalise(int ind);

protected:
    void job(int k) override { normalise(cmd_job[k]); }
};

// Thread entry of the normaliser; `ptr` is the normaliser.
void* normaliser_callback(void* ptr);
