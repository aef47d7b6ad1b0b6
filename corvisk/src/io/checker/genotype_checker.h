// Missing-data and monomorphic-variant checks of the main panel.
//
// STUB: the checks and their reports are not written yet.
#pragma once

#include "io/readers/genotype_reader.h"

class genotype_checker {
public:
    explicit genotype_checker(genotype_reader& r) : reader(r) {}
    void checkGenotypeData() {}

    genotype_reader& reader;
};
