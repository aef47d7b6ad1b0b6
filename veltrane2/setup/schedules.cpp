// Stored-iteration and self-check schedules.
#include "setup/schedules.h"

#include <cmath>
#include <utility>

#include "data.h"

iteration_schedule make_schedule(int iter, int burnin, int thin, double selfcheck) {
    iteration_schedule s;
    int it = burnin;
    for (; it < iter - 1; ++it)
        if ((it - burnin) % thin == 0) s.stored.push_back(it);
    // The last iteration of the run is stored whatever the thinning.
    s.stored.push_back(it);

    if (selfcheck > 0.0) {
        // A tiny fraction gives a step beyond any run: no middle iteration.
        const double step = std::floor(1.0 / selfcheck + 0.5);
        const int k = step < 2e9 ? static_cast<int>(step) : -1;
        s.selfcheck.push_back(s.stored.front());
        int c = 0;
        for (std::size_t i = 1; i < s.stored.size(); ++i)
            if (++c == k) {
                s.selfcheck.push_back(s.stored[i]);
                c = 0;
            }
        if (s.selfcheck.back() != s.stored.back()) s.selfcheck.push_back(s.stored.back());
    }
    return s;
}

void set_schedules(data& run) {
    const parameters& p = run.params;
    // Option validation refuses a smaller step; a run object filled by hand
    // must not divide by zero either.
    if (p.thin < 1) run.fail("ERROR: The thinning interval (-thin=" + run.stringify(p.thin) + ") must be at least 1.");
    iteration_schedule s = make_schedule(p.iter, p.burnin, p.thin, p.selfcheck);
    run.stored_iterations = std::move(s.stored);
    run.selfcheck_iterations = std::move(s.selfcheck);
}
