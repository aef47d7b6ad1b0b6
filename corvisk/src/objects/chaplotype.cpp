#include "objects/chaplotype.h"

#include <cstdint>
#include <cstring>

const int distance_lookup[256] = {
    0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5, 2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5, 2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6, 3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5, 2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6, 3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6, 3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7, 4, 5, 5, 6, 5, 6, 6, 7, 5, 6, 6, 7, 6, 7, 7, 8,
};

namespace {

const int BEYOND_BOUND = 1000000000;

// Distances over a byte range, eight bytes at a time with a 64-bit popcount
// and the remaining bytes through the table, counting only the bits of
// `bits` (one byte value repeated eight times). The sums are the same as the
// byte-by-byte sums; the bounded form tests the bound after every word, which
// gives the same answer because the running count never decreases.
template <bool BOUNDED>
__attribute__((always_inline)) inline int xorCount(const unsigned char* a, const unsigned char* b,
                                                   size_t nb, int bound, uint64_t bits) {
    int d = 0;
    size_t i = 0;
    for (; i + 8 <= nb; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        d += __builtin_popcountll((x ^ y) & bits);
        if (BOUNDED && d > bound) return BEYOND_BOUND;
    }
    for (; i < nb; ++i) {
        d += distance_lookup[(a[i] ^ b[i]) & (unsigned char)bits];
        if (BOUNDED && d > bound) return BEYOND_BOUND;
    }
    return d;
}

const uint64_t ALL_BITS = ~(uint64_t)0;

__attribute__((target("popcnt"))) int countHw(const unsigned char* a, const unsigned char* b,
                                               size_t nb, uint64_t bits) {
    return xorCount<false>(a, b, nb, 0, bits);
}
__attribute__((target("popcnt"))) int countHwBounded(const unsigned char* a,
                                                      const unsigned char* b, size_t nb,
                                                      int bound) {
    return xorCount<true>(a, b, nb, bound, ALL_BITS);
}
int countSw(const unsigned char* a, const unsigned char* b, size_t nb, uint64_t bits) {
    return xorCount<false>(a, b, nb, 0, bits);
}
int countSwBounded(const unsigned char* a, const unsigned char* b, size_t nb, int bound) {
    return xorCount<true>(a, b, nb, bound, ALL_BITS);
}

// The processor's popcount instruction is used when it has one; the test is
// made once (a plain runtime check rather than an ifunc, which thread
// sanitizer builds do not support). Never in a build without the fast paths.
bool hasPopcnt() {
#if !defined(NO_FAST_PATHS)
    static const bool v = __builtin_cpu_supports("popcnt");
    return v;
#else
    return false;
#endif
}

inline int count(const unsigned char* a, const unsigned char* b, size_t nb, uint64_t bits = ALL_BITS) {
    return hasPopcnt() ? countHw(a, b, nb, bits) : countSw(a, b, nb, bits);
}
inline int countBounded(const unsigned char* a, const unsigned char* b, size_t nb, int bound) {
    return hasPopcnt() ? countHwBounded(a, b, nb, bound) : countSwBounded(a, b, nb, bound);
}

// Distances of NC candidates c[] to o0 and o1 over nb bytes, eight bytes at a
// time, then byte by byte; d[k] (candidate k % NC against o(k / NC)) is the
// exact count, or a value above bound once the scan has stopped early because
// every count had passed it. Counts never decrease, so a count above bound
// after some word is above bound at the end: the caller's test "count >
// bound" gives the same answer as testing after every byte.
template <int NC>
__attribute__((always_inline)) inline void xorCountPairs(const unsigned char* const* c, const unsigned char* o0,
                                                         const unsigned char* o1, size_t nb, int bound, int* d) {
    for (int k = 0; k < 2 * NC; k++) d[k] = 0;
    size_t i = 0;
    for (; i + 8 <= nb; i += 8) {
        uint64_t x0, x1;
        std::memcpy(&x0, o0 + i, 8);
        std::memcpy(&x1, o1 + i, 8);
        bool all_above = true;
        for (int k = 0; k < NC; k++) {
            uint64_t y;
            std::memcpy(&y, c[k] + i, 8);
            d[k] += __builtin_popcountll(x0 ^ y);
            d[NC + k] += __builtin_popcountll(x1 ^ y);
            all_above = all_above && d[k] > bound && d[NC + k] > bound;
        }
        if (all_above) return;
    }
    for (; i < nb; ++i)
        for (int k = 0; k < NC; k++) {
            d[k] += distance_lookup[o0[i] ^ c[k][i]];
            d[NC + k] += distance_lookup[o1[i] ^ c[k][i]];
        }
}

template <int NC>
__attribute__((target("popcnt"))) void countPairsHw(const unsigned char* const* c, const unsigned char* o0,
                                                     const unsigned char* o1, size_t nb, int bound, int* d) {
    xorCountPairs<NC>(c, o0, o1, nb, bound, d);
}
template <int NC>
void countPairsSw(const unsigned char* const* c, const unsigned char* o0, const unsigned char* o1, size_t nb,
                  int bound, int* d) {
    xorCountPairs<NC>(c, o0, o1, nb, bound, d);
}

template <int NC>
void boundedPairs(const chaplotype* const* c, const chaplotype& o0, const chaplotype& o1, int from, int to,
                  int bound, int* d) {
    const int b0 = from >> 3, b1 = to >> 3;
    if (b0 > b1) {
        for (int k = 0; k < 2 * NC; k++) d[k] = 0;
        return;
    }
    const unsigned char* cb[NC];
    for (int k = 0; k < NC; k++) cb[k] = c[k]->bytes.data() + b0;
    const size_t nb = (size_t)(b1 - b0 + 1);
    if (hasPopcnt())
        countPairsHw<NC>(cb, o0.bytes.data() + b0, o1.bytes.data() + b0, nb, bound, d);
    else
        countPairsSw<NC>(cb, o0.bytes.data() + b0, o1.bytes.data() + b0, nb, bound, d);
    for (int k = 0; k < 2 * NC; k++)
        if (d[k] > bound) d[k] = BEYOND_BOUND;
}

}  // namespace

