// Genotype graph: accumulation of transition probabilities, pruning of
// improbable transitions and merging of neighbouring segments.
#include <algorithm>
#include <cstdint>

#include "objects/genotype_graph.h"

bool compTransition(const std::pair<float, int>& a, const std::pair<float, int>& b) {
    return a.first > b.first;
}

void genotype_graph::store() {
    const int B = nBoundaries();
    for (int b = 0; b < B; b++) {
        const unsigned int f = trans_first[b], e = f + trans_count[b];
        double sum = 0.0;
        for (unsigned int t = f; t < e; t++) sum += prob_cur[t];
        if (sum == 0.0) continue;  // nothing written there: no 0 / 0
        for (unsigned int t = f; t < e; t++) prob_acc[t] = (float)(prob_acc[t] + prob_cur[t] / sum);
    }
}

void genotype_graph::normalize() {
    const int B = nBoundaries();
    for (int b = 0; b < B; b++) {
        const unsigned int f = trans_first[b], e = f + trans_count[b];
        double sum = 0.0;
        for (unsigned int t = f; t < e; t++) sum += prob_acc[t];
        if (sum == 0.0) continue;
        for (unsigned int t = f; t < e; t++) prob_acc[t] = (float)(prob_acc[t] / sum);
    }
}

void genotype_graph::sort() {
    std::vector<std::pair<float, int>> order;
    std::vector<unsigned char> bytes;
    const int B = nBoundaries();
    for (int b = 0; b < B; b++) {
        const int f = (int)trans_first[b], n = (int)trans_count[b];
        if (n == 0) continue;
        order.clear();
        for (int t = f; t < f + n; t++) order.emplace_back(prob_acc[t], t);
        // Stable, so transitions of equal probability keep their order.
        std::stable_sort(order.begin(), order.end(),
                         [](const std::pair<float, int>& a, const std::pair<float, int>& b) {
                             return compTransition(a, b);
                         });
        bytes.assign(trans.begin() + 2 * f, trans.begin() + 2 * (f + n));
        for (int j = 0; j < n; j++) {
            const int src = order[j].second - f;
            prob_acc[f + j] = order[j].first;
            trans[2 * (f + j)] = bytes[2 * src];
            trans[2 * (f + j) + 1] = bytes[2 * src + 1];
        }
    }
}

void genotype_graph::keepMostProbable(double threshold, std::vector<bool>& keep) const {
    if (threshold < 0) return;
    const int B = nBoundaries();
    for (int b = 0; b < B; b++) {
        const int f = (int)trans_first[b], n = (int)trans_count[b];
        if (n == 0) continue;
        keep[f] = true;
        double sum = prob_acc[f];
        for (int j = 0; j + 1 < n && sum <= threshold; j++) {
            keep[f + j + 1] = true;
            sum += prob_acc[f + j + 1];
        }
    }
}

namespace {

// A set of unordered pair keys (16 * min + max, so below 256).
struct KeySet {
    uint64_t w[4] = {0, 0, 0, 0};
    void clear() { w[0] = w[1] = w[2] = w[3] = 0; }
    void add(int k) { w[k >> 6] |= (uint64_t)1 << (k & 63); }
    bool has(int k) const { return (w[k >> 6] >> (k & 63)) & 1; }
    int count() const {
        return __builtin_popcountll(w[0]) + __builtin_popcountll(w[1]) + __builtin_popcountll(w[2]) +
               __builtin_popcountll(w[3]);
    }
};

}  // namespace

