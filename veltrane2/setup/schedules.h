// Which MCMC iterations are stored (after the burn-in, thinned; the last one
// always) and which of those are self-check iterations.
#pragma once

#include <vector>

class data;

struct iteration_schedule {
    std::vector<int> stored;
    std::vector<int> selfcheck;  // empty unless selfcheck > 0
};

// The lists for "-iter", "-burnin", "-thin" (at least 1) and "-selfcheck".
iteration_schedule make_schedule(int iter, int burnin, int thin, double selfcheck);
// Fills the run's stored_iterations and selfcheck_iterations.
void set_schedules(data& run);
