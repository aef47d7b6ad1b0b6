#include "objects/packed_panel.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Word w of the first nb bytes of a packed haplotype, the bytes beyond them
// read as 0.
uint64_t wordAt(const std::vector<unsigned char>& bytes, size_t w, size_t nb) {
    uint64_t v = 0;
    const size_t b = 8 * w;
    if (b + 8 <= nb)
        std::memcpy(&v, bytes.data() + b, 8);
    else
        for (size_t j = b; j < nb; j++) v |= (uint64_t)bytes[j] << (8 * (j - b));
    return v;
}

// The window in words: for each word j of it, the bits it covers (m) and the
// two own haplotypes' words under that mask (x0, x1).
struct window_words {
    int nw = 0;
    std::vector<uint64_t> m, x0, x1;
};

// d0[r] and d1[r] for haplotypes r < n of W (row stride `stride`, first row
// the window's first word): sum over the words j of popcount((x ^ y) & m).
typedef void (*count_kernel)(const uint64_t* W, size_t stride, const window_words& ww, int n, int* d0, int* d1);

// Inlined into each kernel, so that the popcount is the instruction of the
// kernel's target.
__attribute__((always_inline)) inline void countScalar(const uint64_t* W, size_t stride, const window_words& ww, int r0, int n, int* d0, int* d1) {
    for (int r = r0; r < n; r++) {
        int a0 = 0, a1 = 0;
        for (int j = 0; j < ww.nw; j++) {
            const uint64_t y = W[j * stride + r] & ww.m[j];
            a0 += __builtin_popcountll(ww.x0[j] ^ y);
            a1 += __builtin_popcountll(ww.x1[j] ^ y);
        }
        d0[r] = a0;
        d1[r] = a1;
    }
}

void countPlain(const uint64_t* W, size_t stride, const window_words& ww, int n, int* d0, int* d1) {
    countScalar(W, stride, ww, 0, n, d0, d1);
}

// The processor-specific kernels exist only where they can be chosen: not in
// a build without the fast paths.
#if defined(__x86_64__) && !defined(NO_FAST_PATHS)
__attribute__((target("popcnt"))) void countPopcnt(const uint64_t* W, size_t stride, const window_words& ww, int n,
                                                   int* d0, int* d1) {
    countScalar(W, stride, ww, 0, n, d0, d1);
}

// Eight haplotypes per vector with the vector popcount.
__attribute__((target("avx512f,avx512vpopcntdq"))) void countAvx512(const uint64_t* W, size_t stride,
                                                                    const window_words& ww, int n, int* d0,
                                                                    int* d1) {
    int r = 0;
    for (; r + 8 <= n; r += 8) {
        __m512i a0 = _mm512_setzero_si512(), a1 = _mm512_setzero_si512();
        for (int j = 0; j < ww.nw; j++) {
            const __m512i y =
                _mm512_and_si512(_mm512_loadu_si512((const void*)(W + j * stride + r)), _mm512_set1_epi64((long long)ww.m[j]));
            a0 = _mm512_add_epi64(a0, _mm512_popcnt_epi64(_mm512_xor_si512(y, _mm512_set1_epi64((long long)ww.x0[j]))));
            a1 = _mm512_add_epi64(a1, _mm512_popcnt_epi64(_mm512_xor_si512(y, _mm512_set1_epi64((long long)ww.x1[j]))));
        }
        _mm256_storeu_si256((__m256i*)(d0 + r), _mm512_mask_cvtepi64_epi32(_mm256_setzero_si256(), 0xFF, a0));
        _mm256_storeu_si256((__m256i*)(d1 + r), _mm512_mask_cvtepi64_epi32(_mm256_setzero_si256(), 0xFF, a1));
    }
    countScalar(W, stride, ww, r, n, d0, d1);
}
#endif

// The best kernel of this processor, chosen once (the plain one in a build
// without the fast paths).
count_kernel chooseKernel() {
#if defined(__x86_64__) && !defined(NO_FAST_PATHS)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq")) return countAvx512;
    if (__builtin_cpu_supports("popcnt")) return countPopcnt;
#endif
    return countPlain;
}

}  // namespace

void packed_panel::pack(const std::vector<chaplotype>& H, int first_, int count_, size_t n_bytes_) {
    first = first_;
    count = count_;
    n_bytes = n_bytes_;
    for (int r = 0; r < count; r++)
        if (H[first + r].bytes.size() < n_bytes) {
            // A haplotype too short: nothing is copied, and the copy covers no
            // set of haplotypes.
            count = -1;
            words.clear();
            return;
        }
    const size_t n_words = (n_bytes + 7) / 8;
    words.assign(n_words * (size_t)count, 0);
    for (int r = 0; r < count; r++)
        for (size_t w = 0; w < n_words; w++) words[w * count + r] = wordAt(H[first + r].bytes, w, n_bytes);
}

void packed_panel::distances(const chaplotype& o0, const chaplotype& o1, int from, int to, int n, int* d0,
                             int* d1) const {
    const int b0 = from >> 3, b1 = to >> 3;
    if (n <= 0) return;
    if (b0 > b1) {
        std::fill(d0, d0 + n, 0);
        std::fill(d1, d1 + n, 0);
        return;
    }
    static const count_kernel kernel = chooseKernel();
    thread_local window_words ww;
    const int w0 = b0 >> 3, w1 = b1 >> 3;
    ww.nw = w1 - w0 + 1;
    ww.m.resize(ww.nw);
    ww.x0.resize(ww.nw);
    ww.x1.resize(ww.nw);
    for (int j = 0; j < ww.nw; j++) {
        uint64_t m = ~(uint64_t)0;
        if (j == 0) m &= ~(uint64_t)0 << (8 * (b0 & 7));
        if (j == ww.nw - 1 && (b1 & 7) != 7) m &= ((uint64_t)1 << (8 * ((b1 & 7) + 1))) - 1;
        ww.m[j] = m;
        ww.x0[j] = wordAt(o0.bytes, (size_t)(w0 + j), n_bytes) & m;
        ww.x1[j] = wordAt(o1.bytes, (size_t)(w0 + j), n_bytes) & m;
    }
    kernel(words.data() + (size_t)w0 * count, (size_t)count, ww, n, d0, d1);
}
