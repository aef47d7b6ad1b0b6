// The informed start and the model tables of the first iterations.
#include "setup/informed_start.h"

#include <cmath>
#include <limits>

#include "data.h"

int informed_start_iteration(int burnin, int informed_burnin, bool random_cond) {
    if (random_cond) return -1;
    int informed = informed_burnin;
    if (informed > burnin) informed = burnin;
    // A negative value other than -1 stays as given: the start then falls
    // after the burn-in.
    if (informed == -1) informed = static_cast<int>(std::floor(burnin * 0.6666666666666666 + 0.5));
    // Past the largest iteration number the start is never reached (and the
    // subtraction cannot overflow).
    const long long start = static_cast<long long>(burnin) - informed;
    return start > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(start);
}

void set_informed_start(data& run) {
    const parameters& p = run.params;
    run.theta = {};
    run.informed_start = informed_start_iteration(p.burnin, p.informed_burnin, p.random_cond);
    if (run.informed_start == 0) return;  // the reset at iteration 0 computes the tables
    run.set_theta_panel(false);
    run.set_mutation_matrix(false);
    run.set_switch_rates(false);
    if (p.fill_holes) run.set_switch_rates_for_hole_filling(false);
}
