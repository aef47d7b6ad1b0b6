// Bit transposition in blocks of 64 rows by 64 columns (see state_bits.h).
// A block is transposed in six rounds: round j swaps, in every pair of rows
// k and k + j (k with bit j clear), the bits of row k at the columns with bit
// j set and those of row k + j at the columns with bit j clear, a few shifts
// and masks for 64 bits at a time where picking out one bit per row and
// column would take 4,096 steps. The AVX-512 path holds the block in eight
// registers of eight rows and does the same rounds; both give the same bits.
#include "engine/state_bits.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/wide_vectors.h"

void transpose_bits_64(std::uint64_t* x) {
    std::uint64_t m = 0x00000000FFFFFFFFull;  // the columns with bit j clear
    for (unsigned j = 32; j != 0; j >>= 1, m ^= m << j)
        for (unsigned k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((x[k] >> j) ^ x[k | j]) & m;
            x[k | j] ^= t;
            x[k] ^= t << j;
        }
}

namespace {

// The rows' words of one block: row i of the block is rows[first + i]'s word
// `word`, zero past the n rows.
void read_block(const std::uint64_t* table, std::size_t row_words, const int* rows, int n, std::size_t first,
                std::size_t word, std::uint64_t* block) {
    const std::size_t here = std::min<std::size_t>(64, static_cast<std::size_t>(n) - first);
    for (std::size_t i = 0; i < here; ++i)
        block[i] = table[static_cast<std::size_t>(rows[first + i]) * row_words + word];
    std::fill(block + here, block + 64, std::uint64_t{0});
}

// Writes the transposed block of rows [64 s, 64 s + 64) and columns
// [64 w, 64 w + 64) to the columns' rows of out.
inline void write_block(const std::uint64_t* block, std::size_t columns, std::size_t out_words, std::size_t s,
                        std::size_t w, std::uint64_t* out) {
    const std::size_t c0 = 64 * w, here = std::min<std::size_t>(64, columns - c0);
    for (std::size_t c = 0; c < here; ++c) out[(c0 + c) * out_words + s] = block[c];
}

}  // namespace

void transpose_rows_portable(const std::uint64_t* table, std::size_t row_words, std::size_t columns, const int* rows,
                             int n, std::uint64_t* out) {
    const std::size_t out_words = (static_cast<std::size_t>(n) + 63) / 64, words = (columns + 63) / 64;
    std::uint64_t block[64];
    for (std::size_t s = 0; s < out_words; ++s)
        for (std::size_t w = 0; w < words; ++w) {
            read_block(table, row_words, rows, n, 64 * s, w, block);
            transpose_bits_64(block);
            write_block(block, columns, out_words, s, w, out);
        }
}

