// theta per update kind: 1 / (1 + 1/2 + ... + 1/(n - 1)) over the n copying
// states of the kind, for the kinds this run can update.
#include "data.h"
#include "setup/model_tables.h"

double theta_for_states(int n) {
    if (n < 2) return -1.0;
    double sum = 0.0;
    for (int i = 1; i < n; ++i) sum += 1.0 / i;
    return sum > 0.0 ? 1.0 / sum : -1.0;
}

bool data::has_panel0() const { return !params.h.empty(); }

bool data::has_panel1() const { return params.g_ref != "NULL" || params.h.size() >= 2; }

bool data::panel2_has_haploids() const {
    return params.haploid_g || (chrx_haploid_males && n_haploid_inds.size() > 1 && n_haploid_inds[1] > 0);
}

void data::set_theta_panel(bool family) {
    const auto& counts = family ? n_states_family : n_states;
    const parameters& p = params;
    auto fill = [&](int ploidy, int c, int d) {
        theta[ploidy][c][d] = theta_for_states(counts[ploidy][c][d]);
    };
    fill(0, 0, 0);
    // The type-0 pass of Panel 1 sweeps this kind in the first stage too.
    if (p.use_panel1_for_type0_imputation) fill(0, 1, 0);
    if (p.fill_holes) {
        fill(0, 0, 1);
        fill(0, 0, 2);
        fill(0, 1, 2);
    }
    // Haploid study individuals are swept with this kind whether or not
    // known haplotypes were given.
    if (p.known_haps_g != "NULL" || panel2_has_haploids()) fill(0, 2, 2);
    fill(0, 2, 0);
    fill(0, 2, 1);
    fill(1, 1, 1);
    fill(1, 2, 2);
}
