// Allele labels: read in upper case, and labels that differ only in case.
#include "alleles.hpp"

#include <gtest/gtest.h>

TEST(Alleles, LabelsThatDifferOnlyInCase) {
    EXPECT_TRUE(differ_only_in_case("a", "A"));
    EXPECT_TRUE(differ_only_in_case("ACg", "acG"));
    EXPECT_TRUE(differ_only_in_case("<del>", "<DEL>"));
    EXPECT_FALSE(differ_only_in_case("A", "A"));
    EXPECT_FALSE(differ_only_in_case("a", "a"));
    EXPECT_FALSE(differ_only_in_case("a", "G"));
    EXPECT_FALSE(differ_only_in_case("AC", "A"));
}