int genotype_graph::consolide(std::vector<bool>& keep) {
    int added = 0;
    const int B = nBoundaries();
    KeySet kept_left, kept_right;
    for (int i = 1; i < B; i++) {
        const int pf = (int)trans_first[i - 1], pe = pf + (int)trans_count[i - 1];
        const int f = (int)trans_first[i], e = f + (int)trans_count[i];

        // Every kept transition of boundary i - 1 must continue at boundary i.
        kept_left.clear();
        for (int u = f; u < e; u++)
            if (keep[u]) kept_left.add(leftKey(u));
        for (int t = pf; t < pe; t++) {
            if (!keep[t]) continue;
            const int key = rightKey(t);
            if (kept_left.has(key)) continue;
            int best = -1;
            for (int u = f; u < e; u++)
                if (leftKey(u) == key && (best < 0 || prob_acc[u] > prob_acc[best])) best = u;
            if (best >= 0) {
                keep[best] = true;
                kept_left.add(key);
                added++;
            }
        }

        // Every kept transition of boundary i must be reached from boundary i - 1.
        kept_right.clear();
        for (int t = pf; t < pe; t++)
            if (keep[t]) kept_right.add(rightKey(t));
        for (int u = f; u < e; u++) {
            if (!keep[u]) continue;
            const int key = leftKey(u);
            if (kept_right.has(key)) continue;
            int best = -1;
            for (int t = pf; t < pe; t++)
                if (rightKey(t) == key && (best < 0 || prob_acc[t] > prob_acc[best])) best = t;
            if (best >= 0) {
                keep[best] = true;
                kept_right.add(key);
                added++;
            }
        }
    }
    return added;
}

namespace {

const int NO_CANDIDATE = 255;
const int MERGE_MAX_BYTES = 10;
const int MERGE_MAX_DISTINCT = 8;
const int MERGE_MAX_AMBIGUOUS = 14;
const int ND = MERGE_MAX_DISTINCT + 1;  // distinct counts 0 .. 8

// Merge candidates by boundary, for the choice of the next merge. The choice
// scans the inner boundaries in order, takes the first candidate, and then
// moves to any later one with strictly fewer distinct bytes and no more
// ambiguous SNPs. Each step of that scan is a "first boundary after p with
// distinct < D and count <= C" query, answered here in logarithmic time by a
// segment tree holding, per node, the smallest count for each distinct value.
// Distinct values drop at each step, so a choice takes at most 9 queries and
// the whole merge loop stays near-linear in the number of segments.
class CandidateTree {
public:
    explicit CandidateTree(int n) {
        size = 1;
        while (size < n) size <<= 1;
        node.assign((size_t)2 * size * ND, (uint8_t)NO_CANDIDATE);
    }

    void set(int pos, int distinct, int count) {
        int i = size + pos;
        uint8_t* v = &node[(size_t)i * ND];
        for (int d = 0; d < ND; d++) v[d] = NO_CANDIDATE;
        if (distinct >= 0) v[distinct] = (uint8_t)count;
        for (i >>= 1; i >= 1; i >>= 1) {
            uint8_t* p = &node[(size_t)i * ND];
            const uint8_t* l = &node[(size_t)(2 * i) * ND];
            const uint8_t* r = &node[(size_t)(2 * i + 1) * ND];
            for (int d = 0; d < ND; d++) p[d] = std::min(l[d], r[d]);
        }
    }

    // First position > after holding a candidate with distinct < D and
    // count <= C; -1 when none.
    int firstAfter(int after, int D, int C) const { return descend(1, 0, size - 1, after, D, C); }

    // The (distinct, count) of a leaf.
    void at(int pos, int& distinct, int& count) const {
        const uint8_t* v = &node[(size_t)(size + pos) * ND];
        for (int d = 0; d < ND; d++)
            if (v[d] != NO_CANDIDATE) {
                distinct = d;
                count = v[d];
                return;
            }
        distinct = count = -1;
    }

private:
    bool fits(int i, int D, int C) const {
        const uint8_t* v = &node[(size_t)i * ND];
        for (int d = 0; d < D; d++)
            if (v[d] <= C) return true;
        return false;
    }
    int descend(int i, int lo, int hi, int after, int D, int C) const {
        if (hi <= after || !fits(i, D, C)) return -1;
        if (lo == hi) return lo;
        const int mid = (lo + hi) / 2;
        const int l = descend(2 * i, lo, mid, after, D, C);
        if (l >= 0) return l;
        return descend(2 * i + 1, mid + 1, hi, after, D, C);
    }

