// The iteration from which the MCMC chooses its copying states informed by
// the current haplotypes, and the model tables of the iterations before it.
#pragma once

class data;

// The 0-based informed-start iteration: -1 with "-random_cond"; otherwise
// "-burnin" minus the informed burn-in ("-informed_burnin", capped at the
// burn-in; -1 asks for two thirds of the burn-in, rounded).
int informed_start_iteration(int burnin, int informed_burnin, bool random_cond);

// Sets informed_start; unless that is iteration 0 (whose reset computes
// them), computes theta, the emission tables and the switch rates of the
// uninformed model (and the hole-filling rates while hole filling is in force).
void set_informed_start(data& run);
