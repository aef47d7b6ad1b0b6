// The kernels of the several-haplotype pass for four lanes on processors with
// AVX-512 (lanes_avx512.cpp). A 512-bit vector holds two states of the four
// lanes, and each block's emission is applied under a mask register looked up
// once per four states from their nibble of carrier bits: one multiply or add
// under the mask in place of a multiply by a weight (1 or r) and by a pick (0
// or 1) per state. The lanes outside the mask keep their value, which is what
// multiplying by 1 and adding 0 gives, so the results are those of the vector
// kernels of lane_pass.hpp bit for bit. The sums run in the same four partial
// sums by state modulo 4 (the low and high halves of two accumulators).
// Call only where lanes::best_simd() is avx512.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanes {
namespace masked {

// The emissions of a block for the four lanes, as lane_pass sets them up:
// weight[x][l] is r when lane l's study allele is x, 1 otherwise; pick[x][l]
// is 1 or 0 alike. Rows are n states of 4 doubles, interleaved.
struct emissions {
    const double (*weight)[4];
    const double (*pick)[4];
};

// out = (stay * in + add) * weight (out may be in); sums[l] = carrier sums of
// stay * in + add.
void transition_emit(double* out, const double* in, std::size_t n, double stay, const double* add, emissions e,
                     const uint64_t* bits, double* sums);
// v *= weight; sums[l] = carrier sums of v before.
void emit(double* v, std::size_t n, emissions e, const uint64_t* bits, double* sums);
// beta = stay * beta + add, post = row * beta, sums[l] = sums of post; with
// `next` (e.weight not null), beta then takes the next block's emission and
// carried[l] its carrier sums before that.
void backward_posterior(double* beta, const double* row, double* post, std::size_t n, double stay, const double* add,
                        emissions next, const uint64_t* bits, double* sums, double* carried);

}  // namespace masked
}  // namespace lanes