    int size;
    std::vector<uint8_t> node;
};

// The segments and boundaries of a graph while it is pruned and merged.
// Segments keep their first index for good (a merge keeps the left one) and
// boundary b keeps the index of the segment it precedes (S after the last).
// Lists that change are rewritten at the end of their arena.
struct MergeState {
    int S = 0;
    std::vector<int> next, prev;  // alive segments, in order (-1 at the ends)
    std::vector<uint8_t> hap_arena;  // one byte per allele
    std::vector<unsigned int> hap_off, nhap, nsnp;
    std::vector<int> namb;
    std::vector<uint8_t> byte_arena;
    std::vector<unsigned int> byte_off, byte_len;

    uint8_t* bytes(int b) { return byte_arena.data() + byte_off[b]; }
    const uint8_t* hap(int s, int h) const {
        return hap_arena.data() + hap_off[s] + (size_t)h * nsnp[s];
    }
    int boundaryAfter(int s) const { return next[s] < 0 ? S : next[s]; }
    void setBytes(int b, const std::vector<uint8_t>& v) {
        byte_off[b] = (unsigned int)byte_arena.size();
        byte_len[b] = (unsigned int)v.size();
        byte_arena.insert(byte_arena.end(), v.begin(), v.end());
    }

    // Merge test of the inner boundary before segment s: -1 when it is not a
    // candidate, else its number of distinct bytes (count = ambiguous SNPs of
    // both segments).
    int candidate(int s, int& count) {
        count = namb[prev[s]] + namb[s];
        const int len = (int)byte_len[s];
        if (len > MERGE_MAX_BYTES || count > MERGE_MAX_AMBIGUOUS) return -1;
        KeySet seen;
        const uint8_t* v = bytes(s);
        for (int i = 0; i < len; i++) seen.add(v[i]);
        const int d = seen.count();
        return d <= MERGE_MAX_DISTINCT ? d : -1;
    }
    void refresh(CandidateTree& tree, int s) {
        if (s <= 0 || s >= S || prev[s] < 0) return;
        int count = 0;
        const int d = candidate(s, count);
        tree.set(s, d, count);
    }

