// The informed-start iteration and the model tables set up before it.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "model_run.hpp"
#include "setup/informed_start.h"

// The expected start is the burn-in less the number of informed burn-in iterations, held between 0
// and INT_MAX; -1 stands for a run that is never informed.
TEST(InformedStart, IterationFromBurnInAndInformedBurnIn) {
    struct row {
        const char* name;
        int burnin, informed_burnin;
        bool random_cond;
        int start;
    };
    // Worked rows: 10 less the default 7 gives 3, 6 less 0 gives 6, and 4 less -3 gives 7, which
    // lies past the burn-in. 5 less 9 would be -4 and becomes 0. INT_MAX less -5 does not fit an
    // int, so that row needs the limit at the top.
    const std::vector<row> rows{
        {"default burn-in 10: seven informed iterations", 10, -1, false, 3},
        {"burn-in 3: two informed", 3, -1, false, 1},
        {"burn-in 1: all informed", 1, -1, false, 0},
        {"burn-in 0", 0, -1, false, 0},
        {"informed burn-in above the burn-in is capped", 5, 9, false, 0},
        {"informed burn-in 0: informed after the burn-in", 6, 0, false, 6},
        {"a negative value other than -1 is kept", 4, -3, false, 7},
        {"-random_cond: never informed", 10, -1, true, -1},
        {"an iteration beyond every int stays the largest int", INT_MAX, -5, false, INT_MAX},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.start, informed_start_iteration(c.burnin, c.informed_burnin, c.random_cond));
    }
}

TEST(InformedStart, ModelTablesComputedUnlessTheFirstIterationResetsThem) {
    struct row {
        const char* name;
        int burnin, informed_burnin;
        bool random_cond, fill_holes;
        bool tables;
    };
    const std::vector<row> rows{
        {"informed start 3: tables now", 10, -1, false, false, true},
        {"informed start 0: the reset at iteration 0 computes them", 1, -1, false, false, false},
        {"-random_cond: tables now, never reset", 1, -1, true, false, true},
        {"with hole filling", 10, -1, false, true, true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        model_run m;
        m.set_counts(10);
        m.set_counts(10, true);
        m.run.params.h = {"r.hap"};
        m.run.n_haps_panel0 = 10;
        m.run.n_haps_panel2 = 4;
        m.run.params.burnin = c.burnin;
        m.run.params.informed_burnin = c.informed_burnin;
        m.run.params.random_cond = c.random_cond;
        m.run.params.fill_holes = c.fill_holes;
        m.run.fill_target_panel = c.fill_holes ? 0 : -1;
        m.run.fill_source_panel = c.fill_holes ? 2 : -1;
        m.add(100, 0.0, 2).p0_a0 = "A";
        m.add(200, 0.5, 0).p0_a0 = "A";
        // This kind gets no update, and it must read 0 afterwards in every row, so the clearing
        // may not depend on whether the tables are computed now.
        m.run.theta[0][1][1] = 99.0;  // left from before: cleared
        ASSERT_EQ(-1, m.call(set_informed_start));
        // Ten copying states: theta = 1 / (1 + 1/2 + ... + 1/9).
        double harmonic = 0;
        // The sum stops at K - 1 = 9 and is about 2.829, which makes theta about 0.3535.
        for (int i = 1; i <= 9; ++i) harmonic += 1.0 / i;
        EXPECT_DOUBLE_EQ(c.tables ? 1.0 / harmonic : 0.0, m.run.theta[1][2][2]);
        EXPECT_EQ(0.0, m.run.theta[0][1][1]);
        EXPECT_EQ(c.tables, m.run.mutation_matrix[1][2][2][0][0] != 0.0);
        // Switch rates belong to the step from the site before, so the second site is the first
        // one that can show them.
        const snp& second = m.site(1);
        EXPECT_EQ(c.tables, second.trans_haploid[2][0][0] != 0.0);
    }
}
