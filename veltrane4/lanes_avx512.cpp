// The several-haplotype pass built for processors with AVX-512: four lanes,
// the block kernels of lanes_masked.hpp.
#include "lane_pass.hpp"
#include "segment_pass.hpp"
#include "lanes_masked.hpp"

namespace lanes {
namespace masked {

#if defined(__AVX512F__)
}  // namespace masked
}  // namespace lanes

#include <immintrin.h>

namespace lanes {
namespace masked {
namespace {

typedef double v4d_avx512 __attribute__((vector_size(32)));

// Mask registers of four states from their nibble of carrier bits: bits 4j
// to 4j + 3 of table[nibble] are the lanes in which state j is a carrier.
struct mask_table {
    uint16_t table[16];
    __m512d ratio;
    explicit mask_table(emissions e) {
        unsigned lanes_of[2] = {0, 0};
        double r = 1.0;
        for (unsigned x = 0; x < 2; ++x)
            for (unsigned l = 0; l < 4; ++l)
                if (e.pick[x][l] == 1.0) {
                    lanes_of[x] |= 1u << l;
                    r = e.weight[x][l];
                }
        for (unsigned m = 0; m < 16; ++m) {
            unsigned t = 0;
            for (unsigned j = 0; j < 4; ++j) t |= lanes_of[(m >> j) & 1u] << (4 * j);
            table[m] = static_cast<uint16_t>(t);
        }
        ratio = _mm512_set1_pd(r);
    }
};

// Calls quad(k, mask of states k and k + 1, mask of k + 2 and k + 3) for
// k = 0, 4, 8, ... below n4 (a multiple of 4).
template <class Quad>
inline void walk_masks(const uint64_t* bits, std::size_t n4, const mask_table& masks, Quad quad) {
    std::size_t k = 0;
    for (std::size_t word = 0; k < n4; ++word) {
        uint64_t m = bits[word];
        const std::size_t end = k + 64 < n4 ? k + 64 : n4;
        for (; k < end; k += 4, m >>= 4) {
            const unsigned t = masks.table[m & 15u];
            quad(k, static_cast<__mmask8>(t), static_cast<__mmask8>(t >> 8));
        }
    }
}

inline unsigned bit_at(const uint64_t* bits, std::size_t k) { return static_cast<unsigned>(bits[k / 64] >> (k % 64)) & 1u; }

// The states after the last multiple of 4, one at a time into the first
// partial sum, as the vector kernels do.
inline __m256d tail_state(double* to, __m256d t, unsigned x, emissions e, __m256d sum) {
    const __m256d w = _mm256_loadu_pd(e.weight[x]), p = _mm256_loadu_pd(e.pick[x]);
    _mm256_storeu_pd(to, _mm256_mul_pd(t, w));
    return _mm256_add_pd(sum, _mm256_mul_pd(t, p));
}

// Four states' values t01 (states k, k + 1) and t23 (k + 2, k + 3) given the
// block's emission: the carriers under masks k01 and k23 add their value to
// the partial sums a01 and a23 and have it multiplied by the ratio; the
// results go to `to`.
inline void emit_quad(double* to, __m512d t01, __m512d t23, __mmask8 k01, __mmask8 k23, const mask_table& masks,
                      __m512d& a01, __m512d& a23) {
    a01 = _mm512_mask_add_pd(a01, k01, a01, t01);
    a23 = _mm512_mask_add_pd(a23, k23, a23, t23);
    _mm512_storeu_pd(to, _mm512_mask_mul_pd(t01, k01, t01, masks.ratio));
    _mm512_storeu_pd(to + 8, _mm512_mask_mul_pd(t23, k23, t23, masks.ratio));
}

// (a0 + a1) + (a2 + a3) from the halves of a01 and a23, a0 replaced by `first`.
inline void finish(__m256d first, __m512d a01, __m512d a23, double* sums) {
    double h01[8], h23[8];
    _mm512_storeu_pd(h01, a01);
    _mm512_storeu_pd(h23, a23);
    const __m256d s = _mm256_add_pd(_mm256_add_pd(first, _mm256_loadu_pd(h01 + 4)),
                                    _mm256_add_pd(_mm256_loadu_pd(h23), _mm256_loadu_pd(h23 + 4)));
    _mm256_storeu_pd(sums, s);
}

// States 0 and 1 of a vector are its low and high halves.
inline __m256d low_half(__m512d a) {
    double h[8];
    _mm512_storeu_pd(h, a);
    return _mm256_loadu_pd(h);
}

// The four lanes' values twice: the same term for both states of a vector.
inline __m512d twice(const double* v) {
    const double w[8] = {v[0], v[1], v[2], v[3], v[0], v[1], v[2], v[3]};
    return _mm512_loadu_pd(w);
}

}  // namespace

void transition_emit(double* out, const double* in, std::size_t n, double stay, const double* add, emissions e,
                     const uint64_t* bits, double* sums) {
    const mask_table masks(e);
    const __m512d vs = _mm512_set1_pd(stay);
    const __m512d va = twice(add);
    __m512d a01 = _mm512_setzero_pd(), a23 = a01;
    const std::size_t n4 = n & ~std::size_t(3);
    walk_masks(bits, n4, masks, [&](std::size_t k, __mmask8 k01, __mmask8 k23) {
        const __m512d t01 = _mm512_add_pd(_mm512_mul_pd(vs, _mm512_loadu_pd(in + 4 * k)), va);
        const __m512d t23 = _mm512_add_pd(_mm512_mul_pd(vs, _mm512_loadu_pd(in + 4 * k + 8)), va);
        emit_quad(out + 4 * k, t01, t23, k01, k23, masks, a01, a23);
    });
    std::size_t k = n4;
    __m256d a0 = low_half(a01);
    const __m256d vs4 = _mm256_set1_pd(stay), va4 = _mm256_loadu_pd(add);
    for (; k < n; ++k)
        a0 = tail_state(out + 4 * k, _mm256_add_pd(_mm256_mul_pd(vs4, _mm256_loadu_pd(in + 4 * k)), va4),
                        bit_at(bits, k), e, a0);
    finish(a0, a01, a23, sums);
}

void emit(double* v, std::size_t n, emissions e, const uint64_t* bits, double* sums) {
    const mask_table masks(e);
    __m512d a01 = _mm512_setzero_pd(), a23 = a01;
    const std::size_t n4 = n & ~std::size_t(3);
    walk_masks(bits, n4, masks, [&](std::size_t k, __mmask8 k01, __mmask8 k23) {
        emit_quad(v + 4 * k, _mm512_loadu_pd(v + 4 * k), _mm512_loadu_pd(v + 4 * k + 8), k01, k23, masks, a01, a23);
    });
    std::size_t k = n4;
    __m256d a0 = low_half(a01);
    for (; k < n; ++k) a0 = tail_state(v + 4 * k, _mm256_loadu_pd(v + 4 * k), bit_at(bits, k), e, a0);
    finish(a0, a01, a23, sums);
}

void backward_posterior(double* beta, const double* row, double* post, std::size_t n, double stay, const double* add,
                        emissions next, const uint64_t* bits, double* sums, double* carried) {
    const __m512d vs = _mm512_set1_pd(stay);
    const __m512d va = twice(add);
    const __m256d vs4 = _mm256_set1_pd(stay), va4 = _mm256_loadu_pd(add);
    __m512d a01 = _mm512_setzero_pd(), a23 = a01;
    const std::size_t n4 = n & ~std::size_t(3);
    std::size_t k = 0;
    // Two states of beta's new value, their posterior into post and its sum.
    auto pair = [&](std::size_t i, __m512d& sum) {
        const __m512d b = _mm512_add_pd(_mm512_mul_pd(vs, _mm512_loadu_pd(beta + 4 * i)), va);
        const __m512d r = _mm512_mul_pd(_mm512_loadu_pd(row + 4 * i), b);
        _mm512_storeu_pd(post + 4 * i, r);
        sum = _mm512_add_pd(sum, r);
        return b;
    };
    auto one = [&](std::size_t i, __m256d& sum) {
        const __m256d b = _mm256_add_pd(_mm256_mul_pd(vs4, _mm256_loadu_pd(beta + 4 * i)), va4);
        const __m256d r = _mm256_mul_pd(_mm256_loadu_pd(row + 4 * i), b);
        _mm256_storeu_pd(post + 4 * i, r);
        sum = _mm256_add_pd(sum, r);
        return b;
    };
    if (next.weight) {
        const mask_table masks(next);
        __m512d c01 = _mm512_setzero_pd(), c23 = c01;
        walk_masks(bits, n4, masks, [&](std::size_t i, __mmask8 k01, __mmask8 k23) {
            const __m512d b01 = pair(i, a01), b23 = pair(i + 2, a23);
            emit_quad(beta + 4 * i, b01, b23, k01, k23, masks, c01, c23);
        });
        k = n4;
        __m256d a0 = low_half(a01), c0 = low_half(c01);
        for (; k < n; ++k) c0 = tail_state(beta + 4 * k, one(k, a0), bit_at(bits, k), next, c0);
        finish(c0, c01, c23, carried);
        finish(a0, a01, a23, sums);
        return;
    }
    for (; k < n4; k += 4) {
        _mm512_storeu_pd(beta + 4 * k, pair(k, a01));
        _mm512_storeu_pd(beta + 4 * k + 8, pair(k + 2, a23));
    }
    __m256d a0 = low_half(a01);
    for (; k < n; ++k) _mm256_storeu_pd(beta + 4 * k, one(k, a0));
    finish(a0, a01, a23, sums);
}

#else
// Built for a processor family without AVX-512 (best_simd() never picks this
// pass there): the vector kernels, so that the names still link.
typedef double v4d_avx512 __attribute__((vector_size(32)));

namespace {
v4d_avx512 vec(const double* v) { return v4d_avx512{v[0], v[1], v[2], v[3]}; }
void put(double* to, v4d_avx512 v) {
    for (int l = 0; l < 4; ++l) to[l] = v[l];
}
}  // namespace

void transition_emit(double* out, const double* in, std::size_t n, double stay, const double* add, emissions e,
                     const uint64_t* bits, double* sums) {
    const v4d_avx512 w[2] = {vec(e.weight[0]), vec(e.weight[1])}, p[2] = {vec(e.pick[0]), vec(e.pick[1])};
    put(sums, lanes_transition_emit<v4d_avx512>(out, in, n, stay, vec(add), w, p, bits));
}

void emit(double* v, std::size_t n, emissions e, const uint64_t* bits, double* sums) {
    const v4d_avx512 w[2] = {vec(e.weight[0]), vec(e.weight[1])}, p[2] = {vec(e.pick[0]), vec(e.pick[1])};
    put(sums, lanes_emit<v4d_avx512>(v, n, w, p, bits));
}

void backward_posterior(double* beta, const double* row, double* post, std::size_t n, double stay, const double* add,
                        emissions next, const uint64_t* bits, double* sums, double* carried) {
    v4d_avx512 c = {0, 0, 0, 0};
    if (next.weight) {
        const v4d_avx512 w[2] = {vec(next.weight[0]), vec(next.weight[1])},
                         p[2] = {vec(next.pick[0]), vec(next.pick[1])};
        put(sums, lanes_backward_posterior<v4d_avx512>(beta, row, post, n, stay, vec(add), w, p, bits, &c));
        put(carried, c);
    } else {
        put(sums, lanes_backward_posterior<v4d_avx512>(beta, row, post, n, stay, vec(add), nullptr, nullptr, nullptr,
                                                      &c));
    }
}
#endif

// lane_pass's kernels through the functions above.
struct kernels {
    typedef v4d_avx512 V;
    static emissions of(const V* weight, const V* pick) {
        return {reinterpret_cast<const double(*)[4]>(weight), reinterpret_cast<const double(*)[4]>(pick)};
    }
    static V transition_emit(double* out, const double* in, std::size_t n, double stay, V add, const V* weight,
                             const V* pick, const uint64_t* bits) {
        V s;
        masked::transition_emit(out, in, n, stay, reinterpret_cast<const double*>(&add), of(weight, pick), bits,
                                reinterpret_cast<double*>(&s));
        return s;
    }
    static V emit(double* v, std::size_t n, const V* weight, const V* pick, const uint64_t* bits) {
        V s;
        masked::emit(v, n, of(weight, pick), bits, reinterpret_cast<double*>(&s));
        return s;
    }
    static V backward_posterior(double* beta, const double* row, double* post, std::size_t n, double stay, V add,
                                const V* weight, const V* pick, const uint64_t* bits, V* carried) {
        V s;
        masked::backward_posterior(beta, row, post, n, stay, reinterpret_cast<const double*>(&add),
                                   weight ? of(weight, pick) : emissions{nullptr, nullptr}, bits,
                                   reinterpret_cast<double*>(&s), reinterpret_cast<double*>(carried));
        return s;
    }
};

}  // namespace masked

bool impute_avx512(job& j) { return run_pass<masked::kernels::V, masked::kernels>(j); }

}  // namespace lanes
