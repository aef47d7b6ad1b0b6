// The phasing mode: options and their checks, initialisation (reading the
// inputs and building the model state), the MCMC (burn-in, pruning and main
// stages of window passes and sampling passes) and finalisation (solving and
// writing the haplotypes).
#pragma once

#include "corvisk.h"
#include "containers/snp_set.h"
#include "io/readers/gmap_reader.h"
#include "models/hmm_parameters.h"
#include "modules/clusterer.h"
#include "objects/genhap_set.h"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class phaser : public corvisk {
public:
    // The variants of the run; `GH` reads them until the haplotypes are written.
    std::unique_ptr<snp_set> variants;

    genhap_set GH;
    hmm_parameters M;
    // Read when the files are checked, before the genotypes.
    gmap_reader genetic_map;
    // Built in place in the clustering mode only; never copied.
    std::unique_ptr<clusterer> clust;

    bool clustering;      // conditioning haplotypes searched within clusters
    bool early_stopping;  // skip the HMM of a window with a perfect match
    double cluster_size;
    int iteration;  // index of the current iteration within its stage
    int cluster_burn;
    int cluster_prune;
    int cluster_main;
    int states;  // K, the number of conditioning haplotypes of a window

    // Window pass: the windows of every individual in `cmd_job`, individual
    // after individual; `ind_job`[i] is the first window of individual i
    // (ind_job[N] = the number of windows). A job is one individual: it runs
    // all of its windows, in list order, so no two threads ever write one
    // graph. The job counter's mutex exists for T > 1 only; the jobs run on
    // the run's pool of worker threads (modules/thread_pool.h).
    int i_job;
    pthread_mutex_t mutex_job;
    std::vector<std::vector<int>> cmd_job;
    std::vector<int> ind_job;
    // Underflows recovered in the current window pass, added by every job.
    std::atomic<int> n_underflow_recovered;
    // Whether the jobs of the current window pass accumulate their graph.
    bool store_after_windows = false;

    phaser();
    ~phaser();
    phaser(const phaser&) = delete;
    phaser& operator=(const phaser&) = delete;

    void declare_options() override;
    void check_options() override;
    void check_files() override;
    void verbose_mode() override;
    void verbose_options() override;
    void read_files_and_initialise() override;
    void write_files_and_finalise() override;

    // The whole run: options, checks, initialisation, MCMC, finalisation.
    void phase(std::vector<std::string>& args);
    // The MCMC.
    void phase();
    // One window pass over every individual; with `store`, each job then adds
    // its graph's current probabilities to the accumulated ones.
    void phaseWindow(std::string title, bool recluster, bool store = false);
    // The windows of individual ind, in list order, then the accumulation
    // when the pass asks for it: one job of the window pass.
    void phaseIndividual(int ind);
    // Window j of `cmd_job`.
    void phaseWindow(int j);

protected:
    std::vector<named_file> named_inputs() const override;

private:
    // "thread", capped at the number of individuals once they are read.
    int n_threads;
    int thread_count() const;
    // The HAPS and SAMPLE file names given by "output-max" (one prefix or two names).
    std::vector<std::string> output_files() const;
};

// Thread entry of the window pass; `ptr` is the phaser.
void* phaseWindow_callback(void* ptr);
