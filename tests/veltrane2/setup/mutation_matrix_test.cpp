// Emission tables: the mutation probability of the worked state counts, the
// haploid and diploid tables, the ordered-pair tables against the product of
// two haplotype emissions, kinds without a rate, and the emission weights of
// input genotype probabilities.
#include <gtest/gtest.h>

#include "model_run.hpp"
#include "setup/model_tables.h"

namespace {

const double sixth = 1.0 / 6.0;  // lambda of K = 2 with theta 1

// A run whose every kind has K states and the given theta.
struct kinds_with : model_run {
    kinds_with(int k, double theta) {
        set_counts(k);
        for (auto& ploidy : run.theta)
            for (auto& updated : ploidy) updated.fill(theta);
    }
};

}  // namespace

TEST(MutationMatrix, WorkedRates) {
    EXPECT_NEAR(0.0012586901785, mutation_rate(80, 0.2018986843435571), 1e-13);
    EXPECT_NEAR(sixth, mutation_rate(2, 1.0), 1e-16);
    EXPECT_EQ(0.0, mutation_rate(5, 0.0));  // a kind whose theta was never filled
    EXPECT_EQ(-1.0, mutation_rate(0, 1.0));
    EXPECT_FALSE(usable_mutation_rate(mutation_rate(1, -1.0)));  // one state, no theta
    EXPECT_FALSE(usable_mutation_rate(mutation_rate(-1, 0.0)));
}

TEST(MutationMatrix, TablesForTwoStates) {
    kinds_with m(2, 1.0);
    ASSERT_EQ(-1, m.call([](data& r) { r.set_mutation_matrix(false); }));
    EXPECT_EQ("\n-setting mutation matrices\n", m.out);
    const double q = 5.0 / 6.0;
    for (int c = 0; c < 3; ++c)
        for (int d = 0; d < 3; ++d) {
            const auto& t = m.run.mutation_matrix[0][c][d];
            if (c == 1 && d == 1) {  // no such update: never written
                EXPECT_EQ(0.0, t[0][0]);
                continue;
            }
            EXPECT_NEAR(q, t[0][0], 1e-15);
            EXPECT_NEAR(sixth, t[0][1], 1e-15);
            EXPECT_EQ(1.0, t[0][2]);
            EXPECT_NEAR(sixth, t[1][0], 1e-15);
            EXPECT_NEAR(q, t[1][1], 1e-15);
            EXPECT_EQ(1.0, t[1][2]);
        }
    // Genotype given the copies of allele 1 in the two states, in 36ths.
    const double expected[3][3] = {{25, 10, 1}, {5, 26, 5}, {1, 10, 25}};
    for (int c = 1; c <= 2; ++c)
        for (int r = 0; r < 3; ++r) {
            for (int g = 0; g < 3; ++g) EXPECT_NEAR(expected[r][g] / 36, m.run.mutation_matrix[1][c][c][r][g], 1e-15);
            EXPECT_EQ(1.0, m.run.mutation_matrix[1][c][c][r][3]);
        }
}

TEST(MutationMatrix, WorkedRateOfEightyStates) {
    kinds_with m(80, 0.2018986843435571);
    m.call([](data& r) { r.set_mutation_matrix(false); });
    const double lambda = 0.0012586901785;
    EXPECT_NEAR(1 - lambda, m.run.mutation_matrix[0][2][1][0][0], 1e-13);
    EXPECT_NEAR(lambda, m.run.mutation_matrix[0][2][1][1][0], 1e-13);
    EXPECT_NEAR(lambda * lambda, m.run.mutation_matrix[1][2][2][0][2], 1e-15);
    EXPECT_NEAR(2 * lambda * (1 - lambda), m.run.mutation_matrix[1][2][2][2][1], 1e-13);
}

TEST(MutationMatrix, OrderedPairsAreProductsOfTwoHaplotypeEmissions) {
    kinds_with m(2, 1.0);
    m.call([](data& r) { r.set_mutation_matrix(false); });
    auto e = [](int state, int observed) { return state == observed ? 1 - sixth : sixth; };
    const data::ordered_emission_table* tables[2][2] = {
        {&m.run.ordered_emission_00, &m.run.ordered_emission_01},
        {&m.run.ordered_emission_10, &m.run.ordered_emission_11}};
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z)
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b)
                        EXPECT_NEAR(e(a, y) * e(b, z), (*tables[y][z])[x][a][b], 1e-15)
                            << x << " observed " << y << z << " states " << a << b;
}

TEST(MutationMatrix, KindsWithoutRateKeepTheirTables) {
    kinds_with m(2, 1.0);
    m.run.n_states[0][2][0] = 0;
    m.run.n_states[1][1][1] = 1;
    m.run.theta[1][1][1] = -1.0;
    m.run.theta[0][2][1] = 0.0;  // never filled: exact copying
    for (auto& row : m.run.mutation_matrix[0][2][0]) row.fill(9.0);
    m.call([](data& r) { r.set_mutation_matrix(false); });
    EXPECT_EQ(9.0, m.run.mutation_matrix[0][2][0][1][1]);
    EXPECT_EQ(0.0, m.run.mutation_matrix[1][1][1][0][0]);  // zeros from construction
    EXPECT_EQ(0.0, m.run.ordered_emission_00[0][0][0]);    // built from those zeros
    const std::array<double, 4> copy0{1, 0, 1, 0}, copy1{0, 1, 1, 0};
    EXPECT_EQ(copy0, m.run.mutation_matrix[0][2][1][0]);
    EXPECT_EQ(copy1, m.run.mutation_matrix[0][2][1][1]);
}

TEST(MutationMatrix, InputGenotypeProbabilityWeights) {
    kinds_with m(2, 1.0);
    m.run.theta[1][1][1] = 0.0;  // Panel 1: exact copying
    m.run.params.prob_g = m.run.params.prob_g_ref = true;
    m.run.n_inds_panel1 = 2;
    m.run.n_inds_panel2 = 2;
    const std::vector<float> triples{0.2f, 0.5f, 0.3f, 0, 0, 0};
    for (int type : {0, 1, 2, 3}) {
        snp& s = m.add(100 * (type + 1), 0, type);
        s.gen_probs = {triples, triples};
    }
    snp& donut = m.add(500, 0, 2);
    donut.p1_masked = true;
    donut.gen_probs = {triples, triples};
    m.call([](data& r) { r.set_mutation_matrix(false); });

    auto near = [](const std::vector<double>& expected, const std::vector<double>& got) {
        ASSERT_EQ(expected.size(), got.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(expected[i], got[i], 1e-7) << i;
    };
    // Panel 1 at sites of type 1 and 2 (not the donut site); Panel 2 at type 2.
    for (int k : {1, 2}) near({0.2, 0.5, 0.3, 1, 1, 1}, m.site(static_cast<std::size_t>(k)).geno_probs[0]);
    // Panel 2 with lambda 1/6: 36ths of 25 x 0.2 + 10 x 0.5 + 0.3 and so on.
    near({10.3 / 36, (1 + 13 + 1.5) / 36, (0.2 + 5 + 7.5) / 36, 1, 1, 1}, m.site(2).geno_probs[1]);
    EXPECT_TRUE(m.site(1).geno_probs.size() < 2 || m.site(1).geno_probs[1].empty());
    for (std::size_t k : {0u, 3u, 4u})
        EXPECT_TRUE(m.site(k).geno_probs.empty() || m.site(k).geno_probs[0].empty()) << k;
}
