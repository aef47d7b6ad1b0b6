/*
 * Checks the random generator, weighted sampling, the probability helpers and the random
 * identifiers of putils. The generator is one state shared by the whole process, so each test that
 * draws seeds it first and does not depend on the order of tests. Exact sequences are compared
 * where a seed fixes them, and counts within a statistical tolerance where only proportions
 * matter. Later tests reuse the first value of seed 1 to tell whether a call has consumed a draw.
 */
#include "utils/putils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include <unistd.h>

TEST(putils, ReproducesTheGeneratorsReferenceSequences) {
    // Seed 0 must give the same sequence as seed 1.
    struct {
        long seed;
        double first[3];
    } cases[] = {
        {1, {0.41599935685098144, 0.09196489075755929, 0.7564104859514211}},
        {0, {0.41599935685098144, 0.09196489075755929, 0.7564104859514211}},
        {12345, {0.9231205717302489, 0.3331466123150413, 0.19788841865858456}},
    };
    for (auto& c : cases) {
        putils::initRandom(c.seed);
        for (double expected : c.first) EXPECT_DOUBLE_EQ(expected, putils::getRandom()) << "seed " << c.seed;
    }
}

TEST(putils, SameSeedSameDrawsAndDrawsStayInsideTheOpenInterval) {
    putils::initRandom(42);
    std::vector<double> a(20000);
    for (double& x : a) x = putils::getRandom();
    putils::initRandom(42);
    for (double x : a) ASSERT_EQ(x, putils::getRandom());
    // Draws taken in batches are the same sequence.
    putils::initRandom(42);
    std::vector<double> b(a.size());
    putils::getRandom(b.data(), 1);
    // A batch of length 0 must take no draw, or everything from index 1 on would shift. The
    // batches of 1, 0 and 999 fill the first 1000 places, and single draws continue from there.
    putils::getRandom(b.data() + 1, 0);
    putils::getRandom(b.data() + 1, 999);
    for (size_t k = 1000; k < b.size(); k++) b[k] = putils::getRandom();
    EXPECT_EQ(a, b);
    for (double x : a) {
        ASSERT_GE(x, 4.656612875245797e-10);
        ASSERT_LE(x, 0.99999988);
    }
    for (int i = 0; i < 1000; i++) {
        EXPECT_EQ(0, putils::getRandom(1));
        int k = putils::getRandom(7);
        ASSERT_TRUE(k >= 0 && k < 7);
    }
    // A bound of 0 leaves no valid value, yet the call returns 0 as it does for a bound of 1.
    EXPECT_EQ(0, putils::getRandom(0));
}

TEST(putils, DrawsFromManyThreadsAreEachTakenOnce) {
    // The shared generator hands out one sequence: the draws of all threads
    // together are exactly the draws of one thread from the same seed.
    putils::initRandom(7);
    // A multiset ignores the order, which depends on thread scheduling, but still counts repeats,
    // so a value handed out twice or lost shows up.
    std::multiset<double> serial;
    for (int i = 0; i < 8 * 2000; i++) serial.insert(putils::getRandom());
    putils::initRandom(7);
    std::vector<std::vector<double>> drawn(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&drawn, t] {
            // Each thread appends only to its own vector, and the outer one already has its 8
            // entries, so no lock is needed here.
            for (int i = 0; i < 2000; i++) drawn[t].push_back(putils::getRandom());
        });
    for (auto& t : threads) t.join();
    std::multiset<double> parallel;
    for (auto& d : drawn) parallel.insert(d.begin(), d.end());
    EXPECT_TRUE(serial == parallel);
}

