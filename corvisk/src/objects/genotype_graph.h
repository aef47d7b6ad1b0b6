// The genotype graph of one study individual: every haplotype pair compatible
// with its genotypes, in compressed form.
//
// The individual's SNPs are cut into S consecutive segments; a segment keeps
// the distinct haplotypes its SNPs allow (at most 8) and is joined to its
// neighbours through S + 1 boundaries (boundary b lies before segment b).
// A boundary lists transitions, two bytes each: byte 2t for chromosome 0 and
// byte 2t + 1 for chromosome 1, each holding the haplotype index in the left
// segment in its low nibble and the index in the right segment in its high
// nibble. Every transition has a current probability (written by the window
// HMM) and an accumulated one (summed over iterations). A phased solution is
// one transition per boundary.
//
// All storage is contiguous: transition bytes and probabilities in flat
// arrays indexed by a global transition number, per-boundary and per-segment
// index arrays, and every segment haplotype in one packed haplotype.
//
// Threads: every operation touches only this graph (and, for sampling and
// maximisation, the two haplotypes it is asked to write); random draws go
// through the shared generator. The window HMM writes `prob_cur` of the
// boundaries its window owns (see `windowBoundaries`); two windows of one
// individual may own the same boundary, so one individual's windows must be
// run one after another by a single job, in the order `cluster` returns them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "objects/chaplotype.h"

