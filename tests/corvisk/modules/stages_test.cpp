// The per-individual worker stages: every job runs once whatever the thread
// count, the results equal those of the graph operations run one by one, and
// the titles and progress lines are those of the plain loop or the pool.
#include "modules/normaliser.h"
#include "modules/pruner.h"
#include "modules/sampler.h"
#include "modules/solver.h"
#include "stage_fixtures.h"

#include "../corvisk_test_util.hpp"
#include "utils/putils.h"

#include <gtest/gtest.h>

#include <sstream>

using graph_fixtures::reproduces;
using stage_fixtures::Panel;
using stage_fixtures::randomPanel;

namespace {

// Console text and log text written by `f` (the log in a file of `dir`).
template <class F>
std::pair<std::string, std::string> captured(const e2e::TempDir& dir, F f) {
    LOG.open(dir.file("stage"));
    testing::internal::CaptureStdout();
    f();
    std::string console = testing::internal::GetCapturedStdout();
    LOG.close();
    return {console, e2e::read_file(dir.file("stage.log"))};
}

bool sameGraph(const genotype_graph& a, const genotype_graph& b) {
    return a.id == b.id && a.trans == b.trans && a.prob_cur == b.prob_cur && a.prob_acc == b.prob_acc &&
           a.trans_first == b.trans_first && a.trans_count == b.trans_count && a.haps.bytes == b.haps.bytes &&
           a.seg_nsnp == b.seg_nsnp && a.seg_nhap == b.seg_nhap && a.snp_ambiguous == b.snp_ambiguous &&
           a.snp_missing == b.snp_missing;
}

// Gives every transition a made-up positive probability (current and
// accumulated), the same for equal (individual, transition) whatever the panel.
void fillProbabilities(genhap_set& GH) {
    for (size_t i = 0; i < GH.vecG.size(); i++) {
        genotype_graph& G = *GH.vecG[i];
        for (size_t t = 0; t < G.prob_cur.size(); t++) {
            G.prob_cur[t] = 0.05f + 0.1f * (float)((t * 7 + i * 3) % 10);
            G.prob_acc[t] = 0.02f + 0.2f * (float)((t * 5 + i) % 5);
        }
    }
}

TEST(stages, BuilderMakesOneGraphPerIndividualWhateverTheThreads) {
    std::vector<std::string> genotypes = randomPanel(10, 120, 4);
    LOG.muteC();
    for (int T : {1, 4, 16}) {
        Panel P(genotypes, T);
        ASSERT_EQ(10u, P.GH.vecG.size());
        ASSERT_EQ(20u, P.GH.vecH.size());
        for (size_t i = 0; i < genotypes.size(); i++) {
            std::unique_ptr<genotype_graph> direct(graph_fixtures::build(genotypes[i], "ind" + std::to_string(i)));
            EXPECT_TRUE(sameGraph(*direct, *P.GH.vecG[i])) << "T=" << T << " individual " << i;
            EXPECT_EQ(120u, P.GH.vecH[2 * i].size());
            EXPECT_EQ(std::string(120, '0'), P.GH.vecH[2 * i + 1].toString());
        }
    }
    LOG.unmuteC();
}

TEST(stages, TitlesAndProgressLines) {
    e2e::TempDir dir;
    std::vector<std::string> genotypes = randomPanel(3, 20, 5);
    filter_reader filter;
    filter.initialise(0, 1000000000);

    // Captured output is not a terminal: each progress line is a line of its
    // own. One thread: a line after each job, then the line end of the stage.
    auto one = captured(dir, [&] { Panel P(genotypes, 1); });
    EXPECT_EQ("\nBuilding graphs [1/3]\nBuilding graphs [2/3]\nBuilding graphs [3/3]\n\n", one.first);
    EXPECT_EQ("\nBuilding graphs ... \n\n", one.second);

    // No individual: the title, 0/0 and the line end.
    auto none = captured(dir, [&] {
        genotype_reader empty(filter);
        builder B(empty, 2);
        B.build();
        delete empty.snps;
    });
    EXPECT_EQ("\nBuilding graphs [0/0]\n\n", none.first);

    // Several threads: the lines count the jobs done, in order, whichever
    // thread finished each.
    Panel P(randomPanel(10, 30, 6), 1);
    for (int T : {4, 10}) {
        auto pool = captured(dir, [&] {
            pruner S(P.GH, 0.99, T);
            S.prune();
        });
        EXPECT_EQ("\nPruning graphs\n\n", pool.second);
        std::string lines = "\n";
        for (int k = 1; k <= 10; k++) lines += "Pruning graphs [" + std::to_string(k) + "/10]\n";
        EXPECT_EQ(lines + "\n", pool.first) << "T=" << T;
    }

    // A stage of 250 jobs writes one line per whole percent: the first
    // count, the first count of each percent from 1 to 100 (k = 3, 5, 8, 10,
    // ...), 101 lines in all, rising, the last 250/250.
    Panel big(randomPanel(250, 20, 8), 1);
    for (int T : {1, 4}) {
        auto many = captured(dir, [&] { pruner(big.GH, 0.99, T).prune(); });
        std::vector<int> counts;
        std::istringstream in(many.first);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) {
                ASSERT_EQ(0u, line.find("Pruning graphs [")) << line;
                counts.push_back(std::stoi(line.substr(16)));
            }
        ASSERT_EQ(101u, counts.size()) << "T=" << T;
        EXPECT_EQ(1, counts[0]);
        EXPECT_EQ(3, counts[1]);
        EXPECT_EQ(5, counts[2]);
        EXPECT_EQ(8, counts[3]);
        for (size_t p = 1; p < counts.size(); p++) EXPECT_EQ((250 * (int)p + 99) / 100, counts[p]) << p;
    }

