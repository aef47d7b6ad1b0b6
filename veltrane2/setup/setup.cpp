// The set-up sequence: turns the panels as read into a run the MCMC loop can
// start on. The first phases edit the site table as a whole (the only place
// after reading where sites are removed, split, re-coded or strand-flipped);
// from the update masks on, the set of sites and their types are fixed.
#include "input/intermediate_positions.h"
#include "setup/haplotype_guesses.h"
#include "setup/informed_start.h"
#include "setup/schedules.h"
#include "setup/setup_steps.h"
#include "setup/site_storage.h"
#include "setup/update_masks.h"
#include "setup/work_storage.h"

void data::setup() {
    // "-nind" bounds every loop over the study individuals; a value above
    // their number (known once the panels are read) would address
    // individuals that do not exist.
    if (params.nind > n_inds_panel2)
        fail("ERROR: The -nind value (" + stringify(params.nind) + ") is larger than the number of study individuals (" +
             stringify(n_inds_panel2) + ").");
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
    // 10. The positions listed for the per-iteration count files.
    read_intermediate_positions(*this);
    // 11. The per-site pass: checkpoint marks, result arrays and count-file
    // flags site by site, then the backward checkpoint completion.
    set_site_storage(*this, checkpoints);
    // 12. The informed start and the model tables of the first iterations.
    set_informed_start(*this);
    // No kind the MCMC will sweep lacks copying states (reads the update
    // flags and masks, so it stays after them).
    check_swept_kinds();
    // A run without iterations writes its initial guesses as the hap-sample
    // files numbered 0 (once every set-up check has passed).
    if (params.iter == 0 && params.burnin == 0 && write_hap_samples) output_current_haps(-1);
}
