// Writes the phased haplotypes as HAPS and SAMPLE files.
//
// STUB: the writer is not written yet. Until it is, a run says plainly that no
// haplotypes were written.
#pragma once

#include "objects/genhap_set.h"
#include "utils/lfile.h"

#include <string>

class haplotype_writer {
public:
    explicit haplotype_writer(genhap_set& g) : GH(g) {}
    void writeHaplotypeHap(std::string haps, std::string sample) {
        LOG.warning("Haplotype output is not available yet: nothing written to [" + haps + "] and [" + sample +
                    "]");
    }

    genhap_set& GH;
};