    // The first sampling is verbose; later ones write nothing at all.
    auto loud = captured(dir, [&] { sampler(P.GH, true, 1, true).sample(); });
    EXPECT_TRUE(e2e::contains(loud.first, "\nSampling haplotypes [9/10]\nSampling haplotypes [10/10]\n\n"));
    EXPECT_EQ("\nSampling haplotypes\n\n", loud.second);
    auto quiet = captured(dir, [&] { sampler(P.GH, true, 3, false).sample(); });
    EXPECT_EQ("", quiet.first);
    EXPECT_EQ("", quiet.second);
    auto titles = captured(dir, [&] {
        normaliser(P.GH, 1).normalise();
        solver(P.GH, 2).solve();
    });
    EXPECT_EQ("\nNormalising graphs\n\n\nSolving haplotypes\n\n", titles.second);
}

TEST(stages, SamplerDrawsCompatiblePairsAndRepeatsWithOneThread) {
    std::vector<std::string> genotypes = randomPanel(12, 200, 7);
    LOG.muteC();
    std::vector<std::string> drawn[2];
    for (int run = 0; run < 2; run++) {
        Panel P(genotypes, 1);
        putils::initRandom(17);
        sampler(P.GH, true, 1, false).sample();
        fillProbabilities(P.GH);
        sampler(P.GH, false, 1, false).sample();
        for (size_t i = 0; i < genotypes.size(); i++) {
            EXPECT_TRUE(reproduces(genotypes[i], P.GH.vecH[2 * i], P.GH.vecH[2 * i + 1])) << i;
            drawn[run].push_back(P.GH.vecH[2 * i].toString() + P.GH.vecH[2 * i + 1].toString());
        }
    }
    EXPECT_EQ(drawn[0], drawn[1]);

    // On a pool of threads every individual is drawn once and stays compatible.
    Panel P(genotypes, 3);
    sampler(P.GH, true, 5, false).sample();
    for (size_t i = 0; i < genotypes.size(); i++)
        EXPECT_TRUE(reproduces(genotypes[i], P.GH.vecH[2 * i], P.GH.vecH[2 * i + 1])) << i;
    LOG.unmuteC();
}

TEST(stages, PrunerNormaliserAndSolverEqualTheGraphOperations) {
    std::vector<std::string> genotypes = randomPanel(9, 150, 8);
    LOG.muteC();
    Panel staged(genotypes, 2), direct(genotypes, 1);
    fillProbabilities(staged.GH);
    fillProbabilities(direct.GH);

    pruner(staged.GH, 0.99, 4).prune();
    for (genotype_graph* g : direct.GH.vecG) g->pruneAndMerge(0.99);
    fillProbabilities(staged.GH);
    fillProbabilities(direct.GH);
    normaliser(staged.GH, 3).normalise();
    for (genotype_graph* g : direct.GH.vecG) g->normalize();
    for (size_t i = 0; i < genotypes.size(); i++) EXPECT_TRUE(sameGraph(*direct.GH.vecG[i], *staged.GH.vecG[i])) << i;

    // The solver's draws (where both chromosomes leave one haplotype) come
    // from the shared generator: with one thread both runs take the same.
    putils::initRandom(3);
    solver(staged.GH, 1).solve();
    putils::initRandom(3);
    for (size_t i = 0; i < genotypes.size(); i++)
        direct.GH.vecG[i]->maximize(direct.GH.vecH, {2 * (int)i, 2 * (int)i + 1});
    for (size_t i = 0; i < 2 * genotypes.size(); i++)
        EXPECT_EQ(direct.GH.vecH[i].toString(), staged.GH.vecH[i].toString()) << i;
    for (size_t i = 0; i < genotypes.size(); i++)
        EXPECT_TRUE(reproduces(genotypes[i], staged.GH.vecH[2 * i], staged.GH.vecH[2 * i + 1])) << i;
    LOG.unmuteC();
}

TEST(stagesDeathTest, AnUnderflowOrABadIndexEndsTheRun) {
    std::vector<std::string> genotypes = {"0101", "1100", "2011"};
    Panel P(genotypes, 1);
    // Every current probability is 0: the first boundary of the walk fails.
    putils::initRandom(9);
    const bool forward = putils::getRandom() < 0.5;
    const std::string message = std::string("Underflow in sampling") + (forward ? "F" : "B") +
                                " / i=ind0 b=" + (forward ? "0" : std::to_string(P.GH.vecG[0]->nBoundaries() - 1)) +
                                " sp=0.0000000000";
    putils::initRandom(9);
    EXPECT_RUN_ERROR(sampler(P.GH, false, 1, false).sample(), message);

    // A job outside the individuals is an internal fault, reported as such in
    // every build (the error line goes to standard output: routed to the
    // standard error that the death test reads).
    EXPECT_EXIT((dup2(2, 1), solver(P.GH, 1).solve(3)), testing::ExitedWithCode(1),
                "Internal check failed: ind >= 0 && ind < \\(int\\)GH.vecG.size\\(\\)");
}

}  // namespace
