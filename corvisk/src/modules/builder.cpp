/*
 * Turns the reader's per-individual allele and missing arrays into graphs: build() starts the
 * workers, and job k builds individual k.
 */
#include "modules/builder.h"

#include "utils/lfile.h"

builder::builder(genotype_reader& r, int T)
    : worker_stage(T, "Building graphs ... ", "Building graphs [", true),
      graphs(r.ind_ids.size(), nullptr),
      reader(r) {}

void builder::build() {
    run((int)graphs.size(), builder_callback);
}

void builder::build(int ind) {
    corvisk_assert(ind >= 0 && ind < (int)graphs.size());
    genotype_graph* g = new genotype_graph(reader.ind_ids[ind]);
    g->buildUnr(reader.allele1[ind], reader.allele2[ind], reader.missing[ind]);
    // Each job fills only its own slot of the presized array, so no lock is needed.
    graphs[ind] = g;
}

void* builder_callback(void* ptr) {
    static_cast<builder*>(ptr)->work();
    return NULL;
}
