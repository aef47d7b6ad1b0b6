// Windowed HMM over the conditioning haplotypes of one window of one
// individual's genotype graph.
//
// The hidden state is a pair (haplotype h of the graph segment in hand,
// conditioning haplotype k). Along the window the explained haplotype copies
// one of the K conditioning haplotypes and switches to a uniformly chosen one
// with the per-interval probabilities of `hmm_parameters`; within a segment h
// stays the same, at a segment boundary it may become any haplotype of the
// next segment with equal weight. A forward and a backward pass give, for
// every boundary the window owns, the haploid probability of each (left
// haplotype, right haplotype) junction; each graph transition is scored as the
// product of its two chromosomes' junction probabilities (their sum when the
// product underflows) and written into the graph's current probabilities.
//
// Columns hold 8 rows of K doubles, row h (a segment haplotype) starting at
// a multiple of 64 bytes (K rounded up to a multiple of 8 apart). Both
// passes rescale their column every 50 variants, counted from the window's
// first variant.
//
// Work memory (the conditioning alleles transposed to one byte per haplotype
// and variant, the forward columns kept at segment ends, the working columns)
// lives in a per-thread workspace that grows to the largest window seen and is
// reused by every later call on that thread; nothing is allocated per variant.
#pragma once

#include "models/hmm_parameters.h"
#include "objects/chaplotype.h"
#include "objects/genotype_graph.h"

#include <vector>

class haplotype_segment {
public:
    // Largest number of transitions a boundary may have.
    static const int MAX_TRANS = 8192;
    // Both passes rescale at variants locus_from, locus_from + 50, ...
    static const int RESCALE_EVERY = 50;

    const int seg_from;    // first graph segment of the window
    const int seg_to;      // last graph segment of the window
    const int locus_from;  // first variant of the window (first of seg_from)
    const int locus_to;    // last variant of the window (last of seg_to)
    const std::vector<chaplotype>& vecH;  // every current haplotype of the run
    const std::vector<int>& idxH;         // the K conditioning haplotypes (indices into vecH)

    // Keeps references to vecH and idxH, which must outlive the object.
    haplotype_segment(const std::vector<chaplotype>& vecH, const std::vector<int>& idxH, int seg_from,
                      int seg_to, int locus_from, int locus_to);

    // Writes the current probabilities of every boundary the window owns (see
    // genotype_graph::windowBoundaries) and returns the number of boundaries
    // whose chromosome product underflowed and were scored by the sum
    // instead. Throws myException naming the individual when the haploid
    // probabilities underflow or are not finite, or when a boundary's scores
    // cannot be normalised; boundaries written before the failure stay
    // written. When `exact` is given (sized to the graph's transitions), each
    // written probability is also stored there in double precision.
    int expectation(const hmm_parameters& M, genotype_graph* G, std::vector<double>* exact = nullptr);

    // The column kernels come in a 512-bit form, used by default on
    // processors with AVX-512, that gives the same results to the bit as the
    // 256-bit one. Turns it on (only where the processor has it) or off for
    // every later call on any thread; returns whether it is now on.
    static bool useWideKernels(bool on);
};
