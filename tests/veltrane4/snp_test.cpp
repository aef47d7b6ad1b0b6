/*
 * Checks the allele label helpers and the site table against hand-written answers: flip and
 * ambiguous on upper-case single bases and on labels that they must leave unchanged or reject, and
 * the table on two sites that share one position.
 */
#include "snp.hpp"

#include <gtest/gtest.h>

TEST(AlleleLabels, FlipComplementsSingleBasesOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"A", "T"}, {"T", "A"}, {"C", "G"}, {"G", "C"}, {"a", "a"}, {"AT", "AT"}, {"-", "-"}, {"", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(out, flip(in)) << in;
}

TEST(AlleleLabels, AmbiguousOnlyForComplementaryPairs) {
    EXPECT_TRUE(ambiguous("A", "T"));
    EXPECT_TRUE(ambiguous("T", "A"));
    EXPECT_TRUE(ambiguous("G", "C"));
    EXPECT_TRUE(ambiguous("C", "G"));
    EXPECT_FALSE(ambiguous("A", "A"));
    EXPECT_FALSE(ambiguous("A", "G"));
    EXPECT_FALSE(ambiguous("a", "t"));
}

TEST(SiteTable, EqualPositionsKeepInsertionOrder) {
    site_table t;
    snp a, b;
    a.id = "first";
    b.id = "second";
    t.emplace(100, a);
    // The entry at 50 goes in between the two at 100, so their order must survive an unrelated
    // insertion.
    t.emplace(50, snp());
    t.emplace(100, b);
    auto r = t.equal_range(100);
    ASSERT_EQ(2, std::distance(r.first, r.second));
    EXPECT_EQ("first", r.first->second.id);
    EXPECT_EQ("second", std::next(r.first)->second.id);
}
