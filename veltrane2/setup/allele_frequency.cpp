// Allele-1 frequency of a site from genotype-probability triples, by EM under
// Hardy-Weinberg proportions.
#include <cmath>
#include <iostream>

#include "data.h"

double data::calculate_allele_freq_via_em(const std::vector<float>& triples) {
    const std::size_t n = triples.size() / 3;
    // One pseudo-individual with one copy of each allele keeps the estimate
    // strictly inside (0, 1).
    const double c = 1.0 / (2.0 * (static_cast<double>(n) + 1.0));
    double p = uniform.Next();
    for (int pass = 0; pass < 25; ++pass) {
        const double q = 1.0 - p;
        const double w0 = q * q, w1 = (p + p) * q, w2 = p * p;
        double sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const float f0 = triples[3 * j], f1 = triples[3 * j + 1], f2 = triples[3 * j + 2];
            const float total = (f2 + f1) + f0;
            const bool missing = !(static_cast<double>(total) >= 1e-10) || !std::isfinite(total);
            if (pass == 0 && missing)
                std::cerr << "LIKE (" << j << "): |" << f0 << "," << f1 << "," << f2 << "|\n";
            if (missing) {
                // No information: the individual contributes its expected
                // allele count under the current estimate (never 0 / 0).
                sum += 2.0 * p;
                continue;
            }
            const double a0 = f0 * w0, a1 = f1 * w1, a2 = f2 * w2;
            const double r = 1.0 / ((a0 + a1) + a2);
            sum += 2.0 * (a2 * r) + a1 * r;
        }
        p = (1.0 + sum) * c;
    }
    return p;
}
