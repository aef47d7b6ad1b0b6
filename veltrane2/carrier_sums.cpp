// Sums over the copying states that carry an allele (see carrier_sums.h):
// a portable form and, on processors with AVX-512, one that finds sixteen
// states' bits per step and adds their values under a mask. Both add every
// carrying state's values to the running sum of its lane and nothing to the
// others, in state order, so they give the same bits.
#include "carrier_sums.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "wide_vectors.h"

namespace {

// The total of eight running sums, in one fixed order.
inline double lane_total(const double* lane) {
    return ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
}

carrier_sums sums_plain(const std::uint64_t* bits, const int* rows, int K, const double* f, const double* b) {
    double fb[8] = {}, fs[8] = {}, bs[8] = {};
    std::uint32_t n = 0;
    for (int i = 0; i < K; ++i) {
        const unsigned row = static_cast<unsigned>(rows[i]);
        if ((bits[row / 64] >> (row % 64)) & 1u) {
            fb[i & 7] += f[i] * b[i];
            fs[i & 7] += f[i];
            bs[i & 7] += b[i];
            ++n;
        }
    }
    return {lane_total(fb), lane_total(fs), lane_total(bs), n};
}

#if defined(__x86_64__) && defined(__GNUC__)
#define CARRIER_WIDE __attribute__((target("avx512f,avx512dq,avx512vl")))

// Sixteen 32-bit lanes; the shifts are written on the vector type (the
// compiler emits the per-lane shifts) rather than with the shift intrinsics,
// whose headers warn of an unset operand.
typedef unsigned v16u __attribute__((vector_size(64)));

CARRIER_WIDE inline __mmask16 first_lanes(int left) {
    return left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1u);
}

// Adds states i .. i + 7 (those set in m) to the running sums.
CARRIER_WIDE inline void add_eight(const double* f, const double* b, int i, __mmask8 m, __m512d& fb, __m512d& fs,
                                   __m512d& bs) {
    const __m512d fv = _mm512_maskz_loadu_pd(m, f + i), bv = _mm512_maskz_loadu_pd(m, b + i);
    fb = _mm512_mask_add_pd(fb, m, fb, _mm512_mul_pd(fv, bv));
    fs = _mm512_mask_add_pd(fs, m, fs, fv);
    bs = _mm512_mask_add_pd(bs, m, bs, bv);
}

// Sixteen states per step: each state's 32-bit word of the bits (the
// little-endian 64-bit array read as 32-bit words) picked from two registers
// holding the whole row where it has at most 1024 bits, else gathered; the
// state's bit in it gives the mask of the carrying states.
template <bool Short>
CARRIER_WIDE carrier_sums sums_wide(const std::uint64_t* bits, int words, const int* rows, int K, const double* f,
                                    const double* b) {
    __m512i lo = _mm512_setzero_si512(), hi = _mm512_setzero_si512();
    if (Short) {
        const unsigned w = static_cast<unsigned>(words);
        const __mmask8 lo_words = w >= 8 ? static_cast<__mmask8>(0xFF) : static_cast<__mmask8>((1u << w) - 1u);
        const __mmask8 hi_words = w >= 16 ? static_cast<__mmask8>(0xFF)
                                          : (w <= 8 ? static_cast<__mmask8>(0)
                                                    : static_cast<__mmask8>((1u << (w - 8)) - 1u));
        lo = _mm512_maskz_loadu_epi64(lo_words, bits);
        hi = _mm512_maskz_loadu_epi64(hi_words, bits + 8);
    }
    __m512d fb = _mm512_setzero_pd(), fs = _mm512_setzero_pd(), bs = _mm512_setzero_pd();
    unsigned n = 0;
    for (int i = 0; i < K; i += 16) {
        const __mmask16 in = first_lanes(K - i);
        const v16u r = (v16u)_mm512_maskz_loadu_epi32(in, rows + i);
        const __m512i at = (__m512i)(r >> 5u), bit = (__m512i)(1u << (r & 31u));
        const __m512i word = Short ? _mm512_permutex2var_epi32(lo, at, hi)
                                   : _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), in, at, bits, 4);
        const __mmask16 m = _mm512_mask_test_epi32_mask(in, word, bit);
        // Both halves unconditionally: the masks follow the data, and a
        // branch on them would be mispredicted half the time.
        n += static_cast<unsigned>(__builtin_popcount(m));
        add_eight(f, b, i, static_cast<__mmask8>(m), fb, fs, bs);
        add_eight(f, b, i + 8, static_cast<__mmask8>(m >> 8), fb, fs, bs);
    }
    alignas(64) double lane[3][8];
    _mm512_store_pd(lane[0], fb);
    _mm512_store_pd(lane[1], fs);
    _mm512_store_pd(lane[2], bs);
    return {lane_total(lane[0]), lane_total(lane[1]), lane_total(lane[2]), n};
}
#endif

}  // namespace

carrier_sums haploid_carrier_sums(const std::uint64_t* bits, int words, const int* rows, int K, const double* f,
                                  const double* b) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide_vectors())
        return words <= 16 ? sums_wide<true>(bits, words, rows, K, f, b) : sums_wide<false>(bits, words, rows, K, f, b);
#endif
    return sums_plain(bits, rows, K, f, b);
}
