// Choice of the conditioning haplotypes of one window by Hamming distance: a
// bounded max-heap keeps the K closest candidates. The distances of study
// haplotypes are abandoned as soon as they exceed the worst one kept; those of
// the reference haplotypes are counted in full, all in one pass, and then
// offered in order under the same bound.
#include "objects/genhap_set.h"

#include "utils/putils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

const int NO_BOUND = 1000000000;

// The heap of the current selection. One per thread, reused by every call
// (it never holds more than K + 2 entries), so a selection allocates nothing
// once the thread has made its first one.
class selection {
public:
    selection(int K_) : heap(scratch()), K(K_) { heap.clear(); }

    // Distance a candidate must beat: the worst kept one once K are kept.
    int bound() const { return ((int)heap.size() < K || heap.empty()) ? NO_BOUND : heap.front().distance; }
    void push(int index, int distance) {
        heap.push_back(haplotype_distance{index, distance});
        std::push_heap(heap.begin(), heap.end());
    }
    void trim() {
        while ((int)heap.size() > K) pop();
    }
    // Keeps a copy of the heap's layout, and tells whether the layout is
    // that copy's again.
    void remember() { saved().assign(heap.begin(), heap.end()); }
    bool unchanged() const {
        const std::vector<haplotype_distance>& s = saved();
        return s.size() == heap.size() &&
               std::equal(s.begin(), s.end(), heap.begin(), [](const haplotype_distance& a, const haplotype_distance& b) {
                   return a.index == b.index && a.distance == b.distance;
               });
    }
    // idxH lists the kept haplotypes from the largest distance to the
    // smallest; returns the smallest distance, at most to - from.
    int result(int from, int to, std::vector<int>& idxH) {
        idxH.clear();
        int m = to - from;
        while (!heap.empty()) {
            idxH.push_back(heap.front().index);
            m = std::min(m, heap.front().distance);
            pop();
        }
        return m;
    }

private:
    static std::vector<haplotype_distance>& scratch() {
        thread_local std::vector<haplotype_distance> h;
        return h;
    }
    static std::vector<haplotype_distance>& saved() {
        thread_local std::vector<haplotype_distance> h;
        return h;
    }
    void pop() {
        std::pop_heap(heap.begin(), heap.end());
        heap.pop_back();
    }

    std::vector<haplotype_distance>& heap;
    const int K;
};

// The two haplotypes l0 and l1 of another individual as candidates: each
// takes the side (own haplotype o0 or o1) it is closer to; when they take
// different sides a random draw decides which of them enter.
void consider_pair(selection& S, const std::vector<chaplotype>& H, int l0, int l1, const chaplotype& o0,
                   const chaplotype& o1, int from, int to) {
    const int B = S.bound();
    int d[4];  // l0-o0, l1-o0, l0-o1, l1-o1
    hammingPairs(H[l0], H[l1], o0, o1, from, to, B, d);
    int side0 = -1, dist0 = 0, side1 = -1, dist1 = 0;
    if (d[0] < B) {
        side0 = 0;
        dist0 = d[0];
    }
    if (d[2] < B && (side0 < 0 || d[2] < d[0])) {
        side0 = 1;
        dist0 = d[2];
    }
    if (d[1] < B) {
        side1 = 0;
        dist1 = d[1];
    }
    if (d[3] < B && (side1 < 0 || d[3] < d[1])) {
        side1 = 1;
        dist1 = d[3];
    }
    bool take0 = side0 >= 0, take1 = side1 >= 0;
    if (take0 && take1 && side0 != side1) {
        const int r = non_overlapping_hamming_distance(H[l0], H[l1], o0, o1, from, to);
        take0 = r == 2 || r == 0;
        take1 = r == 2 || r == 1;
    }
    if (take0) S.push(l0, dist0);
    if (take1) S.push(l1, dist1);
    S.trim();
}

// The reference haplotypes v = first to first + n - 1, in order, each offered
// twice, with its distance to each own haplotype, whatever the distances: the
// heap drops the worst. Their exact distances are counted first, in one pass
// (from the packed copy when it covers them); a distance above the bound in
// force when its haplotype is offered is offered as NO_BOUND, exactly as a
// bounded count reports it.
void consider_references(selection& S, const genhap_set& GH, int first, int n, const chaplotype& o0,
                         const chaplotype& o1, int from, int to) {
    if (n <= 0) return;
    thread_local std::vector<int> dist;
    if (dist.size() < 2 * (size_t)n) dist.resize(2 * (size_t)n);
    int* d0 = dist.data();
    int* d1 = d0 + n;
    const std::vector<chaplotype>& H = GH.vecH;
    const size_t nb = o0.bytes.size();
    if (GH.reference.covers(first, (int)H.size() - first, nb) && o1.bytes.size() == nb && (size_t)(to >> 3) < nb) {
        GH.reference.distances(o0, o1, from, to, n, d0, d1);
    } else {
        for (int r = 0; r < n; r++) {
            d0[r] = o0.hamming(H[first + r], from, to);
            d1[r] = o1.hamming(H[first + r], from, to);
        }
    }
    // A haplotype farther than the bound from both own haplotypes, offered
    // to a full heap, enters twice above every kept entry and leaves again:
    // the kept entries stay, but their layout in the heap (which decides
    // later ties) can move. The move depends on the layout only, so once such
    // an offer has left the layout as it was, so does every later one until
    // another offer changes the heap: those are skipped.
    bool settled = false;
    for (int r = 0; r < n; r++) {
        const int B = S.bound();
        const bool far = B != NO_BOUND && d0[r] > B && d1[r] > B;
        if (far && settled) continue;
        if (far) S.remember();
        S.push(first + r, d0[r] > B ? NO_BOUND : d0[r]);
        S.push(first + r, d1[r] > B ? NO_BOUND : d1[r]);
        S.trim();
        settled = far && S.unchanged();
    }
}

}  // namespace

