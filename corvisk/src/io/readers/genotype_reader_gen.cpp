// GEN/SAMPLE input: not written yet. Until it is, asking for it stops the run
// with a clear message rather than reading nothing.
#include "io/readers/genotype_reader.h"

#include "utils/lfile.h"

void genotype_reader::readGenotypeVeltrane(std::string gen, std::string, double) {
    LOG.error("Reading GEN/SAMPLE files is not supported yet [" + gen + "], use --input-bed");
}
