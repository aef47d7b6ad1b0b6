// The sums the imputation from Panel 0 takes at an unobserved site over the
// copying states whose Panel 0 row carries one allele, read from the site's
// row of bits (bit r of word r / 64 set where row r carries it). At a site
// where many rows carry the allele this looks at the K states once each,
// where a walk over the carrying rows would look at every one of them.
#pragma once

#include <cstdint>

struct carrier_sums {
    double fb = 0.0, f = 0.0, b = 0.0;  // of f_i * b_i, f_i and b_i
    std::uint32_t n = 0;                // the number of carrying states
};

// The sums over the states i < K whose row rows[i] has its bit set in the
// `words` words at `bits`. Each sum runs over eight running sums (state i
// into sum i mod 8) added in a fixed order at the end, without fused
// multiply-add, so that every processor gives the same bits; sixteen states
// at a time on processors with AVX-512. Every row must be non-negative and
// below 64 * words; f and b are read at the carrying states only.
carrier_sums haploid_carrier_sums(const std::uint64_t* bits, int words, const int* rows, int K, const double* f,
                                  const double* b);