int genhap_set::subsetHaplotypes_hamming(int ind, int K, int from, int to, std::vector<int>& idxH) {
    selection S(K);
    const int N = (int)vecG.size();
    const chaplotype& o0 = vecH[2 * ind];
    const chaplotype& o1 = vecH[2 * ind + 1];
    for (int i = 0; i < N; i++)
        if (i != ind) consider_pair(S, vecH, 2 * i, 2 * i + 1, o0, o1, from, to);
    consider_references(S, *this, 2 * N, (int)vecH.size() - 2 * N, o0, o1, from, to);
    return S.result(from, to, idxH);
}

int genhap_set::subsetHaplotypes_hamming(std::vector<bool>& mask, int ind, int K, int from, int to,
                                         std::vector<int>& idxH) {
    selection S(K);
    const int N = (int)vecG.size();
    const int n_mask = (int)std::min(mask.size(), vecH.size());
    const chaplotype& o0 = vecH[2 * ind];
    const chaplotype& o1 = vecH[2 * ind + 1];
    // Bits beyond the mask count as clear.
    auto allowed = [&](int l) { return l < n_mask && mask[l]; };
    for (int i = 0; i < N; i++) {
        const bool b0 = allowed(2 * i), b1 = allowed(2 * i + 1);
        if (b0 && b1) {
            consider_pair(S, vecH, 2 * i, 2 * i + 1, o0, o1, from, to);
        } else if (b0 || b1) {
            const int l = b0 ? 2 * i : 2 * i + 1;
            const int B = S.bound();
            int d[2];
            hammingPair(vecH[l], o0, o1, from, to, B, d);
            const int dist = d[0] <= d[1] ? d[0] : d[1];
            if (dist < B) S.push(l, dist);
            S.trim();
        }
    }
    consider_references(S, *this, 2 * N, n_mask - 2 * N, o0, o1, from, to);
    return S.result(from, to, idxH);
}

void non_overlapping_counts(const chaplotype& c1, const chaplotype& c2, const chaplotype& o1, const chaplotype& o2,
                            int from, int to, long& A, long& B, long& C) {
    // Per site: e1 = (c1 == o1), e2 = (c2 == o2). A counts e1 and not e2, B
    // not e1 and e2, C both with c1 != c2 (both matching with all four alleles
    // equal tells nothing, and so does matching neither).
    A = B = C = 0;
    if (from <= to) {
        const int b0 = from >> 3, b1 = to >> 3;
        const unsigned char* p1 = c1.bytes.data();
        const unsigned char* p2 = c2.bytes.data();
        const unsigned char* q1 = o1.bytes.data();
        const unsigned char* q2 = o2.bytes.data();
        int b = b0;
        // The first byte, then whole words strictly inside the range, then the
        // remaining bytes (the first and last bytes are masked to the range).
        while (b <= b1) {
            if (b > b0 && b + 8 <= b1) {
                uint64_t x1, x2, y1, y2;
                std::memcpy(&x1, p1 + b, 8);
                std::memcpy(&x2, p2 + b, 8);
                std::memcpy(&y1, q1 + b, 8);
                std::memcpy(&y2, q2 + b, 8);
                const uint64_t e1 = ~(x1 ^ y1), e2 = ~(x2 ^ y2);
                A += __builtin_popcountll(e1 & ~e2);
                B += __builtin_popcountll(~e1 & e2);
                C += __builtin_popcountll(e1 & e2 & (x1 ^ x2));
                b += 8;
                continue;
            }
            unsigned int m = 0xFF;
            if (b == b0) m &= (0xFFu << (from & 7)) & 0xFF;
            if (b == b1) m &= 0xFFu >> (7 - (to & 7));
            const unsigned int e1 = ~(unsigned int)(p1[b] ^ q1[b]) & m;
            const unsigned int e2 = ~(unsigned int)(p2[b] ^ q2[b]) & m;
            A += distance_lookup[e1 & ~e2 & 0xFF];
            B += distance_lookup[~e1 & e2 & 0xFF];
            C += distance_lookup[e1 & e2 & (unsigned int)(p1[b] ^ p2[b])];
            b++;
        }
    }
}

int non_overlapping_hamming_distance(const chaplotype& c1, const chaplotype& c2, const chaplotype& o1,
                                     const chaplotype& o2, int from, int to) {
    long A, B, C;
    non_overlapping_counts(c1, c2, o1, o2, from, to, A, B, C);
    double r[2];  // r1 then r2, under one hold of the generator's lock
    putils::getRandom(r, 2);
    const bool take_first = A + C > 0 && (double)A / (double)(A + C) > r[0];
    const bool take_second = B + C > 0 && (double)B / (double)(B + C) > r[1];
    if (take_first && take_second) return 2;
    if (take_first) return 0;
    if (take_second) return 1;
    return -1;
}
