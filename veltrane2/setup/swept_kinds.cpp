// The update kinds a run will sweep, checked before the first sweep: a kind
// with fewer than two copying states has no theta and no emission table
// (its sweeps would divide by zero), and haploid Panel 1 individuals have no
// update kind at all.
#include <algorithm>

#include "data.h"

namespace {

// Whether entry i of an update mask is set; a mask not built marks everyone.
bool marked(const std::vector<bool>& mask, std::size_t i) {
    // Once a mask has entries, an index past its end counts as not marked.
    return mask.empty() || (i < mask.size() && mask[i]);
}

// The first index of sexes is 0 for Panel 1 and 1 for Panel 2, one less than the panel's number. A
// missing entry counts as not male, which makes the individual diploid in the checks below.
bool is_male(const std::vector<std::vector<int>>& sexes, std::size_t panel, std::size_t i) {
    return panel < sexes.size() && i < sexes[panel].size() && sexes[panel][i] == 1;
}

}  // namespace

void data::check_swept_kinds() {
    const parameters& p = params;
    if (p.iter <= 0) return;  // no iteration, no sweep

    // The indices are ploidy (0 haploid, 1 diploid), the panel being updated and the panel copied
    // from. A negative count is shown as 0 in the message, and "haplotype" stays singular only for
    // a count of 1.
    auto need_states = [&](int ploidy, int c, int d, const std::string& what) {
        const int n = n_states[ploidy][c][d];
        if (n >= 2) return;
        fail("ERROR: The " + what + " would copy from " + stringify(n < 0 ? 0 : n) +
             " conditioning haplotype" + (n == 1 ? "" : "s") +
             ", but the copying model needs at least 2. Please supply more haplotypes to copy "
             "from, or raise " + (ploidy == 1 ? "-k" : "the -k_hap values") + ".");
    };

    if (n_haps_panel0 > 0 && update_panel0) need_states(0, 0, 0, "updates of Panel 0 haplotypes");
    // The tests for negative panels also keep them from being used as indices into n_states.
    if (p.fill_holes && fill_target_panel >= 0 && fill_source_panel >= 0)
        need_states(0, fill_target_panel, fill_source_panel,
                    "hole filling of Panel " + stringify(fill_target_panel) + " from Panel " +
                        stringify(fill_source_panel));

    if (n_haps_panel1 > 0) {
        if (update_panel1) {
            // The loop only notes which ploidies occur among the marked individuals, so an
            // individual that is not updated demands no states.
            bool haploid = false, diploid = false;
            for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(n_inds_panel1, 0)); ++i) {
                if (!marked(to_update_panel1, i)) continue;
                (chrx_haploid_males && is_male(sex, 0, i) ? haploid : diploid) = true;
            }
            if (haploid)
                fail("ERROR: Panel 1 holds haploid individuals (males on chromosome X outside the "
                     "pseudo-autosomal region) that need updates, and the program cannot update "
                     "haploid individuals of Panel 1. Please supply their haplotypes complete, or "
                     "leave them out of the -g_ref panel.");
            if (diploid) need_states(1, 1, 1, "updates of Panel 1 individuals");
        }
        // Kept outside the update_panel1 test because this imputation needs its states even when
        // Panel 1 itself is not updated.
        if (p.use_panel1_for_type0_imputation)
            need_states(0, 1, 0, "imputation of Panel 1 haplotypes from Panel 0");
    }

    if (n_inds_panel2 > 0) {
        if (update_panel2) {
            bool haploid = false, diploid = false;
            for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(n_inds_panel2, 0)); ++i) {
                if (!marked(to_update_panel2, i)) continue;
                (p.haploid_g || (chrx_haploid_males && is_male(sex, 1, i)) ? haploid : diploid) = true;
            }
            // Unlike Panel 1, Panel 2 has a haploid kind, [0][2][2], so haploid individuals here
            // only need enough states. With haploid_g set, every marked individual falls under it.
            if (haploid) need_states(0, 2, 2, "updates of haploid Panel 2 individuals");
            if (diploid) need_states(1, 2, 2, "updates of Panel 2 individuals");
        }
        auto output = [&](std::size_t type) { return type < output_types.size() && output_types[type]; };
        if (n_haps_panel1 > 0 && output(1))
            need_states(0, 2, 1, "imputation of Panel 2 haplotypes from the reference panels");
        // Showing the reference copying probabilities needs this kind even when type 0 is not
        // written. Imputing type 0 through Panel 1 removes the need, except with the self-check or
        // in stage one; data::set_switch_rates tests the same exceptions before it fills this
        // kind's table.
        if (n_haps_panel0 > 0 && (output(0) || p.show_ref_copy_probs) &&
            (!p.use_panel1_for_type0_imputation || p.selfcheck > 0 || p.stage_one))
            need_states(0, 2, 0, "imputation of Panel 2 haplotypes from Panel 0");
    }
}
