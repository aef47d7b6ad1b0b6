// Builds one genotype graph per individual, on the worker threads.
//
// STUB: graph building is not written yet; no graph is built.
#pragma once

#include "io/readers/genotype_reader.h"
#include "objects/genotype_graph.h"

#include <vector>

class builder {
public:
    std::vector<genotype_graph*> graphs;  // handed over to the haplotype set

    builder(genotype_reader& /*reader*/, int /*T*/) {}
    void build() {}
};
