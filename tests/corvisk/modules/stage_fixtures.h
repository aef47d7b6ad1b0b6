// A small panel for the worker-stage tests: a genotype reader filled from
// genotype strings (one per individual, see graph_fixtures::Genotypes), the
// graphs built by the builder and the haplotype set that owns them.
#pragma once

#include "../objects/graph_fixtures.h"
#include "io/readers/genotype_reader.h"
#include "modules/builder.h"
#include "objects/genhap_set.h"

#include <memory>
#include <string>
#include <vector>

namespace stage_fixtures {

struct Panel {
    filter_reader filter;
    genotype_reader reader;
    std::unique_ptr<snp_set> snps;
    genhap_set GH;

    Panel(const std::vector<std::string>& genotypes, int T) : reader(filter) {
        filter.initialise(0, 1000000000);
        const size_t n_snp = genotypes.empty() ? 0 : genotypes[0].size();
        for (size_t s = 0; s < n_snp; s++) reader.putSnp(1000 + 10 * (int)s, "rs" + std::to_string(s), "", "", "A", "G");
        for (size_t i = 0; i < genotypes.size(); i++) {
            std::string id = "ind" + std::to_string(i);
            reader.putInd(id);
            graph_fixtures::Genotypes g(genotypes[i]);
            reader.allele1[i] = g.a1;
            reader.allele2[i] = g.a2;
            reader.missing[i] = g.missing;
        }
        snps.reset(reader.snps);
        builder B(reader, T);
        B.build();
        GH.initialise(B.graphs, snps.get());
    }
};

// n random genotype strings of m SNPs.
inline std::vector<std::string> randomPanel(int n, int m, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> g;
    for (int i = 0; i < n; i++) g.push_back(graph_fixtures::randomGenotypes(rng, m));
    return g;
}

}  // namespace stage_fixtures
