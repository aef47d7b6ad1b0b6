// One two-way k-means split of a cluster over the sampled sites of a window.
//
// A haplotype's distance to a centre is the float sum, byte by byte of the
// window, of (centre value - sampled allele)^2. The two values a byte can
// contribute (allele 0 or 1) are tabulated once per pass, and the sampled
// alleles of the split's members are packed 64 members to a word, so one
// pass reads a word per byte for 64 members and adds the tabulated values
// lane by lane, in byte order for every member (the same sums as one member
// at a time).
#include "objects/haplotypeCluster.h"

#include "utils/lfile.h"
#include "utils/putils.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int popcount(uint64_t x) {
    return __builtin_popcountll(x);
}

// Every bit of the first n of `words` words.
void setFirst(uint64_t* w, int words, int n) {
    for (int k = 0; k < words; k++) {
        const int left = n - 64 * k;
        w[k] = left >= 64 ? ~0ULL : (left <= 0 ? 0ULL : ((1ULL << left) - 1));
    }
}

#if defined(__SSE2__)
// Lane masks of a 4-bit group: lane i is all ones when bit i is set.
struct nibble_masks {
    alignas(16) uint32_t m[16][4];
    nibble_masks() {
        for (int v = 0; v < 16; v++)
            for (int i = 0; i < 4; i++) m[v][i] = ((v >> i) & 1) ? 0xFFFFFFFFu : 0u;
    }
};
const nibble_masks NIBBLES;
#endif

// Distances of 64 members (block `c`, one word per byte) to both centres:
// d0[j] and d1[j] = sum over bytes b, in order, of tab0/tab1[2b + allele].
void blockDistances(const uint64_t* c, int bytes, const float* tab0, const float* tab1, float* d0, float* d1) {
#if defined(__SSE2__)
    __m128 a0[16], a1[16];
    for (int g = 0; g < 16; g++) a0[g] = a1[g] = _mm_setzero_ps();
    for (int b = 0; b < bytes; b++) {
        const uint64_t x = c[b];
        const __m128 p0 = _mm_set1_ps(tab0[2 * b]), q0 = _mm_set1_ps(tab0[2 * b + 1]);
        const __m128 p1 = _mm_set1_ps(tab1[2 * b]), q1 = _mm_set1_ps(tab1[2 * b + 1]);
        for (int g = 0; g < 16; g++) {
            const __m128 m = _mm_load_ps(reinterpret_cast<const float*>(NIBBLES.m[(x >> (4 * g)) & 15]));
            a0[g] = _mm_add_ps(a0[g], _mm_or_ps(_mm_and_ps(m, q0), _mm_andnot_ps(m, p0)));
            a1[g] = _mm_add_ps(a1[g], _mm_or_ps(_mm_and_ps(m, q1), _mm_andnot_ps(m, p1)));
        }
    }
    for (int g = 0; g < 16; g++) {
        _mm_storeu_ps(d0 + 4 * g, a0[g]);
        _mm_storeu_ps(d1 + 4 * g, a1[g]);
    }
#else
    for (int j = 0; j < 64; j++) d0[j] = d1[j] = 0.0f;
    for (int b = 0; b < bytes; b++) {
        const uint64_t x = c[b];
        for (int j = 0; j < 64; j++) {
            const int a = (int)((x >> j) & 1);
            d0[j] += tab0[2 * b + a];
            d1[j] += tab1[2 * b + a];
        }
    }
#endif
}

}  // namespace

int haplotypeCluster::ham(int i, int j) const {
    return set->vecH[i].hammingBit(set->vecH[j], site_from / 8, nsites / 8, offset);
}

void haplotypeCluster::extract(workspace& ws, int lo, int n) {
    const int bytes = nsites / 8, words = (n + 63) / 64;
    ws.cols.assign((size_t)words * bytes, 0);
    for (int j = 0; j < n; j++) {
        const unsigned char* p = set->vecH[ws.order[lo + j]].bytes.data() + site_from / 8;
        uint64_t* c = &ws.cols[(size_t)(j >> 6) * bytes];
        const int s = j & 63;
        for (int b = 0; b < bytes; b++) c[b] |= (uint64_t)((p[b] >> offset) & 1) << s;
    }
    ws.ones.assign(bytes, 0);
    for (int w = 0; w < words; w++) {
        const uint64_t* c = &ws.cols[(size_t)w * bytes];
        for (int b = 0; b < bytes; b++) ws.ones[b] += popcount(c[b]);
    }
}

