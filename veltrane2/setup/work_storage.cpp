// "-setting storage space": every HMM work array gets its final shape.
#include "setup/work_storage.h"

#include <algorithm>

#include "data.h"

namespace {

// One individual that is both updated and phase-known is enough. Positions beyond the shorter mask
// are ignored, and empty masks give false.
bool updates_phase_known(const std::vector<bool>& to_update, const std::vector<bool>& phase_known) {
    const std::size_t n = std::min(to_update.size(), phase_known.size());
    for (std::size_t i = 0; i < n; ++i)
        if (to_update[i] && phase_known[i]) return true;
    return false;
}

// A negative count becomes 0; cast directly, it would wrap to a huge array size.
std::size_t count(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

}  // namespace

// Reads the update masks, panel counts and state maxima, so these must be final before the call.
checkpoint_plan set_storage_space(data& run) {
    parameters& p = run.params;
    run.say("\n-setting storage space\n");
    // Must come before the count below is taken, or the per-individual weighting arrays would get
    // no entries.
    if (p.nind == 0) p.nind = run.n_inds_panel2;

    const std::size_t nind = count(p.nind);
    if (p.weight_vazurid_gt != -1) {
        run.terminal_fwd_current.assign(2, std::vector<double>(2, 0.0));
        run.terminal_fwd_diploid.assign(nind, 0.0);
        run.terminal_fwd_sums.assign(2, std::vector<double>(nind, 0.0));
        run.terminal_fwd_baseline.assign(2, std::vector<double>(nind, 0.0));
    }

    // Phase-known sweeps fill K rows of K ordered pairs; the unordered sweeps
    // use the first K(K+1)/2 values (the lower triangle) in either form.
    const std::size_t k = count(run.max_dip_states);
    // Both panels are checked because their sweeps share one pair array, so a single match in
    // either makes it square.
    const bool square = updates_phase_known(run.to_update_panel2, run.phase_known_panel2) ||
                        updates_phase_known(run.to_update_panel1, run.phase_known_panel1);
    // With k = 4 the square form takes 16 values and the triangle 4 * 5 / 2 = 10.
    run.pair_forward.assign(square ? k * k : k * (k + 1) / 2, 0.0);
    run.pair_state_sums.assign(k, 0.0);
    run.pair_state_sums_next.assign(k, 0.0);
    run.pair_diagonal.assign(k, 0.0);
    run.pair_diagonal_next.assign(k, 0.0);
    run.hap_forward.assign(count(run.max_hap_states), 0.0);

    checkpoint_plan plan;
    if (p.mem_save_1) plan = plan_checkpoints(run);

    if (!p.random_cond) {
        // When both distance files are given, the one by individual wins.
        const bool by_individual = p.distances != "NULL";
        if (by_individual || p.distances_by_hap != "NULL") {
            // With 100 Panel 0 haplotypes and 10 and 20 diploid individuals, n is 130 by
            // individual and 100 + 20 + 40 = 160 by haplotype.
            const std::size_t n =
                count(run.n_haps_panel0) + (by_individual ? count(run.n_inds_panel1) + count(run.n_inds_panel2)
                                                          : count(run.n_haps_panel1) + count(run.n_haps_panel2));
            run.distance_matrix.assign(n, std::vector<double>(n, 0.0));
        } else {
            // Without a distance file, one counter per haplotype replaces the n by n matrix.
            run.mismatches_first = {std::vector<unsigned int>(count(run.n_haps_panel0), 0),
                                    std::vector<unsigned int>(count(run.n_haps_panel1), 0),
                                    std::vector<unsigned int>(count(run.n_haps_panel2), 0)};
            run.mismatches_second = run.mismatches_first;
            run.mismatches_best = run.mismatches_first;
        }
    }
    return plan;
}
