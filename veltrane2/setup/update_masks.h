// Who the MCMC updates: per panel the individuals (or haplotypes) with
// something to sample, the phase-known individuals, whether each panel needs
// updates at all, and whether hole filling stays in force.
#pragma once

class data;

// Sets to_update_panel0/1/2, phase_known_panel1/2, update_panel0/1/2 and
// the hole-filling panels; with nothing to update, one iteration without
// burn-in. Ends the run when "-use_prephased_g" meets study genotypes that
// are not completely phased. Without hole filling in force, hole sites
// become study-only sites.
void set_update_masks(data& run);
