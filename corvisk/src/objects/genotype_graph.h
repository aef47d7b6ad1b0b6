// Per-individual graph of the haplotype pairs compatible with its genotypes.
//
// STUB: the graph is not written yet. These are the operations the MCMC
// driver calls; until the graph exists no individual has one, so none of them
// runs.
#pragma once

#include <string>
#include <vector>

class genotype_graph {
public:
    std::string id;  // the individual's ID

    explicit genotype_graph(std::string _id) : id(std::move(_id)) {}

    // Cuts the individual's region (span bp) into windows of about `window`
    // bp: per window its first and last locus and first and last segment.
    void cluster(int /*span*/, int /*window*/, std::vector<int>& locus_from, std::vector<int>& locus_to,
                 std::vector<int>& seg_from, std::vector<int>& seg_to) {
        locus_from.clear();
        locus_to.clear();
        seg_from.clear();
        seg_to.clear();
    }
    // Widens the SNP range [a, b] to whole segments.
    void getClosestBoundaries(int a, int b, int& locus_from, int& locus_to, int& seg_from, int& seg_to) {
        locus_from = a;
        locus_to = b;
        seg_from = seg_to = 0;
    }
    // Adds the current transition probabilities to the accumulated ones.
    void store() {}
};
