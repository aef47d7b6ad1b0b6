/*
 * Has each graph write a drawn pair into the shared vecH, one job per individual.
 */
#include "modules/sampler.h"

#include "utils/lfile.h"
#include "utils/myException.h"

sampler::sampler(genhap_set& g, bool first_, int T, bool verbose_)
    : worker_stage(T, "Sampling haplotypes", "Sampling haplotypes [", verbose_),
      first(first_),
      verbose(verbose_),
      GH(g) {}

void sampler::sample() {
    list_jobs((int)GH.vecG.size());
    run((int)cmd_job.size(), sampler_callback);
}

void sampler::sample(int ind) {
    corvisk_assert(ind >= 0 && ind < (int)GH.vecG.size());
    // The index pair lives as long as the thread: a job allocates nothing.
    thread_local std::vector<int> idx(2);
    // Individual 3 gets haplotypes 6 and 7; no two individuals share an index.
    idx[0] = 2 * ind;
    idx[1] = 2 * ind + 1;
    // Caught inside the job, since an exception escaping a pool thread would terminate the process
    // without this message.
    try {
        GH.vecG[ind]->sample(GH.vecH, idx, first);
    } catch (myException& e) {
        LOG.error(e.what());
    }
}

void* sampler_callback(void* ptr) {
    static_cast<sampler*>(ptr)->work();
    return NULL;
}