std::pair<int, int> haplotypeCluster::kmeans(workspace& ws, int lo, int n) {
    offset = putils::getRandom(8);
    // One haplotype cannot be split.
    if (n < 2) return {n, 0};
    const int* member = &ws.order[lo];
    const int bytes = nsites / 8, words = (n + 63) / 64;

    // Seeds: the most distant of a hundred random pairs of members (more
    // while every pair drawn is identical), unless the draws meet every
    // member first: then the cluster is not split.
    ws.seen.assign(words, 0);
    int n_seen = 0;
    auto draw = [&](bool recorded) {
        const int r = putils::getRandom(n);
        if (recorded && !((ws.seen[r >> 6] >> (r & 63)) & 1)) {
            ws.seen[r >> 6] |= 1ULL << (r & 63);
            n_seen++;
        }
        return r;
    };
    int idx1 = draw(true), idx2 = draw(true);
    while (idx2 == idx1) idx2 = draw(false);
    int maxdist = ham(member[idx1], member[idx2]);
    for (int tries = 0;;) {
        const int tmp1 = draw(true);
        int tmp2 = draw(true);
        while (tmp2 == tmp1) tmp2 = draw(false);
        const int d = ham(member[tmp1], member[tmp2]);
        if (d > maxdist) {
            idx1 = tmp1;
            idx2 = tmp2;
            maxdist = d;
        }
        if (n_seen == n) return {n, 0};
        tries++;
        if (maxdist > 0 && tries >= 100) break;
    }
    corvisk_assert(idx1 != idx2);
    corvisk_assert(maxdist > 0);

    extract(ws, lo, n);
    ws.mu.resize(2 * (size_t)bytes);
    float* mu0 = ws.mu.data();
    float* mu1 = mu0 + bytes;
    for (int b = 0; b < bytes; b++) {
        mu0[b] = (float)((ws.cols[(size_t)(idx1 >> 6) * bytes + b] >> (idx1 & 63)) & 1);
        mu1[b] = (float)((ws.cols[(size_t)(idx2 >> 6) * bytes + b] >> (idx2 & 63)) & 1);
    }

    // Every member starts in the first half. A pass tabulates each byte's
    // two contributions per centre, measures every member, sends it to the
    // first half when it is strictly closer to the first centre (ties go to
    // the second) and recomputes the centres as the mean alleles of the
    // halves. A half left empty has no centre: in the next pass every
    // member goes to the second half (as a comparison with an undefined
    // distance would send it).
    ws.half.assign(words, 0);
    ws.moved.resize(words);
    ws.table.resize(4 * (size_t)bytes);
    ws.dist.resize(2 * (size_t)n);
    ws.ones_half.resize(bytes);
    float* tab0 = ws.table.data();
    float* tab1 = tab0 + 2 * bytes;
    float* d0 = ws.dist.data();
    float* d1 = d0 + n;
    float block0[64], block1[64];
    int c0 = n, c1 = 0;
    bool centres = true;
    for (int iter = 0; iter < max_iter; iter++) {
        if (centres) {
            for (int b = 0; b < bytes; b++) {
                for (int a = 0; a < 2; a++) {
                    const double e0 = (double)mu0[b] - a, e1 = (double)mu1[b] - a;
                    tab0[2 * b + a] = (float)(e0 * e0);
                    tab1[2 * b + a] = (float)(e1 * e1);
                }
            }
            for (int w = 0; w < words; w++) {
                blockDistances(&ws.cols[(size_t)w * bytes], bytes, tab0, tab1, block0, block1);
                const int m = std::min(64, n - 64 * w);
                uint64_t second = 0;
                for (int j = 0; j < m; j++) {
                    d0[64 * w + j] = block0[j];
                    d1[64 * w + j] = block1[j];
                    if (!(block1[j] > block0[j])) second |= 1ULL << j;
                }
                ws.moved[w] = second;
            }
        } else {
            setFirst(ws.moved.data(), words, n);
        }
        int changes = 0;
        for (int w = 0; w < words; w++) changes += popcount(ws.moved[w] ^ ws.half[w]);
        ws.half.swap(ws.moved);

        // The centres: mean allele of each half, byte by byte.
        c1 = 0;
        for (int w = 0; w < words; w++) c1 += popcount(ws.half[w]);
        c0 = n - c1;
        std::fill(ws.ones_half.begin(), ws.ones_half.end(), 0);
        for (int w = 0; w < words; w++) {
            const uint64_t h = ws.half[w];
            if (!h) continue;
            const uint64_t* c = &ws.cols[(size_t)w * bytes];
            for (int b = 0; b < bytes; b++) ws.ones_half[b] += popcount(c[b] & h);
        }
        for (int b = 0; b < bytes; b++) {
            if (c0 > 0) mu0[b] = (float)(ws.ones[b] - ws.ones_half[b]) / (float)c0;
            if (c1 > 0) mu1[b] = (float)ws.ones_half[b] / (float)c1;
        }
        centres = c0 > 0 && c1 > 0;
        if (changes == 0) break;
    }
    corvisk_assert(c0 > 0 || c1 > 0);
    return {c0, c1};
}
