// The window pass of the MCMC: the window size option, given in Mb, sets how
// many windows cut each individual's region (its own cut, by default) or the
// map (the clustering mode).
#include "corvisk_test_util.hpp"
#include "e2e.hpp"
#include "modes/phaser/phaser.h"
#include "objects/genotype_graph.h"
#include "utils/lfile.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct window_counts {
    int fewest = 0, most = 0;  // windows of one individual in one pass
    int map_windows = 0;       // windows of the map partition (clustering mode)
};

// Reads the stretched study (7 Mb) with the options `extra`, as a run does,
// and hands the run, console muted, to `then` (which should only gather what
// the test checks: the console is captured meanwhile).
void with_stretched_run(const e2e::TempDir& dir, const std::vector<std::string>& extra,
                        const std::function<void(phaser&)>& then) {
    std::vector<std::string> args = {"-B", dir.file("stretched"), "-M", dir.file("stretched.map"), "-L",
                                     dir.file("run"), "-O", dir.file("out"), "--seed", "3", "-S", "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    testing::internal::CaptureStdout();
    {
        phaser run;
        run.declare_options();
        run.parse_command_line(args, "Phaser");
        LOG.muteC();
        run.check_options();
        run.check_files();
        run.read_files_and_initialise();
        run.iteration = 0;
        then(run);
        LOG.unmuteC();
        LOG.close();
    }
    testing::internal::GetCapturedStdout();
}

// One window pass on one thread with the options `extra` (reclustering in the
// clustering mode).
window_counts window_pass(const e2e::TempDir& dir, std::vector<std::string> extra) {
    extra.insert(extra.end(), {"-T", "1"});
    window_counts counts;
    std::vector<int> per_individual;
    with_stretched_run(dir, extra, [&](phaser& run) {
        run.phaseWindow("Burn-in iteration [1/1]", true);
        for (size_t i = 0; i + 1 < run.ind_job.size(); i++)
            per_individual.push_back(run.ind_job[i + 1] - run.ind_job[i]);
        if (run.clust) counts.map_windows = (int)run.clust->windows.size();
    });
    EXPECT_EQ(200u, per_individual.size());
    if (!per_individual.empty()) {
        counts.fewest = *std::min_element(per_individual.begin(), per_individual.end());
        counts.most = *std::max_element(per_individual.begin(), per_individual.end());
    }
    return counts;
}

}  // namespace

// The region spans 6.997 Mb. By default each individual's S graph segments
// are cut at random into runs of at least S / n segments (and at least 2),
// n = floor(6.997 / window in Mb), neighbouring runs sharing two segments:
// "-W 2" (n = 3) gives 2 to 5 windows, "-W 0.25" (n = 27) at least 10 and
// more than "-W 2" for every individual, "-W 8" (n = 0) one. The clustering
// mode partitions the map into n windows, the same for every individual:
// 3 for "-W 2", 27 for "-W 0.25".
TEST(phaser_mcmc, TheWindowSizeInMbSetsTheNumberOfWindows) {
    e2e::TempDir dir;
    cvtest::write_stretched_study(dir, 7);

    const window_counts two = window_pass(dir, {"-W", "2"});
    EXPECT_GE(two.fewest, 2);
    EXPECT_LE(two.most, 5);
    const window_counts quarter = window_pass(dir, {"-W", "0.25"});
    EXPECT_GE(quarter.fewest, 10);
    EXPECT_GT(quarter.fewest, two.most);
    const window_counts whole = window_pass(dir, {"-W", "8"});
    EXPECT_EQ(1, whole.fewest);
    EXPECT_EQ(1, whole.most);

    const std::vector<std::string> clustering = {"--cluster-size", "40"};
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), clustering.begin(), clustering.end());
        return window_pass(dir, extra);
    };
    const window_counts two_clustered = with({"-W", "2"});
    EXPECT_EQ(3, two_clustered.map_windows);
    EXPECT_EQ(two_clustered.map_windows, two_clustered.fewest);
    EXPECT_EQ(two_clustered.map_windows, two_clustered.most);
    const window_counts quarter_clustered = with({"-W", "0.25"});
    EXPECT_EQ(27, quarter_clustered.map_windows);
}

namespace {

// What one window pass left in the accumulated probabilities of the graphs.
struct accumulated {
    int written = 0;          // boundaries the pass wrote (a nonzero current sum)
    int unexpected = 0;       // boundaries with something accumulated where nothing should be
    double sum_error = 0.0;   // largest |sum of accumulated - 1| over the written boundaries
    double value_error = 0.0; // largest |accumulated - current / sum of current|
};

// One window pass on `threads` threads from nothing accumulated,
// accumulating or not.
accumulated accumulating_pass(const e2e::TempDir& dir, const std::string& threads, bool store) {
    accumulated a;
    with_stretched_run(dir, {"-T", threads}, [&](phaser& run) {
        for (genotype_graph* g : run.GH.vecG) std::fill(g->prob_acc.begin(), g->prob_acc.end(), 0.0f);
        run.phaseWindow("Pruning iteration [1/1]", true, store);
        for (genotype_graph* g : run.GH.vecG) {
            for (int b = 0; b < g->nBoundaries(); b++) {
                const unsigned f = g->trans_first[b], e = f + g->trans_count[b];
                double cur = 0.0, acc = 0.0;
                for (unsigned t = f; t < e; t++) {
                    cur += g->prob_cur[t];
                    acc += g->prob_acc[t];
                }
                if (!store || cur == 0.0) {
                    a.unexpected += acc != 0.0;
                    continue;
                }
                a.written++;
                a.sum_error = std::max(a.sum_error, std::abs(acc - 1.0));
                for (unsigned t = f; t < e; t++)
                    a.value_error = std::max(a.value_error, std::abs(g->prob_acc[t] - g->prob_cur[t] / cur));
            }
        }
    });
    return a;
}

}  // namespace

// A window pass of the pruning and main stages adds, in each individual's own
// job, the graph's current probabilities normalised per boundary to its
// accumulated ones: after one such pass from nothing accumulated, every
// boundary the pass wrote sums to 1 and holds cur / sum(cur), whatever the
// number of threads. A pass of the burn-in accumulates nothing.
TEST(phaser_mcmc, PruningAndMainPassesAccumulateEveryGraph) {
    e2e::TempDir dir;
    cvtest::write_stretched_study(dir, 7);
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(std::string("-T ") + threads);
        const accumulated burn = accumulating_pass(dir, threads, false);
        EXPECT_EQ(0, burn.unexpected);
        EXPECT_EQ(0, burn.written);
        const accumulated kept = accumulating_pass(dir, threads, true);
        EXPECT_EQ(0, kept.unexpected);
        EXPECT_GT(kept.written, 1000);
        EXPECT_LT(kept.sum_error, 1e-5);
        EXPECT_LT(kept.value_error, 1e-6);
    }
}