void hammingPairs(const chaplotype& c0, const chaplotype& c1, const chaplotype& o0, const chaplotype& o1,
                  int from, int to, int bound, int d[4]) {
    const chaplotype* c[2] = {&c0, &c1};
    boundedPairs<2>(c, o0, o1, from, to, bound, d);
}

void hammingPair(const chaplotype& c, const chaplotype& o0, const chaplotype& o1, int from, int to, int bound,
                 int d[2]) {
    const chaplotype* cc[1] = {&c};
    boundedPairs<1>(cc, o0, o1, from, to, bound, d);
}

chaplotype::chaplotype() : n(0) {}

chaplotype::chaplotype(unsigned int n_) : bytes(nbytes(n_), 0), n(n_) {}

chaplotype::chaplotype(const std::vector<bool>& v) : chaplotype(v, (unsigned int)v.size()) {}

chaplotype::chaplotype(const std::vector<bool>& v, unsigned int used)
    : bytes(nbytes((unsigned int)v.size()), 0), n((unsigned int)v.size()) {
    const unsigned int m = used < n ? used : n;
    for (unsigned int i = 0; i < m; i++)
        if (v[i]) set((int)i, true);
}

void chaplotype::clear() {
    std::vector<unsigned char>().swap(bytes);
    n = 0;
}

void chaplotype::push_back(const std::vector<bool>& v) {
    if (v.empty()) return;
    const unsigned int old = n;
    resize(n + (unsigned int)v.size());
    for (size_t i = 0; i < v.size(); i++)
        if (v[i]) set((int)(old + i), true);
}

void chaplotype::resize(unsigned int m) {
    bytes.resize(nbytes(m), 0);
    // Shrinking must leave the spare bits of the new last byte at 0.
    if (m < n && (m & 7)) bytes[m >> 3] &= (unsigned char)((1u << (m & 7)) - 1);
    n = m;
}

