// Constants of the haploid copying model shared by every window HMM: per
// interval between two consecutive variants a population recombination rate
// and the switch probabilities derived from it, and the two emission
// probabilities (copied allele matches / differs).
//
// Interval i lies between variants i and i + 1, so each vector holds one
// element fewer than the variant set. Filled once by the main thread before
// any window job starts; afterwards only read, by every worker thread.
#pragma once

#include "containers/snp_set.h"

#include <vector>

class hmm_parameters {
public:
    std::vector<double> rho;  // population recombination rate of the interval
    std::vector<double> nt;   // 1 - t: the copied haplotype is redrawn over the interval
    std::vector<double> ntk;  // nt / K: switch to one given conditioning haplotype
    std::vector<double> t;    // exp(-rho / nH): no redraw over the interval
    double ee = 0;   // emission when the conditioning allele equals the copying one
    double ed = 0;   // emission when they differ
    double eek = 0;  // ee / K
    double edk = 0;  // ed / K

    hmm_parameters() {}

    // rho[i] = 4 Ne r from the genetic positions (cM) of variants i and i + 1.
    void initialise(snp_set& set, int Ne);
    // rho[i] = (bp distance) x rate, for runs without a genetic map.
    void initialise(snp_set& set, double rate);
    // Switch probabilities for nH haplotypes in the run and K conditioning
    // haplotypes per window, and the emission constants.
    void update(int nH, int K);
    // Switch probabilities straight from per-interval probabilities p (raised
    // to at least 1e-5); p is left all 0. rho and the emissions are kept.
    void update(std::vector<double>& p, int K);

private:
    void resetIntervals(int n);
};
