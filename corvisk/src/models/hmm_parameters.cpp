#include "models/hmm_parameters.h"

#include "utils/lfile.h"

#include <cmath>

void hmm_parameters::resetIntervals(int n) {
    const size_t m = n > 1 ? (size_t)(n - 1) : 0;
    rho.assign(m, 0.0);
    nt.assign(m, 0.0);
    t.assign(m, 0.0);
    ntk.assign(m, 0.0);
}

void hmm_parameters::initialise(snp_set& set, int Ne) {
    const int S = set.size();
    resetIntervals(S);
    for (int i = 0; i + 1 < S; i++) {
        rho[i] = (Ne * 0.04) * (set.vec_snp[i + 1]->cm - set.vec_snp[i]->cm);
        // Two variants at one genetic position still allow a little switching.
        if (rho[i] == 0.0) rho[i] = 1e-5;
    }
}

void hmm_parameters::initialise(snp_set& set, double rate) {
    const int S = set.size();
    resetIntervals(S);
    for (int i = 0; i + 1 < S; i++) {
        const int d = set.vec_snp[i + 1]->bp - set.vec_snp[i]->bp;
        rho[i] = (double)d * rate;
        if (rho[i] == 0.0) rho[i] = 1e-5;
    }
}

void hmm_parameters::update(int nH, int K) {
    // A run without haplotypes runs no window; it still gets finite constants.
    if (nH < 1) nH = 1;
    if (K < 1) K = 1;
    for (size_t i = 0; i < nt.size(); i++) {
        t[i] = std::exp(-rho[i] / nH);
        nt[i] = 1.0 - t[i];
        ntk[i] = nt[i] / K;
    }
    // Mutation rate from the harmonic sum over nH - 2 terms. Runs with two or
    // fewer haplotypes (never phased: a window needs five conditioning
    // haplotypes) take the one-term sum so that the constants stay finite.
    double H = 0.0;
    for (int i = 1; i <= nH - 2; i++) H += 1.0 / i;
    if (nH <= 2) H = 1.0;
    const double theta = 1.0 / H;
    ed = 0.5 * theta / (nH + theta);
    ee = nH / (nH + theta) + ed;
    eek = ee / K;
    edk = ed / K;
}

void hmm_parameters::update(std::vector<double>& p, int K) {
    corvisk_assert(p.size() >= nt.size());
    if (K < 1) K = 1;
    for (size_t i = 0; i < nt.size(); i++) {
        if (p[i] < 1e-5) p[i] = 1e-5;
        t[i] = 1.0 - p[i];
        nt[i] = p[i];
        ntk[i] = p[i] / K;
        p[i] = 0.0;
    }
}
