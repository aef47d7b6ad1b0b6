// Clusters of the haplotypes of one map window (clustering mode).
//
// STUB: the clustering is not written yet.
#pragma once

#include <vector>

class haplotypeCluster {
public:
    int snp_from = 0;  // first SNP of the window
    int snp_to = 0;    // first SNP of the next window

    // Candidate conditioning haplotypes of individual ind in this window.
    int mask(int /*ind*/, std::vector<bool>& bits) {
        bits.clear();
        return 0;
    }
};