    // Merges segment R with its left neighbour L around the boundary before R.
    void merge(int R, std::vector<uint8_t>& out) {
        const int L = prev[R];
        const int Bn = boundaryAfter(R);
        const int nk = (int)byte_len[R];

        // One new haplotype per distinct junction byte, in order of first use.
        int code[256];
        for (int i = 0; i < 256; i++) code[i] = -1;
        int K[MERGE_MAX_BYTES];
        int nnew = 0;
        const unsigned int len = nsnp[L] + nsnp[R];
        const unsigned int off = (unsigned int)hap_arena.size();
        for (int i = 0; i < nk; i++) {
            const uint8_t v = bytes(R)[i];
            if (code[v] < 0) {
                code[v] = nnew++;
                const uint8_t* lh = hap(L, v & 15);
                const uint8_t* rh = hap(R, v >> 4);
                // Copy through a temporary: the arena may move while growing.
                std::vector<uint8_t> h(lh, lh + nsnp[L]);
                h.insert(h.end(), rh, rh + nsnp[R]);
                hap_arena.insert(hap_arena.end(), h.begin(), h.end());
            }
            K[i] = code[v];
        }

        // Boundary before L: its right pairs lie in L.
        out.clear();
        for (unsigned int t = 0; t < byte_len[L]; t += 2) {
            const int x = bytes(L)[t], y = bytes(L)[t + 1];
            const int a0 = x & 15, b0 = x >> 4, a1 = y & 15, b1 = y >> 4;
            for (int c = 0; c < nk; c += 2) {
                const int lo0 = bytes(R)[c] & 15, lo1 = bytes(R)[c + 1] & 15;
                const int K0 = K[c], K1 = K[c + 1];
                if (b0 == lo0 && b1 == lo1) {
                    out.push_back((uint8_t)(K0 * 16 + a0));
                    out.push_back((uint8_t)(K1 * 16 + a1));
                    if (b0 == b1 && a0 != a1 && K0 != K1) {
                        out.push_back((uint8_t)(K0 * 16 + a1));
                        out.push_back((uint8_t)(K1 * 16 + a0));
                    }
                } else if (b0 == lo1 && b1 == lo0) {
                    out.push_back((uint8_t)(K0 * 16 + a1));
                    out.push_back((uint8_t)(K1 * 16 + a0));
                }
            }
        }
        setBytes(L, out);

        // Boundary after R: its left pairs lie in R.
        out.clear();
        for (unsigned int u = 0; u < byte_len[Bn]; u += 2) {
            const int x = bytes(Bn)[u], y = bytes(Bn)[u + 1];
            const int a0 = x & 15, b0 = x >> 4, a1 = y & 15, b1 = y >> 4;
            for (int c = 0; c < nk; c += 2) {
                const int hi0 = bytes(R)[c] >> 4, hi1 = bytes(R)[c + 1] >> 4;
                const int K0 = K[c], K1 = K[c + 1];
                if (a0 == hi0 && a1 == hi1) {
                    out.push_back((uint8_t)(b0 * 16 + K0));
                    out.push_back((uint8_t)(b1 * 16 + K1));
                    if (a0 == a1 && b0 != b1 && K0 != K1) {
                        out.push_back((uint8_t)(b0 * 16 + K1));
                        out.push_back((uint8_t)(b1 * 16 + K0));
                    }
                } else if (a0 == hi1 && a1 == hi0) {
                    out.push_back((uint8_t)(b0 * 16 + K1));
                    out.push_back((uint8_t)(b1 * 16 + K0));
                }
            }
        }
        setBytes(Bn, out);

        hap_off[L] = off;
        nhap[L] = (unsigned int)nnew;
        nsnp[L] = len;
        namb[L] += namb[R];
        next[L] = next[R];
        if (next[R] >= 0) prev[next[R]] = L;
        prev[R] = next[R] = -1;
        byte_len[R] = 0;
    }
};

}  // namespace