// True when the pairs (a0, a1) and (b0, b1) are equal as unordered pairs.
inline bool sameUnordered(int a0, int a1, int b0, int b1) {
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

// One HMM window over whole segments of a graph.
struct graph_window {
    int locus_from;  // first SNP of the window (first SNP of seg_from)
    int locus_to;    // last SNP of the window (last SNP of seg_to)
    int seg_from;    // first segment
    int seg_to;      // last segment
};

class genotype_graph {
public:
    // Limits of a segment built from the genotypes.
    static const int MAX_HAPS = 8;
    static const int MAX_PAIRS = 10;

    std::string id;
    std::vector<unsigned char> trans;     // two bytes per transition
    std::vector<float> prob_cur;          // current probability per transition
    std::vector<float> prob_acc;          // accumulated probability per transition
    std::vector<unsigned int> trans_first;  // per boundary: first transition
    std::vector<unsigned int> trans_count;  // per boundary: number of transitions
    chaplotype haps;                      // all segment haplotypes, back to back
    std::vector<unsigned int> seg_offset;  // per segment: site of its first haplotype in haps
    std::vector<unsigned int> seg_nhap;    // per segment: number of haplotypes
    std::vector<unsigned int> seg_nsnp;    // per segment: number of SNPs
    std::vector<bool> snp_ambiguous;  // per SNP: heterozygous or missing (after pruning: the
                                      // graph still offers two alleles there)
    std::vector<bool> snp_missing;    // per SNP: genotype missing

    explicit genotype_graph(const std::string& id);
    ~genotype_graph();

    // ---- Structure and construction ----

    // Builds the graph of an empty graph from one bit per SNP: first allele,
    // second allele and missing flag. An individual without SNPs gives a graph
    // without segments and boundaries, on which every operation does nothing.
    void buildUnr(const std::vector<bool>& a1, const std::vector<bool>& a2,
                  const std::vector<bool>& missing);

    int nSegments() const { return (int)seg_nsnp.size(); }
    int nBoundaries() const { return (int)trans_count.size(); }
    int nTransitions() const { return (int)prob_cur.size(); }
    int nSNPs() const { return (int)snp_missing.size(); }

    // Allele (0 or 1) of haplotype hap of segment seg at SNP pos of the segment.
    int getA(int seg, int hap, int pos) const {
        return haps[(int)(seg_offset[seg] + hap * seg_nsnp[seg]) + pos];
    }
    // Segment holding SNP snp; -1 when snp is out of range.
    int getB(int snp) const;

    // Appends one segment with the haplotypes of H (all of the same length).
    void pushHaps(const std::vector<std::vector<bool>>& H);
    // Appends one boundary: T[0], T[1] are chromosome 0's left and right
    // haplotype indices, T[2], T[3] chromosome 1's; probabilities start at 0.
    void pushTrans(const std::vector<std::vector<int>>& T);

    // Predicates on two transitions given by the index of their first byte:
    // left pairs match (equalP), right pairs match (equalN), right pair of a
    // matches left pair of b (linked). Pairs match as unordered pairs.
    bool equalP(int a, int b) const;
    bool equalN(int a, int b) const;
    bool linked(int a, int b) const;

    // ---- Sampling, maximisation and windows ----

    // Draws one path at random, weighted by the current probabilities (or
    // uniformly among compatible transitions when `first`), and writes its
    // two haplotypes into H[idx[0]] and H[idx[1]]. Throws myException on
    // underflow or NaN; the haplotypes are then left unchanged.
    void sample(std::vector<chaplotype>& H, const std::vector<int>& idx, bool first);
    // Writes the path of highest accumulated probability into H[idx[0]] and
    // H[idx[1]].
    void maximize(std::vector<chaplotype>& H, const std::vector<int>& idx);
    // Writes the haplotypes of a path (one transition index within each boundary).
    void buildGuesses(std::vector<chaplotype>& H, const std::vector<int>& idx,
                      const std::vector<int>& path);
    // Global index of the most probable transition of boundary b whose right
    // pair (maxP) / left pair (maxN) matches the left / right pair of the
    // transition whose first byte is at pos; -1 when none.
    int maxP(int b, int pos) const;
    int maxN(int b, int pos) const;

    // Cuts the segments at random into overlapping windows (neighbouring
    // windows share two segments) for a region of `span` bp and windows of
    // `window` bp; one entry per window in each vector.
    void cluster(int span, int window, std::vector<int>& locus_from, std::vector<int>& locus_to,
                 std::vector<int>& seg_from, std::vector<int>& seg_to);
    // The same cut (same draws) as a list of windows, in window order.
    void cluster(int span, int window, std::vector<graph_window>& windows);
    // Widens the SNP range [a, b] to whole segments; b beyond the last SNP
    // extends to the last segment.
    void getClosestBoundaries(int a, int b, int& locus_from, int& locus_to, int& seg_from,
                              int& seg_to) const;
    // The boundaries whose current probabilities the window HMM over segments
    // [seg_from, seg_to] writes: the inner ones seg_from + 1 .. seg_to, plus
    // boundary 0 when seg_from is 0 and boundary S when seg_to is the last
    // segment. Returns them as the inclusive range [first, last]; empty
    // (first > last) for a single middle segment.
    void windowBoundaries(int seg_from, int seg_to, int& first, int& last) const;

    // ---- Accumulation, pruning and merging ----

    // Adds every boundary's normalised current probabilities to the
    // accumulated ones (a boundary whose current probabilities sum to 0 is
    // left as it is).
    void store();
    // Divides every boundary's accumulated probabilities by their sum (a
    // boundary whose sum is 0 is left as it is).
    void normalize();
    // Reorders each boundary's transitions by decreasing accumulated
    // probability (equal ones keep their order); prob_cur is not reordered.
    void sort();
    // Marks in keep (one bit per transition, all clear on entry) the first
    // transitions of each sorted boundary until they carry more than
    // threshold of its probability (the one that crosses it included); none
    // for a negative threshold.
    void keepMostProbable(double threshold, std::vector<bool>& keep) const;
    // Adds to keep (one bit per transition) the transitions needed for every
    // kept transition to connect on both sides; returns the number added.
    int consolide(std::vector<bool>& keep);
    // Keeps per boundary the most probable transitions carrying more than
    // `threshold` of the accumulated probability, merges neighbouring
    // segments while the result stays small, and rebuilds the graph with all
    // probabilities reset to 0.
    void pruneAndMerge(double threshold);

    // Unordered pair key (16 * min + max) of the left / right pair of transition t.
    int leftKey(int t) const {
        const int a = trans[2 * t] & 15, b = trans[2 * t + 1] & 15;
        return a < b ? 16 * a + b : 16 * b + a;
    }
    int rightKey(int t) const {
        const int a = trans[2 * t] >> 4, b = trans[2 * t + 1] >> 4;
        return a < b ? 16 * a + b : 16 * b + a;
    }

private:
    void appendTransition(int l0, int r0, int l1, int r1);
};

// Sort order of `sort`: true when a's probability is strictly greater.
bool compTransition(const std::pair<float, int>& a, const std::pair<float, int>& b);