TEST(putils, WeightedSampling) {
    putils::initRandom(3);
    std::vector<double> one = {2.0};
    // The second argument is the sum of the weights, supplied by the caller.
    EXPECT_EQ(0, putils::sample(one, 2.0));
    std::vector<double> last = {0, 0, 5};
    std::vector<double> zeros = {0, 0, 0, 0};
    for (int i = 0; i < 200; i++) {
        EXPECT_EQ(2, putils::sample(last, 5));
        // With no weight at all the last index is returned, not the first.
        EXPECT_EQ(3, putils::sample(zeros, 0));
    }
    // (1, 1) with total 2: index 0 exactly when the draw is below one half.
    std::vector<double> even = {1, 1};
    for (int i = 0; i < 200; i++) {
        putils::initRandom(100 + i);
        double u = putils::getRandom();
        // Seeding again makes sample use the very draw stored in u. A draw of 0.3 scales to 0.6
        // and gives index 0; 0.7 scales to 1.4 and gives index 1.
        putils::initRandom(100 + i);
        EXPECT_EQ(u * 2 < 1 ? 0 : 1, putils::sample(even, 2));
    }
}

TEST(putils, WeightedSamplingFollowsTheWeights) {
    // Uneven weights, one of them 0: each index is drawn in proportion to its
    // weight, within five standard deviations of the expected count.
    const std::vector<double> w = {0.5, 2.0, 0.0, 1.0, 0.25, 1.25};
    const double total = 5.0;
    const int draws = 50000;
    std::vector<int> count(w.size(), 0);
    putils::initRandom(77);
    std::vector<double> weights = w;
    for (int d = 0; d < draws; d++) count[putils::sample(weights, total)]++;
    for (size_t i = 0; i < w.size(); i++) {
        const double p = w[i] / total, expected = draws * p;
        // For weight 0.5, p is 0.1: 5000 draws are expected, give or take about 336. For weight 0
        // the tolerance is just 0.5, so a single draw of that index fails.
        EXPECT_NEAR(expected, count[i], 5 * std::sqrt(draws * p * (1 - p)) + 0.5) << "index " << i;
    }
}

TEST(putils, ProbabilityVectorHelpers) {
    std::vector<double> zeros = {0, 0};
    // A sum of 0 leaves the values as they are instead of dividing them into NaN.
    putils::normalise(zeros);
    EXPECT_EQ(0, zeros[0]);
    std::vector<double> v = {1, 3};
    putils::normalise(v);
    EXPECT_DOUBLE_EQ(0.25, v[0]);
    EXPECT_DOUBLE_EQ(0.75, v[1]);
    std::vector<double> nan = {1, NAN};
    putils::normalise(nan);
    // The NaN makes the sum NaN, and dividing by it spreads to the finite entry.
    EXPECT_TRUE(std::isnan(nan[0]));

    std::vector<double> half = {0.5, 0.5};
    // The sum of p log p is returned without a change of sign, so the result is negative.
    EXPECT_DOUBLE_EQ(-std::log(2.0), putils::entropy(half));
    std::vector<double> P = {0.5, 0.5, 0}, Q = {0.25, 0, 0.75};
    // Only the first entry counts, as 0.5 * log(0.5 / 0.25). Entries where either P or Q is 0 are
    // left out, which keeps the result finite.
    EXPECT_DOUBLE_EQ(0.5 * std::log(2.0), putils::KLdistance(P, Q));
}

TEST(putilsDeathTest, DivergenceOfVectorsOfDifferentLengthsEndsTheRun) {
    std::vector<double> P = {0.5, 0.5}, Q = {1.0};
    // The exit test matches its pattern against standard error, so the child first redirects
    // standard output there.
    EXPECT_EXIT((dup2(2, 1), putils::KLdistance(P, Q)), ::testing::ExitedWithCode(1),
                "P.size\\(\\) == Q.size\\(\\)");
}

TEST(putils, RandomIdentifiersAreVersion4AndLeaveTheGeneratorAlone) {
    putils::initRandom(1);
    std::string a = putils::getRandomID(), b = putils::getRandomID();
    EXPECT_NE(a, b);
    ASSERT_EQ(36u, a.size());
    for (int dash : {8, 13, 18, 23}) EXPECT_EQ('-', a[dash]);
    EXPECT_EQ('4', a[14]);
    EXPECT_NE(std::string::npos, std::string("89ab").find(a[19]));
    // This is the first draw of seed 1, so making two identifiers took nothing from the sequence.
    EXPECT_DOUBLE_EQ(0.41599935685098144, putils::getRandom());
}
