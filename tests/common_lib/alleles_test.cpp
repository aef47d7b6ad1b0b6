// Allele labels: base letters read in upper case, and labels that differ
// only in case.
#include "alleles.hpp"

#include <gtest/gtest.h>

TEST(Alleles, BaseLettersAreReadInUpperCase) {
    const std::pair<std::string, std::string> cases[] = {
        {"a", "A"}, {"t", "T"}, {"acgtn", "ACGTN"}, {"aCgT", "ACGT"}, {"G", "G"},
        // Anything that is not a string of bases stays as written.
        {"<del>", "<del>"}, {"i", "i"}, {"rs1", "rs1"}, {"a*", "a*"}, {"", ""}};
    for (const auto& [in, out] : cases) {
        std::string label = in;
        upper_case_bases(label);
        EXPECT_EQ(out, label) << in;
    }
}

TEST(Alleles, LabelsThatDifferOnlyInCase) {
    EXPECT_TRUE(differ_only_in_case("a", "A"));
    EXPECT_TRUE(differ_only_in_case("ACg", "acG"));
    EXPECT_FALSE(differ_only_in_case("A", "A"));
    EXPECT_FALSE(differ_only_in_case("a", "a"));
    EXPECT_FALSE(differ_only_in_case("a", "G"));
    EXPECT_FALSE(differ_only_in_case("AC", "A"));
    EXPECT_FALSE(differ_only_in_case("i", "I"));  // not bases: kept as written, so distinct
}