void chaplotype::copySites(int dst_from, const chaplotype& src, int src_from, int len) {
    // Runs of up to 56 sites: gathered from at most 8 source bytes into one
    // word, then written into at most 8 destination bytes under a mask, so no
    // bit outside the destination range (the spare bits included) changes.
    const int CHUNK = 56;
    for (int p = 0; p < len; p += CHUNK) {
        const int k = len - p < CHUNK ? len - p : CHUNK;
        const int s = src_from + p, d = dst_from + p;
        const unsigned char* sb = src.bytes.data() + (s >> 3);
        const int snb = ((s & 7) + k + 7) >> 3;
        uint64_t v = 0;
        for (int b = 0; b < snb; b++) v |= (uint64_t)sb[b] << (8 * b);
        v = (v >> (s & 7)) & (((uint64_t)1 << k) - 1);

        unsigned char* db = bytes.data() + (d >> 3);
        const int dnb = ((d & 7) + k + 7) >> 3;
        uint64_t w = 0;
        for (int b = 0; b < dnb; b++) w |= (uint64_t)db[b] << (8 * b);
        const uint64_t mask = (((uint64_t)1 << k) - 1) << (d & 7);
        w = (w & ~mask) | (v << (d & 7));
        for (int b = 0; b < dnb; b++) db[b] = (unsigned char)(w >> (8 * b));
    }
}

int chaplotype::hamming(const chaplotype& other) const {
    return count(bytes.data(), other.bytes.data(), bytes.size());
}

int chaplotype::hamming(const chaplotype& other, int from, int to) const {
    const int b0 = from >> 3, b1 = to >> 3;
    if (b0 > b1) return 0;
    return count(bytes.data() + b0, other.bytes.data() + b0, (size_t)(b1 - b0 + 1));
}

int chaplotype::hamming(const chaplotype& other, int from, int to, int bound) const {
    const int b0 = from >> 3, b1 = to >> 3;
    if (b0 > b1) return 0;
    return countBounded(bytes.data() + b0, other.bytes.data() + b0, (size_t)(b1 - b0 + 1), bound);
}

int chaplotype::hammingBit(const chaplotype& other, int first, int nb, int bit) const {
    if (nb <= 0) return 0;
    return count(bytes.data() + first, other.bytes.data() + first, (size_t)nb, 0x0101010101010101ULL << bit);
}

int chaplotype::perfectmatch(const chaplotype& other, int from, int to, int) const {
    int best = 0, run = 0;
    for (int b = from >> 3; b <= (to >> 3); b++) {
        if (bytes[b] == other.bytes[b]) {
            run += 8;
            if (run > best) best = run;
        } else
            run = 0;
    }
    return best;
}

void chaplotype::switcherror(const chaplotype& a, const chaplotype& b, int from, int to,
                             int& switches, int& mismatches) const {
    switches = mismatches = 0;
    int follow = -1;  // -1 not started, 0 following a, 1 following b
    for (int s = from; s <= to; s++) {
        const int t = get(s), av = a.get(s), bv = b.get(s);
        if (t != av && t != bv) {
            mismatches++;
            continue;
        }
        if (follow < 0) {
            follow = (t == bv) ? 1 : 0;
        } else if (follow == 0 && t != av) {
            switches++;
            follow = 1;
        } else if (follow == 1 && t != bv) {
            switches++;
            follow = 0;
        }
    }
}

void switcherror(const chaplotype& p, const chaplotype& q, const chaplotype& r, const chaplotype& s,
                 int from, int to, int& switches, int& mismatches) {
    switches = mismatches = 0;
    int follow = -1;  // -1 not started, 0 p follows r, 1 p follows s
    for (int i = from; i <= to; i++) {
        const int pv = p.get(i), qv = q.get(i), rv = r.get(i), sv = s.get(i);
        if (pv + qv != rv + sv) {
            mismatches++;
            continue;
        }
        if (follow < 0) {
            follow = (rv == qv) ? 1 : 0;
        } else if (follow == 0 && pv != rv) {
            switches++;
            follow = 1;
        } else if (follow == 1 && pv != sv) {
            switches++;
            follow = 0;
        }
    }
}

std::string chaplotype::toString() const {
    std::string s(n, '0');
    for (unsigned int i = 0; i < n; i++)
        if (get((int)i)) s[i] = '1';
    return s;
}