namespace {

#if WIDE_PATHS

// Shifts are written on the vector type (the compiler emits the per-lane
// shifts) rather than with the shift intrinsics.
typedef unsigned long long v8u __attribute__((vector_size(64)));

// Bits of `from` where `take` is set, of `x` elsewhere.
WIDE_KERNEL inline __m512i select(const __m512i& take, const __m512i& from, const __m512i& x) {
    return _mm512_ternarylogic_epi64(take, from, x, 0xCA);
}

// A round between two registers, row k in `lo` and row k + j in `hi` at the
// same lane (j = 32, 16, 8: registers four, two, one apart).
WIDE_KERNEL inline void swap_across(__m512i& lo, __m512i& hi, unsigned j, std::uint64_t m) {
    const __m512i up = (__m512i)((v8u)hi << j), down = (__m512i)((v8u)lo >> j);
    lo = select(_mm512_set1_epi64(static_cast<long long>(m << j)), up, lo);
    hi = select(_mm512_set1_epi64(static_cast<long long>(m)), down, hi);
}

// A round within one register (j = 4, 2, 1 lanes apart): `first` marks the
// lanes of rows k, which take their partner's bits shifted up, the others
// theirs shifted down.
WIDE_KERNEL inline __m512i swap_within(const __m512i& x, unsigned j, std::uint64_t m, __mmask8 first) {
    // The zero-masked permutation, whose header gives no unset operand.
    const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i partner =
        _mm512_maskz_permutexvar_epi64(0xFF, _mm512_xor_si512(lane, _mm512_set1_epi64(static_cast<long long>(j))), x);
    const __m512i shifted =
        _mm512_mask_blend_epi64(first, (__m512i)((v8u)partner >> j), (__m512i)((v8u)partner << j));
    const __m512i take = _mm512_mask_blend_epi64(first, _mm512_set1_epi64(static_cast<long long>(m)),
                                                 _mm512_set1_epi64(static_cast<long long>(m << j)));
    return select(take, shifted, x);
}

// The six rounds of transpose_bits_64 on rows 8 g .. 8 g + 7 in r[g].
WIDE_KERNEL inline void transpose_registers(__m512i* r) {
    for (int g = 0; g < 4; ++g) swap_across(r[g], r[g + 4], 32, 0x00000000FFFFFFFFull);
    for (const int g : {0, 1, 4, 5}) swap_across(r[g], r[g + 2], 16, 0x0000FFFF0000FFFFull);
    for (const int g : {0, 2, 4, 6}) swap_across(r[g], r[g + 1], 8, 0x00FF00FF00FF00FFull);
    for (int g = 0; g < 8; ++g) {
        r[g] = swap_within(r[g], 4, 0x0F0F0F0F0F0F0F0Full, 0x0F);
        r[g] = swap_within(r[g], 2, 0x3333333333333333ull, 0x33);
        r[g] = swap_within(r[g], 1, 0x5555555555555555ull, 0x55);
    }
}

// transpose_rows_portable with the rows' words gathered eight at a time into the
// registers that are transposed.
WIDE_KERNEL void transpose_rows_wide(const std::uint64_t* table, std::size_t row_words, std::size_t columns,
                                     const int* rows, int n, std::uint64_t* out) {
    const std::size_t out_words = (static_cast<std::size_t>(n) + 63) / 64, words = (columns + 63) / 64;
    alignas(64) std::uint64_t block[64];
    for (std::size_t s = 0; s < out_words; ++s) {
        // Where the block's rows start in the table, eight to a register;
        // the lanes past n read nothing and hold zeros.
        __m512i at[8];
        __mmask8 in[8];
        for (std::size_t g = 0; g < 8; ++g) {
            const std::size_t first = 64 * s + 8 * g;
            const std::size_t here = first >= static_cast<std::size_t>(n)
                                         ? 0
                                         : std::min<std::size_t>(8, static_cast<std::size_t>(n) - first);
            alignas(64) long long offset[8] = {};
            for (std::size_t l = 0; l < here; ++l)
                offset[l] = static_cast<long long>(static_cast<std::size_t>(rows[first + l]) * row_words);
            at[g] = _mm512_load_si512(offset);
            in[g] = static_cast<__mmask8>((1u << here) - 1u);
        }
        for (std::size_t w = 0; w < words; ++w) {
            __m512i r[8];
            for (int g = 0; g < 8; ++g)
                r[g] = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), in[g], at[g], table + w, 8);
            transpose_registers(r);
            for (int g = 0; g < 8; ++g) _mm512_store_si512(block + 8 * g, r[g]);
            write_block(block, columns, out_words, s, w, out);
        }
    }
}
#endif

// Byte k of spread[v] is bit k of v: eight bits to eight 0/1 bytes at once.
struct byte_spread {
    std::uint64_t v[256];
    constexpr byte_spread() : v() {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned k = 0; k < 8; ++k) v[b] |= static_cast<std::uint64_t>((b >> k) & 1u) << (8 * k);
    }
};
constexpr byte_spread spread{};

}  // namespace

void transpose_rows(const std::uint64_t* table, std::size_t row_words, std::size_t columns, const int* rows, int n,
                    std::uint64_t* out) {
#if WIDE_PATHS
    if (wide_vectors()) return transpose_rows_wide(table, row_words, columns, rows, n, out);
#endif
    transpose_rows_portable(table, row_words, columns, rows, n, out);
}

void expand_bits(const std::uint64_t* bits, int n, std::uint8_t* bytes) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const unsigned eight = static_cast<unsigned>(bits[i / 64] >> (i % 64)) & 0xFFu;
        std::memcpy(bytes + i, &spread.v[eight], 8);
    }
    for (; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((bits[i / 64] >> (i % 64)) & 1u);
}
