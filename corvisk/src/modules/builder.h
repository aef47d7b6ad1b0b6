// Builds one genotype graph per individual of the reader, on the worker
// threads. The graphs are then handed to the haplotype set, which owns them;
// the builder frees only its array of pointers.
#pragma once

#include "io/readers/genotype_reader.h"
#include "modules/worker.h"
#include "objects/genotype_graph.h"

#include <vector>

class builder : public worker_stage {
public:
    std::vector<genotype_graph*> graphs;  // one per individual, null until built
    genotype_reader& reader;

    builder(genotype_reader& reader, int T);
    // Builds every graph.
    void build();
    // Builds the graph of individual ind.
    void build(int ind);

protected:
    void job(int k) override { build(k); }
};

// Thread entry of the builder; `ptr` is the builder.
void* builder_callback(void* ptr);
