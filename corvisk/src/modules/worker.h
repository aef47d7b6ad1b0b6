// The worker pattern of the per-individual stages (graph building, sampling,
// pruning, normalising, solving): one job per individual, handed out one at a
// time from a counter, either in a plain loop (one thread) or to a pool of
// POSIX threads started for one run of the stage and joined at its end.
//
// With one thread the jobs run in increasing order on the calling thread and
// no thread or mutex is created. With several, each worker takes the next
// job number under `mutex_job`, runs the job holding no lock, then counts it
// done and writes the progress line under `mutex_progress`; a job touches
// only its own individual, and random draws go through the shared
// generator's lock. Either way a progress line gives the number of jobs done
// so far, so the lines come in increasing order.
#pragma once

#include "modules/thread_pool.h"

#include <pthread.h>

#include <string>
#include <vector>

class worker_stage {
public:
    int i_job;                          // next job to hand out
    int n_thread;
    pthread_mutex_t mutex_job;          // guards i_job (n_thread > 1 only)
    pthread_mutex_t mutex_progress;     // guards n_done and its line (n_thread > 1 only)
    std::vector<int> cmd_job;           // individual index of each job

    worker_stage(int T, std::string title, std::string prefix, bool verbose);
    virtual ~worker_stage();
    worker_stage(const worker_stage&) = delete;
    worker_stage& operator=(const worker_stage&) = delete;

    // Body of a worker thread: takes and runs jobs until none is left.
    void work();

protected:
    // Runs jobs 0 .. n - 1 with the title and progress lines of the stage;
    // `entry` is the stage's thread entry. Returns when every job is done.
    void run(int n, void* (*entry)(void*));
    // Fills cmd_job with 0 .. n - 1.
    void list_jobs(int n);
    // Job k of the stage.
    virtual void job(int k) = 0;

private:
    // The progress line for k jobs done. On a terminal every count is shown
    // (each line overwrites the last); elsewhere, where each is a line of its
    // own, only the first count of each whole percent and the last.
    void progress(int k);

    std::string title;   // logged before the jobs
    std::string prefix;  // of every progress line
    bool verbose;        // title and progress lines shown
    int n_jobs;
    int n_done;          // jobs finished
    int n_shown;         // count of the last progress line written, -1 for none
};
