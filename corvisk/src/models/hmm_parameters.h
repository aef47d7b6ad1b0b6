// Switch and emission constants of the copying model.
//
// STUB: the parameters are not computed yet.
#pragma once

#include "containers/snp_set.h"

class hmm_parameters {
public:
    // Per-interval recombination from the genetic positions and the effective size.
    void initialise(snp_set& /*set*/, int /*Ne*/) {}
    // Switch and emission constants for nH haplotypes and K conditioning haplotypes.
    void update(int /*nH*/, int /*K*/) {}
};
