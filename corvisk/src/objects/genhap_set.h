// The one store of the phasing model: every individual's genotype graph and
// the current haplotypes of the run, two per individual (haplotypes 2i and
// 2i + 1 of individual i) followed by the reference haplotypes.
//
// The sampler and the solver write the individuals' haplotypes; the window
// pass reads them to choose, for one individual and one window, the
// conditioning haplotypes closest in Hamming distance to the individual's own
// two. The selection only reads the set, keeps its heap per thread and draws
// through the shared generator, so window jobs run it concurrently.
#pragma once

#include "containers/snp_set.h"
#include "io/readers/genotype_reader.h"
#include "objects/chaplotype.h"
#include "objects/genotype_graph.h"
#include "objects/packed_panel.h"

#include <vector>

// A candidate conditioning haplotype: its index in vecH and its distance.
// The heap of the selection is always a max-heap on distance (its top is the
// worst candidate kept); the ordering is fixed, so concurrent selections
// share no state.
struct haplotype_distance {
    int index;
    int distance;

    bool operator<(const haplotype_distance& other) const { return distance < other.distance; }
};

class genhap_set {
public:
    snp_set* set;  // not owned
    std::vector<genotype_graph*> vecG;  // owned
    std::vector<chaplotype> vecH;
    // The reference haplotypes (vecH[2N] onwards) copied across haplotypes, so
    // that the selection counts their distances in one pass over a window.
    // Taken by initialise(reader); packReference() takes it again after the
    // reference haplotypes change. When it does not cover the reference
    // haplotypes of vecH, the selection reads the haplotypes themselves.
    packed_panel reference;

    genhap_set();
    ~genhap_set();
    genhap_set(const genhap_set&) = delete;
    genhap_set& operator=(const genhap_set&) = delete;

    // Takes ownership of the graphs; appends two all-0 haplotypes of
    // set->size() sites per graph.
    void initialise(std::vector<genotype_graph*>& graphs, snp_set* set);
    // Appends one haplotype per reference haplotype of the reader, in order.
    void initialise(genotype_reader& reader);
    // Copies the reference haplotypes into `reference`.
    void packReference();
    // Logs "  * G graphs / S segments / ~P SNPs per segment / T transitions"
    // (nothing when there is no segment).
    void summarise();

    // Fills idxH with the (at most K) haplotypes of other individuals and of
    // the reference set closest to individual ind's own two over SNPs
    // [from, to], from the largest distance to the smallest, and returns the
    // smallest distance kept (to - from when none is kept).
    int subsetHaplotypes_hamming(int ind, int K, int from, int to, std::vector<int>& idxH);
    // The same among the study haplotypes whose bit is set in mask (the
    // reference haplotypes are all candidates).
    int subsetHaplotypes_hamming(std::vector<bool>& mask, int ind, int K, int from, int to, std::vector<int>& idxH);
};

// When the two haplotypes c1 and c2 of another individual are each closest to
// a different one of the individual's own haplotypes o1 and o2: counts over
// SNPs [from, to] the sites where only c1 matches o1 (A), only c2 matches o2
// (B) or both match with c1 != c2 (C), draws r1 then r2, and returns 2 (keep
// both) when A / (A + C) > r1 and B / (B + C) > r2, 0 (keep c1) or 1 (keep c2)
// when only one holds, -1 when neither does (0 / 0 keeps nothing).
int non_overlapping_hamming_distance(const chaplotype& c1, const chaplotype& c2, const chaplotype& o1,
                                     const chaplotype& o2, int from, int to);
// The three counts A, B and C of non_overlapping_hamming_distance.
void non_overlapping_counts(const chaplotype& c1, const chaplotype& c2, const chaplotype& o1, const chaplotype& o2,
                            int from, int to, long& A, long& B, long& C);
