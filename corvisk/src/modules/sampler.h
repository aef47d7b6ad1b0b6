// Draws every individual's haplotype pair from its graph, on the worker
// threads: weighted by the current transition probabilities, or uniformly
// among compatible transitions for the first drawing. Only a verbose sampler
// (the first drawing) writes its title and progress lines.
#pragma once

#include "modules/worker.h"
#include "objects/genhap_set.h"

class sampler : public worker_stage {
public:
    bool first;
    bool verbose;
    genhap_set& GH;

    sampler(genhap_set& GH, bool first, int T, bool verbose);
    // Draws the pair of every individual.
    void sample();
    // Draws the pair of individual ind into its two haplotypes; an underflow
    // or NaN in its graph ends the run with the graph's message.
    void sample(int ind);

protected:
    void job(int k) override { sample(cmd_job[k]); }
};

// Thread entry of the sampler; `ptr` is the sampler.
void* sampler_callback(void* ptr);
