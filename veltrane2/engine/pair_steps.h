// The per-site step of the diploid copying model over pairs of copying
// states: one pass over the pair matrix that applies the transition (through
// per-state sums, never a sum over the previous pairs) and the emission. The
// sweeps of diploid_sweeps.cpp and phase_known_sweeps.cpp call it once per
// site; it allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// Flat layouts of a pair matrix over K states. Unordered pairs {i, j}, j <= i,
// are a lower triangle stored row after row (the triangle of K states is a
// prefix of any larger one); ordered pairs (i, j) are K rows of K.
inline std::size_t triangle_index(int i, int j) {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(i + 1) / 2 + static_cast<std::size_t>(j);
}
inline std::size_t triangle_size(int K) { return triangle_index(K, 0); }
inline std::size_t square_size(int K) { return static_cast<std::size_t>(K) * static_cast<std::size_t>(K); }

// Inputs of one step. `emission[a][b]` is the emission of a pair whose first
// state copies allele a and second allele b (symmetric for unordered pairs);
// `allele_mask[m]` is all bits set when state m copies allele 1, else 0, and
// `allele[m]` the same allele as 0/1.
struct pair_step {
    double* pairs;            // values of the previous site, replaced by the new ones
    double* keep;             // null, or a second place the new values are written to
    const double* weight;     // per state: x1 (S[m] + D[m]) unordered, x1 S[m] ordered
    const std::int64_t* allele_mask;
    const std::uint8_t* allele;
    double* next_sums;        // per state, zero on entry: the new S
    double* next_diagonal;    // per state (unordered only): the new D
    double stay;              // x0
    double both_move;         // x2 T
    double emission[2][2];
    int K;
    // Addresses the unordered step requests into the cache three per pair of
    // rows (the rest at its end), so that fetching what the next site reads
    // overlaps with this one's arithmetic instead of stalling in one burst.
    const void* const* prefetch = nullptr;
    int prefetch_count = 0;
};

// Unordered pairs: new F[i][j] = (x0 F[i][j] + 2 x2 T + w[i] + w[j]) e(a_i, a_j)
// off the diagonal, (x0 F[i][i] + x2 T + w[i]) e(a_i, a_i) on it; next S and D
// as the unordered sweep defines them. Returns the sum of the new values.
double unordered_pair_step(const pair_step& step);

// Ordered pairs: new F[i][j] = (x0 F[i][j] + x2 T + w[i] + w[j]) e(a_i, a_j);
// next S[m] = row m plus column m. Returns the sum of the new values.
double ordered_pair_step(const pair_step& step);

// Multiplies n values by `factor`.
void scale_values(double* values, std::size_t n, double factor);

// The unordered step's weights from the previous site's sums: sums[m] =
// x1 (sums[m] + diagonal[m]) for m < n.
void state_weights(double* sums, const double* diagonal, std::size_t n, double x1);

// The states' alleles and masks from one word of bits per state: allele[m]
// = bit `shift` of words[m] (0 or 1), mask[m] = all ones where it is 1, for
// m < K. Eight states at a time on processors with AVX-512.
void alleles_from_words(const std::uint64_t* words, int K, unsigned shift, std::uint8_t* allele,
                        std::int64_t* mask);

// Copies n values to `to` with stores that bypass the caches (where the
// processor has them): for the matrices a sweep keeps for its backward pass,
// which are read again only after the whole sweep, so that writing them
// neither reads their old contents from memory nor evicts the work arrays.
void stream_values(double* to, const double* from, std::size_t n);
