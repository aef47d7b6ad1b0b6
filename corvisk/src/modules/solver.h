// Writes every individual's most probable haplotype pair (from the normalised
// accumulated probabilities of its graph) into its two haplotypes, on the
// worker threads.
#pragma once

#include "modules/worker.h"
#include "objects/genhap_set.h"

class solver : public worker_stage {
public:
    genhap_set& GH;

    solver(genhap_set& GH, int T);
    // Solves every individual.
    void solve();
    // Writes the most probable pair of individual ind.
    void solve(int ind);

protected:
    void job(int k) override { solve(cmd_job[k]); }
};

// Thread entry of the solver; `ptr` is the solver.
void* solver_callback(void* ptr);
