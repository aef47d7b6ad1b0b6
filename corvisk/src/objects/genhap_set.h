// The one store of the phasing model: every individual's genotype graph and
// the current haplotypes (two per individual, then the reference haplotypes).
//
// STUB: the store and the Hamming selection of conditioning haplotypes are not
// written yet. The set stays empty, so the window pass has no job.
#pragma once

#include "containers/snp_set.h"
#include "io/readers/genotype_reader.h"
#include "objects/chaplotype.h"
#include "objects/genotype_graph.h"

#include <vector>

class genhap_set {
public:
    snp_set* set = nullptr;  // not owned
    std::vector<genotype_graph*> vecG;  // owned
    std::vector<chaplotype> vecH;

    genhap_set() {}
    ~genhap_set() {
        for (genotype_graph* g : vecG) delete g;
    }
    genhap_set(const genhap_set&) = delete;
    genhap_set& operator=(const genhap_set&) = delete;

    // Takes ownership of the graphs; two haplotypes per graph.
    void initialise(std::vector<genotype_graph*>& /*graphs*/, snp_set* /*set*/) {}
    // One haplotype per reference haplotype of the reader.
    void initialise(genotype_reader& /*reader*/) {}
    // Logs the graph summary line.
    void summarise() {}
    // K conditioning haplotypes for individual ind over SNPs [from, to];
    // returns the smallest Hamming distance kept.
    int subsetHaplotypes_hamming(int /*ind*/, int /*K*/, int from, int to, std::vector<int>& idxH) {
        idxH.clear();
        return to - from;
    }
    int subsetHaplotypes_hamming(std::vector<bool>& /*mask*/, int /*ind*/, int /*K*/, int from, int to,
                                 std::vector<int>& idxH) {
        idxH.clear();
        return to - from;
    }
};
