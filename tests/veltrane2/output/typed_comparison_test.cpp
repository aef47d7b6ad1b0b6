// The typed-genotype comparison: true genotype, best guess (earliest on
// ties), dosage and concordance per genotype, and the squared correlation
// over a list, against values worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "output/typed_comparison.h"

TEST(TypedComparison, OneGenotype) {
    struct row {
        const char* name;
        int g;
        double p1, p2;
        bool haploid;
        int truth, best;
        double largest, dosage;
    };
    const std::vector<row> rows{
        {"heterozygote called", 1, 0.7, 0.2, false, 1, 1, 0.7, 1.1},
        {"P1 = P2: the earlier wins", 2, 0.4, 0.4, false, 2, 1, 0.4, 1.2},
        {"P0 = P1: the earlier wins", 1, 0.375, 0.25, false, 1, 0, 0.375, 0.875},
        {"homozygote for allele 0", 0, 0.0, 0.0, false, 0, 0, 1.0, 0.0},
        {"haploid: P1 ignored, call 2 is allele 1", 2, 0.9, 0.6, true, 1, 1, 0.6, 0.6},
        {"haploid: call 1 is allele 0", 1, 0.0, 0.3, true, 0, 0, 0.7, 0.3},
        {"haploid: call 0 against P2 = 0.8", 0, 0.0, 0.8, true, 0, 1, 0.8, 0.8},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        const typed_call call = compare_typed(c.g, c.p1, c.p2, c.haploid);
        EXPECT_EQ(c.truth, call.truth);
        EXPECT_EQ(c.best, call.best);
        EXPECT_EQ(c.truth == c.best, call.concordant());
        EXPECT_NEAR(c.largest, call.largest, 1e-12);
        EXPECT_NEAR(c.dosage, call.dosage, 1e-12);
    }
}

TEST(TypedComparison, SquaredCorrelationAndConcordance) {
    using pairs = std::vector<std::pair<int, double>>;  // (call, dosage) of diploid genotypes
    struct row {
        const char* name;
        pairs list;
        double r2;
    };
    const std::vector<row> rows{
        {"empty", {}, -1.0},
        {"one pair", {{1, 1.0}}, -1.0},
        {"every call the same", {{1, 0.3}, {1, 0.8}, {1, 1.9}}, -1.0},
        {"dosages within 1e-10 of the first", {{0, 1.0}, {2, 1.0 + 5e-11}, {1, 1.0 - 9e-11}}, -1.0},
        {"dosages 2e-10 apart: two points lie on a line", {{0, 1.0}, {2, 1.0 + 2e-10}}, 1.0},
        // Means 1 and 1; deviations (-1, 0, 1) and (-0.9, -0.1, 1.0):
        // r2 = 1.9^2 / (2 x 1.82) = 3.61 / 3.64.
        {"three pairs", {{0, 0.1}, {1, 0.9}, {2, 2.0}}, 3.61 / 3.64},
        {"perfect negative correlation", {{0, 2.0}, {1, 1.0}, {2, 0.0}}, 1.0},
        // Means 2/3 and 2/3; co-deviation 2/3, deviations 24/9 and 6/9.
        {"calls 0, 0, 2 against dosages 0, 1, 1", {{0, 0.0}, {0, 1.0}, {2, 1.0}}, 0.25},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        typed_agreement a;
        a.add(compare_typed(2, 0.0, 1.0, false));  // cleared below: nothing of it may remain
        a.clear();
        for (const auto& [g, d] : c.list) {
            typed_call call;
            call.truth = g;
            call.dosage = d;
            call.best = d < 0.5 ? 0 : d < 1.5 ? 1 : 2;
            a.add(call);
        }
        EXPECT_EQ(c.list.size(), a.count());
        EXPECT_NEAR(c.r2, a.r2(), 1e-9);
    }

    // Concordance: 2 of 3 called right.
    typed_agreement a;
    a.add(compare_typed(0, 0.1, 0.0, false));
    a.add(compare_typed(1, 0.2, 0.7, false));
    a.add(compare_typed(2, 0.1, 0.8, false));
    EXPECT_EQ(2u, a.concordant());
    EXPECT_NEAR(2.0 / 3.0, a.concordance(), 1e-15);
}

TEST(TypedComparison, CorrelationStaysExactForDosagesFarFromZero) {
    // Dosages 1 + 1e-6 x (0, 1, 2) against calls (0, 1, 2): a perfect line,
    // which a sum-of-squares formula would lose to rounding.
    typed_agreement a;
    for (int g = 0; g < 3; ++g) {
        typed_call call;
        call.truth = g;
        call.dosage = 1.0 + 1e-6 * g;
        a.add(call);
    }
    EXPECT_NEAR(1.0, a.r2(), 1e-9);
}
