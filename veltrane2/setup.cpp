// The set-up sequence: turns the panels as read into a run the MCMC loop can
// start on. The first phases edit the site table as a whole (the only place
// after reading where sites are removed, split, re-coded or strand-flipped);
// from the update masks on, the set of sites and their types are fixed.
#include "setup_steps.h"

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

    // Still to come here, in this order: update flags and masks, initial
    // haplotype guesses, work storage, stored-iteration and self-check
    // schedules, intermediate-count positions, the per-site preparation and
    // the informed start.

    // 12. The model tables of the first iterations.
    set_theta_panel(false);
    set_mutation_matrix(false);
    set_switch_rates(false);
    if (params.fill_holes) set_switch_rates_for_hole_filling(false);
    // No kind the MCMC will sweep lacks copying states (reads the update
    // flags and masks, so it stays after them).
    check_swept_kinds();
}
