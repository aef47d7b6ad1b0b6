/*
 * Shares numbered jobs among threads: run resets the counters, then either loops itself or starts
 * workers whose entry calls work(), which draws numbers until they run out.
 */
#include "modules/worker.h"

#include "utils/lfile.h"
#include "utils/sutils.h"

#include "progress.hpp"

#include <algorithm>

worker_stage::worker_stage(int T, std::string title_, std::string prefix_, bool verbose_)
    : i_job(0), n_thread(T), title(title_), prefix(prefix_), verbose(verbose_), n_jobs(0), n_done(0), n_shown(-1) {
    // The destructor repeats this test, so n_thread must not cross 1 during the object's life.
    if (n_thread > 1) {
        pthread_mutex_init(&mutex_job, NULL);
        pthread_mutex_init(&mutex_progress, NULL);
    }
}

worker_stage::~worker_stage() {
    if (n_thread > 1) {
        pthread_mutex_destroy(&mutex_job);
        pthread_mutex_destroy(&mutex_progress);
    }
}

void worker_stage::list_jobs(int n) {
    cmd_job.clear();
    for (int k = 0; k < n; k++) cmd_job.push_back(k);
}

void worker_stage::progress(int k) {
    if (!verbose || !progress::due(k, n_jobs, n_shown, LOG.console_is_terminal())) return;
    LOG.progress(prefix + sutils::int2str(k) + "/" + sutils::int2str(n_jobs) + "]");
    n_shown = k;
}

void worker_stage::run(int n, void* (*entry)(void*)) {
    if (verbose) {
        LOG.println("");
        LOG.printlnL(title);
    }
    i_job = 0;
    n_jobs = n;
    n_done = 0;
    n_shown = -1;
    // Eight threads and three jobs give three workers; one job or none stays on the calling
    // thread, without entry or locks.
    const int workers = std::min(n_thread, n);
    if (workers <= 1) {
        for (int k = 0; k < n; k++) {
            job(k);
            progress(k + 1);
        }
    } else {
        run_threads(workers, entry, this);
    }
    progress(n);
    if (verbose) LOG.println("");
}

void worker_stage::work() {
    for (;;) {
        pthread_mutex_lock(&mutex_job);
        // Each worker draws one number past the end before leaving: 10 jobs and 4 workers leave
        // i_job at 14.
        const int k = i_job++;
        pthread_mutex_unlock(&mutex_job);
        if (k >= n_jobs) return;
        job(k);
        pthread_mutex_lock(&mutex_progress);
        // Counts finished jobs rather than showing k, because jobs can finish out of order.
        progress(++n_done);
        pthread_mutex_unlock(&mutex_progress);
    }
}
