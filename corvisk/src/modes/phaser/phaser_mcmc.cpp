// The MCMC of the phasing mode: burn-in, pruning and main stages, each
// iteration a window pass (one job per individual running all of its windows
// in order, on T threads) followed by a sampling pass.
#include "modes/phaser/phaser.h"

#include "models/haplotype_segment.h"
#include "modules/normaliser.h"
#include "modules/worker.h"
#include "modules/pruner.h"
#include "modules/sampler.h"
#include "utils/lfile.h"
#include "utils/myException.h"
#include "utils/sutils.h"

#include "printable.hpp"

#include <algorithm>
#include <cmath>

using std::string;
using std::vector;

namespace {

string iteration_title(const string& stage, int iteration, int total) {
    return stage + " iteration [" + sutils::int2str(iteration + 1) + "/" + sutils::int2str(total) + "]";
}

}  // namespace

void phaser::phase() {
    int T = thread_count();

    // One iteration: a window pass, whose jobs also accumulate their graph's
    // current probabilities (pruning and main stages), and a sampling pass.
    auto iterate = [this, T](const string& title, bool recluster, bool store) {
        phaseWindow(title, recluster, store);
        sampler S(GH, false, T, false);
        S.sample();
    };

    int B = options["burn"].as<int>();
    for (iteration = 0; iteration < B; iteration++)
        iterate(iteration_title("Burn-in", iteration, B), iteration % cluster_burn == 0, false);

    int P = options["prune"].as<int>();
    for (iteration = 0; iteration < P; iteration++)
        iterate(iteration_title("Pruning", iteration, P), iteration % cluster_prune == 0, true);
    {
        pruner graph_pruner(GH, 0.99, T);
        graph_pruner.prune();
    }
    GH.summarise();

    int N = options["main"].as<int>();
    for (iteration = 0; iteration < N; iteration++)
        iterate(iteration_title("Main", iteration, N), iteration % cluster_main == 0, true);
    normaliser graph_normaliser(GH, T);
    graph_normaliser.normalise();
}

void phaser::phaseWindow(string title, bool recluster, bool store) {
    // The title follows the pass, in the log as on the console, so that the
    // lines the pass writes (reclustering) stand above it in both.
    LOG.println("");
    int T = thread_count();
    n_underflow_recovered = 0;
    cmd_job.clear();

    int n_ind = (int)GH.vecG.size();
    ind_job.assign(1, 0);
    if (clustering) {
        if (recluster) clust->cluster();
        int n_windows = (int)clust->windows.size();
        for (int i = 0; i < n_ind; i++) {
            for (int w = 0; w < n_windows; w++) cmd_job.push_back({i, w});
            ind_job.push_back((int)cmd_job.size());
        }
    } else {
        int window = (int)std::floor(1000000 * options["window"].as<double>());
        int span = variants->vec_snp.back()->bp - variants->vec_snp.front()->bp;
        vector<graph_window> windows;
        for (int i = 0; i < n_ind; i++) {
            GH.vecG[i]->cluster(span, window, windows);
            for (const graph_window& w : windows)
                cmd_job.push_back({i, w.locus_from, w.locus_to, w.seg_from, w.seg_to});
            ind_job.push_back((int)cmd_job.size());
        }
    }

    i_job = 0;
    store_after_windows = store;
    const int workers = std::min(T, n_ind);
    if (workers < 2) {
        for (int i = 0; i < n_ind; i++) phaseIndividual(i);
    } else {
        run_threads(workers, phaseWindow_callback, this);
    }

    LOG.println(title);
    if (n_underflow_recovered > 0)
        LOG.println("  * #underflows recovered = " + sutils::int2str(n_underflow_recovered.load()));
}

void* phaseWindow_callback(void* ptr) {
    phaser* S = static_cast<phaser*>(ptr);
    int n_ind = (int)S->ind_job.size() - 1;
    for (;;) {
        pthread_mutex_lock(&S->mutex_job);
        int ind = S->i_job++;
        pthread_mutex_unlock(&S->mutex_job);
        if (ind >= n_ind) return NULL;
        S->phaseIndividual(ind);
    }
}

void phaser::phaseIndividual(int ind) {
    for (int j = ind_job[ind]; j < ind_job[ind + 1]; j++) phaseWindow(j);
    // The graph is this job's alone, and complete once its last window ran.
    if (store_after_windows) GH.vecG[ind]->store();
}

void phaser::phaseWindow(int j) {
    const vector<int>& J = cmd_job[j];
    int ind = J[0];
    int K = states;
    int locus_from, locus_to, seg_from, seg_to, n;
    // Reused by every window of the thread.
    thread_local vector<int> idxH;

    if (clustering) {
        haplotypeCluster& window = clust->windows[J[1]];
        GH.vecG[ind]->getClosestBoundaries(window.snp_from, window.snp_to, locus_from, locus_to, seg_from, seg_to);
        thread_local vector<bool> mask;
        window.mask(ind, mask);
        n = GH.subsetHaplotypes_hamming(mask, ind, K, locus_from, locus_to, idxH);
    } else {
        locus_from = J[1];
        locus_to = J[2];
        seg_from = J[3];
        seg_to = J[4];
        n = GH.subsetHaplotypes_hamming(ind, K, locus_from, locus_to, idxH);
    }

    if (idxH.size() <= 4)
        LOG.error("Individual [" + textio::printable(GH.vecG[ind]->id) + "] has " + sutils::int2str((int)idxH.size()) +
                  " conditioning haplotypes over SNPs " + sutils::int2str(locus_from) + " to " +
                  sutils::int2str(locus_to) + ", at least 5 are needed");
    std::sort(idxH.begin(), idxH.end());

    // A perfect match among the conditioning haplotypes: the window keeps the
    // probabilities it has (never in the first iteration of a stage).
    if (early_stopping && iteration != 0 && n <= 0) return;

    try {
        haplotype_segment HS(GH.vecH, idxH, seg_from, seg_to, locus_from, locus_to);
        n_underflow_recovered += HS.expectation(M, GH.vecG[ind]);
    } catch (myException& e) {
        LOG.error(e.what());
    }
}
