// Windowed HMM over the conditioning haplotypes of one window of one
// individual.
//
// STUB: the HMM is not written yet; `expectation` leaves the graph as it is.
#pragma once

#include "models/hmm_parameters.h"
#include "objects/chaplotype.h"
#include "objects/genotype_graph.h"

#include <vector>

class haplotype_segment {
public:
    haplotype_segment(std::vector<chaplotype>& /*vecH*/, std::vector<int>& /*idxH*/, int /*seg_from*/,
                      int /*seg_to*/, int /*locus_from*/, int /*locus_to*/) {}
    // Updates the graph's current transition probabilities inside the window;
    // returns the number of underflows recovered; throws myException on a
    // numeric failure.
    int expectation(hmm_parameters& /*M*/, genotype_graph* /*G*/) { return 0; }
};
