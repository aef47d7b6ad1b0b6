// Stored-iteration and self-check schedules.
#include <gtest/gtest.h>

#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "setup/schedules.h"
#include "setup_fixture.hpp"

using ints = std::vector<int>;

// Storing starts at the burn-in and steps by the thinning interval, and the last iteration, iter -
// 1, is added when the steps miss it: from 10 by 3 they reach 28, then 29 follows. A self-check
// fraction of 0.2 gives steps of 5, again closed by 29, and a fraction of 0 gives an empty list.
TEST(Schedules, BurnInThinningAndSelfCheckLists) {
    struct row {
        const char* name;
        int iter, burnin, thin;
        double selfcheck;
        ints stored, selfcheck_list;
    };
    // Iterations count from 0, so a run of 30 with a burn-in of 10 stores the twenty iterations 10
    // to 29.
    ints defaults;
    for (int i = 10; i < 30; ++i) defaults.push_back(i);
    const std::vector<row> rows{
        {"defaults with -selfcheck 0.2", 30, 10, 1, 0.2, defaults, {10, 15, 20, 25, 29}},
        {"thinning keeps the last iteration", 30, 10, 3, 0.0, {10, 13, 16, 19, 22, 25, 28, 29}, {}},
        {"thinning landing on the last iteration lists it once", 31, 10, 4, 0.0,
         {10, 14, 18, 22, 26, 30}, {}},
        {"-selfcheck above 2: only the ends", 30, 10, 3, 2.5, {10, 13, 16, 19, 22, 25, 28, 29}, {10, 29}},
        {"a single stored iteration", 30, 29, 1, 0.2, {29}, {29}},
        {"a tiny fraction: only the ends", 30, 10, 1, 1e-12, defaults, {10, 29}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const iteration_schedule s = make_schedule(r.iter, r.burnin, r.thin, r.selfcheck);
        EXPECT_EQ(r.stored, s.stored);
        EXPECT_EQ(r.selfcheck_list, s.selfcheck);
    }
}

// A step of 0 would never get from 10 to 29, so the interval is refused before any iteration is
// listed.
TEST(Schedules, ThinningBelowOneEndsTheRun) {
    e2e::TempDir dir;
    data run;
    run.summary_log.open(dir.file("log"));
    run.params.iter = 30;
    run.params.burnin = 10;
    run.params.thin = 0;
    int status = 0;
    const std::string out = setup_fixture::printed([&] { set_schedules(run); }, status);
    EXPECT_EQ(1, status);
    EXPECT_EQ("\nERROR: The thinning interval (-thin=0) must be at least 1.\n\n", out);
    EXPECT_TRUE(run.stored_iterations.empty());
}
