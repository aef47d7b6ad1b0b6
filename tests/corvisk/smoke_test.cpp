/*
 * Runs the program with no arguments, which must end with status 1 and print its name.
 */
#include "e2e.hpp"

TEST(corviskSmoke, StartsAndNamesItself) {
    e2e::Result r = e2e::run({PROGRAM_PATH});
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(e2e::contains(r.out, "corvisk"));
}