void genotype_graph::pruneAndMerge(double threshold) {
    const int S = nSegments();
    const int B = nBoundaries();
    if (S == 0) return;

    // 1-2. Normalise (a boundary summing to 0 is left as it is) and sort.
    normalize();
    sort();

    // 3. Keep the most probable transitions of each boundary until they carry
    // more than the threshold.
    std::vector<bool> keep(prob_acc.size(), false);
    keepMostProbable(threshold, keep);

    // 4. Make the kept transitions connect on both sides.
    while (consolide(keep) > 0) {
    }

    // 5. Working lists.
    MergeState st;
    st.S = S;
    st.next.resize(S);
    st.prev.resize(S);
    for (int s = 0; s < S; s++) {
        st.next[s] = s + 1 < S ? s + 1 : -1;
        st.prev[s] = s - 1;
    }
    st.byte_off.resize(B);
    st.byte_len.resize(B);
    for (int b = 0; b < B; b++) {
        st.byte_off[b] = (unsigned int)st.byte_arena.size();
        const int f = (int)trans_first[b], n = (int)trans_count[b];
        for (int t = f; t < f + n; t++)
            if (keep[t]) {
                st.byte_arena.push_back(trans[2 * t]);
                st.byte_arena.push_back(trans[2 * t + 1]);
            }
        st.byte_len[b] = (unsigned int)st.byte_arena.size() - st.byte_off[b];
    }
    st.hap_off.resize(S);
    st.nhap.resize(S);
    st.nsnp.resize(S);
    st.namb.resize(S);
    st.hap_arena.reserve(haps.size());
    int snp = 0;
    for (int s = 0; s < S; s++) {
        st.hap_off[s] = (unsigned int)st.hap_arena.size();
        st.nhap[s] = seg_nhap[s];
        st.nsnp[s] = seg_nsnp[s];
        for (unsigned int h = 0; h < seg_nhap[s]; h++)
            for (unsigned int p = 0; p < seg_nsnp[s]; p++)
                st.hap_arena.push_back((uint8_t)getA(s, (int)h, (int)p));
        int amb = 0;
        for (unsigned int p = 0; p < seg_nsnp[s]; p++) amb += snp_ambiguous[snp + p];
        st.namb[s] = amb;
        snp += (int)seg_nsnp[s];
    }

    // 6. Merge loop.
    CandidateTree tree(S);
    for (int s = 1; s < S; s++) st.refresh(tree, s);
    std::vector<uint8_t> out;
    while (true) {
        int chosen = -1, D = ND, C = NO_CANDIDATE - 1;
        for (int p = tree.firstAfter(0, D, C); p >= 0; p = tree.firstAfter(p, D, C)) {
            chosen = p;
            tree.at(p, D, C);
        }
        if (chosen < 0) break;
        const int L = st.prev[chosen];
        const int nx = st.next[chosen];
        st.merge(chosen, out);
        tree.set(chosen, -1, 0);
        st.refresh(tree, L);
        if (nx >= 0) st.refresh(tree, nx);
    }

    // 7. Rebuild the graph from the lists.
    trans.clear();
    prob_cur.clear();
    prob_acc.clear();
    trans_first.clear();
    trans_count.clear();
    seg_offset.clear();
    seg_nhap.clear();
    seg_nsnp.clear();

    std::vector<int> segs;
    size_t total_sites = 0;
    for (int s = 0; s >= 0; s = st.next[s]) {
        segs.push_back(s);
        total_sites += (size_t)st.nhap[s] * st.nsnp[s];
    }
    haps = chaplotype((unsigned int)total_sites);
    unsigned int site = 0;
    for (int s : segs) {
        seg_offset.push_back(site);
        seg_nhap.push_back(st.nhap[s]);
        seg_nsnp.push_back(st.nsnp[s]);
        const size_t n = (size_t)st.nhap[s] * st.nsnp[s];
        const uint8_t* v = st.hap_arena.data() + st.hap_off[s];
        for (size_t i = 0; i < n; i++)
            if (v[i]) haps.set((int)(site + i), true);
        site += (unsigned int)n;
    }

    // Pair sets: the kept right pairs of the boundary before each segment.
    const int Sn = (int)segs.size();
    std::vector<std::vector<int>> pairs(Sn + 2);
    pairs[0].push_back(0);
    pairs[Sn + 1].push_back(0);
    for (int i = 0; i < Sn; i++) {
        const int b = segs[i];
        KeySet set;
        const uint8_t* v = st.bytes(b);
        for (unsigned int j = 0; j < st.byte_len[b]; j += 2) {
            const int x = v[j] >> 4, y = v[j + 1] >> 4;
            set.add(x < y ? 16 * x + y : 16 * y + x);
        }
        for (int k = 0; k < 256; k++)
            if (set.has(k)) pairs[i + 1].push_back(k);
    }
    for (int b = 0; b <= Sn; b++) {
        const unsigned int start = (unsigned int)prob_cur.size();
        trans_first.push_back(start);
        for (int a : pairs[b]) {
            const int amin = a >> 4, amax = a & 15;
            for (int c : pairs[b + 1]) {
                const int cmin = c >> 4, cmax = c & 15;
                appendTransition(amin, cmin, amax, cmax);
                if (amin != amax && cmin != cmax) appendTransition(amin, cmax, amax, cmin);
            }
        }
        trans_count.push_back((unsigned int)prob_cur.size() - start);
    }

    // The ambiguous bit now tells whether the graph still offers two alleles.
    int pos = 0;
    for (int s = 0; s < Sn; s++) {
        const int nh = (int)seg_nhap[s], ns = (int)seg_nsnp[s];
        for (int p = 0; p < ns; p++) {
            bool two = false;
            for (int h = 1; h < nh && !two; h++) two = getA(s, h, p) != getA(s, 0, p);
            snp_ambiguous[pos + p] = two;
        }
        pos += ns;
    }
}
