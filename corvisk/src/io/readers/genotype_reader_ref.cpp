// Reference panel input: not written yet. Until it is, asking for it stops the
// run with a clear message rather than phasing without the panel.
#include "io/readers/genotype_reader.h"

#include "utils/lfile.h"

void genotype_reader::readHaplotypeVeltrane(std::string hap, std::string, std::string) {
    LOG.error("Reading a reference panel is not supported yet [" + hap + "], run without --input-ref");
}
