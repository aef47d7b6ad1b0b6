// Missing-data and monomorphic-variant checks of the main panel, run once the
// genotypes, the reference panel and the map are read: counts individuals and
// variants with much missing data, stops the run when one has no genotype at
// all, fills in the missing genotypes of variants that show one allele only
// (naming that allele A), counts singletons and writes the two missing-data
// reports (log prefix + ".ind.mm" and ".snp.mm").
#pragma once

#include "io/readers/genotype_reader.h"

class genotype_checker {
public:
    genotype_reader& reader;

    explicit genotype_checker(genotype_reader& r);
    ~genotype_checker();

    // The check, stopping the run on fully missing individuals or variants.
    void checkGenotypeData();
    // The check; with `tolerate_empty` false, fully missing individuals or
    // variants stop the run before anything is changed. With true they are
    // only counted, and a fully missing variant becomes homozygous A.
    void checkMissingAndMAF(bool tolerate_empty);
};
