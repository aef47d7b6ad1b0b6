/*
 * Checks the MT stream by itself, then the shared pointer Random::RNG through which the other draw
 * objects reach it. Streams are compared by exact equality, so one extra or missing draw shows.
 * Whatever a test installs must be removed again, since the last test starts by requiring a null
 * pointer.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "random.h"

namespace {

std::vector<double> draws(double seed, int n) {
    MT generator(seed);
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(generator.Next());
    return out;
}

// Installs a generator for one test and removes it afterwards.
struct installed {
    explicit installed(double seed) : generator(seed) { Random::Set(generator); }
    // Runs before the generator member is destroyed, so RNG never points at a dead object.
    ~installed() { Random::RNG = nullptr; }
    MT generator;
};

}  // namespace

TEST(RandomLayer, SameSeedGivesSameStreamAndOtherSeedsDiffer) {
    const double seven = 7 * 4.656612875245797e-10;
    EXPECT_EQ(draws(seven, 1000), draws(seven, 1000));
    EXPECT_NE(draws(seven, 10), draws(8 * 4.656612875245797e-10, 10));
    EXPECT_NE(draws(0.0, 10), draws(seven, 10));
}

TEST(RandomLayer, DrawsLieStrictlyInsideTheUnitInterval) {
    MT generator(0.5);
    double low = 1, high = 0, sum = 0;
    std::set<double> distinct;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double v = generator.Next();
        ASSERT_GT(v, 0.0);
        ASSERT_LT(v, 1.0);
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
        distinct.insert(v);
    }
    EXPECT_NEAR(0.5, sum / n, 0.005);
    // About 20 of the 200000 draws should fall below 1e-4, so a miss by chance is negligible.
    EXPECT_LT(low, 1e-4);
    EXPECT_GT(high, 1 - 1e-4);
    // Up to nine repeated values pass.
    EXPECT_GT(distinct.size(), static_cast<std::size_t>(n - 10));
}

TEST(RandomLayer, UniformAndPlainObjectsDrawFromTheInstalledGenerator) {
    const std::vector<double> expected = draws(0.25, 4);
    installed process(0.25);
    Uniform uniform;
    Random plain;
    // Each call takes the next value of one stream, so the order of these lines matters.
    EXPECT_EQ(expected[0], uniform.Next());
    EXPECT_EQ(expected[1], Random::Raw());
    EXPECT_EQ(expected[2], plain.Next());
    EXPECT_EQ(expected[3], Random::RNG->Next());
}

TEST(RandomLayer, DrawingWithoutAGeneratorIsALogicError) {
    ASSERT_EQ(nullptr, Random::RNG);
    Uniform uniform;
    EXPECT_THROW(uniform.Next(), Logic_error);
    Random plain;
    Random::Set(plain);
    EXPECT_THROW(plain.Next(), Logic_error);  // no stream of its own
    Random::RNG = nullptr;
}
