#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>

#include "graph_fixtures.h"
#include "objects/genotype_graph.h"
#include "utils/putils.h"

using graph_fixtures::build;
using graph_fixtures::reproduces;

namespace {

// The per-individual stages on several threads, as the worker stages run
// them: each job touches its own graph and its own two haplotypes, reads the
// shared haplotypes for distances, and draws from the shared generator. Run
// under the thread sanitizer, this shows the objects share no other state.
TEST(genotypeGraphThreads, IndividualsRunInParallel) {
    const int N = 24, T = 4;
    std::mt19937 rng(6);
    std::vector<std::string> geno;
    std::vector<std::unique_ptr<genotype_graph>> graphs;
    for (int i = 0; i < N; i++) {
        geno.push_back(graph_fixtures::randomGenotypes(rng, 150));
        graphs.emplace_back(build(geno.back(), "ind" + std::to_string(i)));
    }
    std::vector<chaplotype> H(2 * N, chaplotype(150));
    putils::initRandom(11);

    auto stage = [&](auto job) {
        std::vector<std::thread> pool;
        for (int w = 0; w < T; w++)
            pool.emplace_back([&, w] {
                for (int i = w; i < N; i += T) job(i);
            });
        for (std::thread& t : pool) t.join();
    };

    stage([&](int i) { graphs[i]->sample(H, {2 * i, 2 * i + 1}, true); });
    std::vector<int> distance(N);
    for (int it = 0; it < 3; it++) {
        // Window pass stand-in: the windows are cut on the main thread, then
        // one job per individual reads every haplotype and rewrites its own
        // graph's current probabilities, window after window, in list order.
        std::vector<std::vector<graph_window>> windows(N);
        for (int i = 0; i < N; i++) graphs[i]->cluster(1000000, 300000, windows[i]);
        auto write_windows = [&](int i, std::vector<float>& prob) {
            const genotype_graph& G = *graphs[i];
            for (const graph_window& w : windows[i]) {
                int first, last;
                G.windowBoundaries(w.seg_from, w.seg_to, first, last);
                for (int b = first; b <= last; b++)
                    for (unsigned int j = 0; j < G.trans_count[b]; j++)
                        prob[G.trans_first[b] + j] = 0.1f + 0.01f * (float)((j + w.seg_from) % 7);
            }
        };
        stage([&](int i) {
            int d = 0;
            for (int j = 0; j < 2 * N; j++) d += H[2 * i].hamming(H[j], 0, 149, 1000000000);
            distance[i] = d;
            write_windows(i, graphs[i]->prob_cur);
        });
        // The same, one individual after the other: nothing differs.
        for (int i = 0; i < N; i++) {
            int d = 0;
            for (int j = 0; j < 2 * N; j++) d += H[2 * i].hamming(H[j], 0, 149, 1000000000);
            EXPECT_EQ(d, distance[i]) << "individual " << i;
            EXPECT_GT(d, 0) << "individual " << i;
            std::vector<float> prob = graphs[i]->prob_cur;
            write_windows(i, prob);
            EXPECT_EQ(prob, graphs[i]->prob_cur) << "individual " << i;
        }
        for (auto& g : graphs) g->store();
        stage([&](int i) { graphs[i]->sample(H, {2 * i, 2 * i + 1}, false); });
    }
    stage([&](int i) { graphs[i]->pruneAndMerge(0.99); });
    stage([&](int i) {
        for (float& p : graphs[i]->prob_cur) p = 0.5f;
        graphs[i]->store();
        graphs[i]->normalize();
        graphs[i]->maximize(H, {2 * i, 2 * i + 1});
    });
    for (int i = 0; i < N; i++) EXPECT_TRUE(reproduces(geno[i], H[2 * i], H[2 * i + 1])) << i;
}

}  // namespace
