// The allele-frequency estimate by EM: worked values, its one draw, and
// missing triples.
#include <gtest/gtest.h>

#include <cmath>

#include "data.h"

namespace {

// A generator whose every draw is one fixed value, installed for one test.
class fixed_draws : public Random {
public:
    explicit fixed_draws(double value) : value_(value) { Random::Set(*this); }
    ~fixed_draws() override { Random::RNG = nullptr; }
    double Next() override {
        ++count;
        return value_;
    }
    int count = 0;

private:
    double value_;
};

std::vector<float> repeated(int n, float p0, float p1, float p2) {
    std::vector<float> triples;
    for (int i = 0; i < n; ++i) triples.insert(triples.end(), {p0, p1, p2});
    return triples;
}

}  // namespace

TEST(AlleleFrequencyEm, WorkedValues) {
    data run;
    fixed_draws draws(0.1);
    EXPECT_EQ(0.5, run.calculate_allele_freq_via_em({}));
    EXPECT_EQ(1, draws.count);  // one draw per estimate, even without individuals

    EXPECT_NEAR(0.9, run.calculate_allele_freq_via_em(repeated(4, 0, 0, 1)), 1e-12);
    EXPECT_EQ(2, draws.count);

    // Uninformative triples pull the estimate toward 0.5 by n / (n + 1) per
    // pass: 0.5 - 0.4 * (10/11)^25.
    const float third = static_cast<float>(1.0 / 3.0);
    const double expected = 0.5 - 0.4 * std::pow(10.0 / 11.0, 25);
    const double estimate = run.calculate_allele_freq_via_em(repeated(10, third, third, third));
    EXPECT_NEAR(expected, estimate, 1e-7);
    EXPECT_NEAR(0.46308, estimate, 1e-5);
}

TEST(AlleleFrequencyEm, TriplesSummingToZeroAreMissingDataNotNaN) {
    data run;
    fixed_draws draws(0.3);
    std::vector<float> triples = repeated(4, 0, 0, 1);
    triples.insert(triples.end(), {0, 0, 0});
    testing::internal::CaptureStderr();
    const double p = run.calculate_allele_freq_via_em(triples);
    EXPECT_EQ("LIKE (4): |0,0,0|\n", testing::internal::GetCapturedStderr());
    ASSERT_TRUE(std::isfinite(p));
    // The missing individual adds its expected count 2p, so the estimate
    // solves p = (1 + 8 + 2p) / 12, i.e. p = 0.9.
    EXPECT_NEAR(0.9, p, 1e-9);

    testing::internal::CaptureStderr();
    const double none = run.calculate_allele_freq_via_em(repeated(3, 0, 0, 0));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(std::isfinite(none));
    EXPECT_GT(none, 0.0);
    EXPECT_LT(none, 1.0);
}

TEST(AlleleFrequencyEm, DifferentStartsAgreeOnInformativeData) {
    data run;
    std::vector<float> triples = repeated(30, 0.8f, 0.2f, 0);
    const std::vector<float> more = repeated(10, 0.1f, 0.8f, 0.1f);
    triples.insert(triples.end(), more.begin(), more.end());
    double low = 0, high = 0;
    {
        fixed_draws draws(0.05);
        low = run.calculate_allele_freq_via_em(triples);
    }
    {
        fixed_draws draws(0.95);
        high = run.calculate_allele_freq_via_em(triples);
    }
    EXPECT_NEAR(low, high, 1e-6);
    EXPECT_GT(low, 0.0);
    EXPECT_LT(low, 0.5);
}
