// Writes the phased haplotypes of the main panel as a SAMPLE file (two header
// lines, then "ID ID 0" per individual) and a HAPS file (per variant: id, id,
// position, the two labels, then the codes of each individual's two
// haplotypes), plain, gzip or bzip2 by the file names' extensions. A file that
// cannot be written completely ends the run with status 1.
#pragma once

#include "objects/genhap_set.h"

#include <string>

class haplotype_writer {
public:
    explicit haplotype_writer(genhap_set& g) : GH(g) {}
    // Writes the SAMPLE file, then the HAPS file.
    void writeHaplotypeHap(std::string haps, std::string sample);

    genhap_set& GH;
};
