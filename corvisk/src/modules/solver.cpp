#include "modules/solver.h"

#include "utils/lfile.h"

solver::solver(genhap_set& g, int T)
    : worker_stage(T, "Solving haplotypes", "Solving haplotypes [", true), GH(g) {}

void solver::solve() {
    list_jobs((int)GH.vecG.size());
    run((int)cmd_job.size(), solver_callback);
}

void solver::solve(int ind) {
    corvisk_assert(ind >= 0 && ind < (int)GH.vecG.size());
    // The index pair lives as long as the thread: a job allocates nothing.
    thread_local std::vector<int> idx(2);
    idx[0] = 2 * ind;
    idx[1] = 2 * ind + 1;
    GH.vecG[ind]->maximize(GH.vecH, idx);
}

void* solver_callback(void* ptr) {
    static_cast<solver*>(ptr)->work();
    return NULL;
}
