// The set-up sequence: turns the panels as read into a run the MCMC loop can
// start on. The first phases edit the site table as a whole (the only place
// after reading where sites are removed, split, re-coded or strand-flipped);
// from the update masks on, the set of sites and their types are fixed.
#include "haplotype_guesses.h"
#include "schedules.h"
#include "setup_steps.h"
#include "update_masks.h"
#include "work_storage.h"

void data::setup() {
    // 1-2. Buffer clean-up; study sites matching several reference sites.
    remove_buffer_snps(*this);
    convert_multi_match_snps(*this);
    // 3. Strands: Panel 1 onto Panel 0, then the study panel onto the reference.
    align_strands(*this);
    // 4. Allele codings, and removal of typed sites that stay unaligned.
    align_allele_labels(*this);
    // 5. Data summary and site checks (may end the run); hole-filling panels.
    summarise_data(*this);
    // 6. Who is updated and who is phase-known; hole filling kept or dropped.
    set_update_masks(*this);
    // 7. A starting allele in every working haplotype.
    make_initial_haplotype_guesses(*this);
    // 8. Work arrays in their final shapes; the -mem_save_1 checkpoint plan.
    checkpoint_plan checkpoints = set_storage_space(*this);
    // 9. Stored and self-check iterations.
    set_schedules(*this);
    // 11. The per-site pass: checkpoint sites marked forward, then the last
    // site of every kind.
    if (params.mem_save_1) {
        mark_checkpoints(*this, checkpoints);
        complete_checkpoints(*this, checkpoints);
    }

    // Still to come: intermediate-count positions (before the per-site
    // pass), the per-site result storage (in that pass) and the informed
    // start.

    // 12. The model tables of the first iterations.
    set_theta_panel(false);
    set_mutation_matrix(false);
    set_switch_rates(false);
    if (params.fill_holes) set_switch_rates_for_hole_filling(false);
    // No kind the MCMC will sweep lacks copying states (reads the update
    // flags and masks, so it stays after them).
    check_swept_kinds();
}
