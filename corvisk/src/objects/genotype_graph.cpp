// Genotype graph: layout, construction from genotypes, small accessors.
#include "objects/genotype_graph.h"

#include <cstdint>

#include "utils/lfile.h"

namespace {

// Largest number of haplotypes and pairs an extension can produce before it
// is tested against the limits: every old haplotype with either allele, and
// every old pair in up to four allele combinations.
const int MAX_NEW_HAPS = 2 * genotype_graph::MAX_HAPS;
const int MAX_NEW_PAIRS = 4 * genotype_graph::MAX_PAIRS;

// One SNP of the segment being built: each haplotype after the SNP is an
// earlier haplotype (parent) followed by one allele. The haplotypes are
// spelled out once, when the segment closes, so a long segment costs linear
// time.
struct ExtensionStep {
    uint8_t nhap;
    uint8_t parent[genotype_graph::MAX_HAPS];
    uint8_t allele[genotype_graph::MAX_HAPS];
};

// The pairs of the segment being built and of its tentative extension.
struct PairList {
    int n = 0;
    uint8_t h0[MAX_NEW_PAIRS];
    uint8_t h1[MAX_NEW_PAIRS];
};

// Tentative extension of a segment by one SNP: new haplotypes are numbered
// in order of first use (chromosome 0's before chromosome 1's within a pair).
struct Extension {
    int nhap = 0;
    uint8_t parent[MAX_NEW_HAPS];
    uint8_t allele[MAX_NEW_HAPS];
    int8_t g[genotype_graph::MAX_HAPS][2];
    PairList pairs;

    void reset(int nold) {
        nhap = 0;
        pairs.n = 0;
        for (int h = 0; h < nold; h++) g[h][0] = g[h][1] = -1;
    }
    int newHap(int h, int c) {
        if (g[h][c] < 0) {
            parent[nhap] = (uint8_t)h;
            allele[nhap] = (uint8_t)c;
            g[h][c] = (int8_t)nhap++;
        }
        return g[h][c];
    }
    void expand(int h0, int h1, int c0, int c1) {
        const int n0 = newHap(h0, c0);
        const int n1 = newHap(h1, c1);
        pairs.h0[pairs.n] = (uint8_t)n0;
        pairs.h1[pairs.n] = (uint8_t)n1;
        pairs.n++;
    }
};

}  // namespace

genotype_graph::genotype_graph(const std::string& id_) : id(id_) {}

genotype_graph::~genotype_graph() {}

void genotype_graph::appendTransition(int l0, int r0, int l1, int r1) {
    trans.push_back((unsigned char)(r0 * 16 + l0));
    trans.push_back((unsigned char)(r1 * 16 + l1));
    prob_cur.push_back(0.0f);
    prob_acc.push_back(0.0f);
}

void genotype_graph::buildUnr(const std::vector<bool>& a1, const std::vector<bool>& a2,
                              const std::vector<bool>& missing) {
    const int n = (int)a1.size();

    // Phase 1: segments, their haplotypes and their pair lists (kept flat).
    std::vector<uint8_t> seg_pairs;       // two bytes per pair
    std::vector<unsigned int> pair_first;  // per segment: first pair
    std::vector<ExtensionStep> steps;
    steps.reserve(64);
    Extension ext;
    PairList P;

    int i = 0;
    while (i < n) {
        const int first_snp = i;
        int nhap = 1;
        P.n = 1;
        P.h0[0] = P.h1[0] = 0;
        steps.clear();
        while (i < n) {
            const bool mis = missing[i];
            const int c0 = a1[i], c1 = a2[i];
            ext.reset(nhap);
            for (int p = 0; p < P.n; p++) {
                const int h0 = P.h0[p], h1 = P.h1[p];
                if (mis) {
                    ext.expand(h0, h1, 0, 0);
                    ext.expand(h0, h1, 1, 1);
                    ext.expand(h0, h1, 0, 1);
                    if (h0 != h1) ext.expand(h0, h1, 1, 0);
                } else {
                    ext.expand(h0, h1, c0, c1);
                    if (h0 != h1 && c0 != c1) ext.expand(h0, h1, c1, c0);
                }
            }
            if (ext.pairs.n > MAX_PAIRS || ext.nhap > MAX_HAPS) break;
            ExtensionStep st;
            st.nhap = (uint8_t)ext.nhap;
            for (int h = 0; h < ext.nhap; h++) {
                st.parent[h] = ext.parent[h];
                st.allele[h] = ext.allele[h];
            }
            steps.push_back(st);
            nhap = ext.nhap;
            P = ext.pairs;
            snp_ambiguous.push_back(mis || c0 != c1);
            snp_missing.push_back(mis);
            i++;
        }

        // Close the segment: spell out its haplotypes from the last SNP back.
        const int len = i - first_snp;
        const unsigned int offset = haps.size();
        seg_offset.push_back(offset);
        seg_nhap.push_back((unsigned int)nhap);
        seg_nsnp.push_back((unsigned int)len);
        haps.resize(offset + (unsigned int)(nhap * len));
        for (int h = 0; h < nhap; h++) {
            int cur = h;
            const int base = (int)offset + h * len;
            for (int p = len - 1; p >= 0; p--) {
                if (steps[p].allele[cur]) haps.set(base + p, true);
                cur = steps[p].parent[cur];
            }
        }
        pair_first.push_back((unsigned int)(seg_pairs.size() / 2));
        for (int p = 0; p < P.n; p++) {
            seg_pairs.push_back(P.h0[p]);
            seg_pairs.push_back(P.h1[p]);
        }
    }
    const int S = (int)seg_nsnp.size();
    if (S == 0) return;
    pair_first.push_back((unsigned int)(seg_pairs.size() / 2));

    // Phase 2: boundaries, written in place into arrays sized once.
    // Inner boundary: every left pair with every right pair, plus a crossed
    // transition when both pairs hold two different haplotypes.
    std::vector<unsigned int> nhet(S, 0);
    for (int s = 0; s < S; s++)
        for (unsigned int p = pair_first[s]; p < pair_first[s + 1]; p++)
            nhet[s] += seg_pairs[2 * p] != seg_pairs[2 * p + 1];
    size_t ntrans = (pair_first[1] - pair_first[0]) + (pair_first[S] - pair_first[S - 1]);
    for (int b = 1; b < S; b++)
        ntrans += (size_t)(pair_first[b] - pair_first[b - 1]) * (pair_first[b + 1] - pair_first[b]) +
                  (size_t)nhet[b - 1] * nhet[b];
    trans.resize(2 * ntrans);
    prob_cur.assign(ntrans, 0.0f);
    prob_acc.assign(ntrans, 0.0f);
    trans_first.resize(S + 1);
    trans_count.resize(S + 1);

    unsigned char* out = trans.data();
    unsigned int t = 0;
    auto put = [&](int l0, int r0, int l1, int r1) {
        out[2 * t] = (unsigned char)(r0 * 16 + l0);
        out[2 * t + 1] = (unsigned char)(r1 * 16 + l1);
        t++;
    };
    for (int b = 0; b <= S; b++) {
        trans_first[b] = t;
        if (b == 0) {
            for (unsigned int p = pair_first[0]; p < pair_first[1]; p++)
                put(0, seg_pairs[2 * p], 0, seg_pairs[2 * p + 1]);
        } else if (b == S) {
            for (unsigned int p = pair_first[S - 1]; p < pair_first[S]; p++)
                put(seg_pairs[2 * p], 0, seg_pairs[2 * p + 1], 0);
        } else {
            for (unsigned int p = pair_first[b - 1]; p < pair_first[b]; p++) {
                const int l0 = seg_pairs[2 * p], l1 = seg_pairs[2 * p + 1];
                for (unsigned int q = pair_first[b]; q < pair_first[b + 1]; q++) {
                    const int r0 = seg_pairs[2 * q], r1 = seg_pairs[2 * q + 1];
                    put(l0, r0, l1, r1);
                    if (l0 != l1 && r0 != r1) put(l0, r1, l1, r0);
                }
            }
        }
        trans_count[b] = t - trans_first[b];
    }
    corvisk_assert(t == ntrans);
}

int genotype_graph::getB(int snp) const {
    if (snp < 0 || snp >= nSNPs()) return -1;
    int start = 0;
    for (int s = 0; s < nSegments(); s++) {
        if (snp < start + (int)seg_nsnp[s]) return s;
        start += (int)seg_nsnp[s];
    }
    return -1;
}

void genotype_graph::pushHaps(const std::vector<std::vector<bool>>& H) {
    seg_offset.push_back(haps.size());
    seg_nhap.push_back((unsigned int)H.size());
    seg_nsnp.push_back(H.empty() ? 0u : (unsigned int)H[0].size());
    for (const std::vector<bool>& h : H) haps.push_back(h);
}

void genotype_graph::pushTrans(const std::vector<std::vector<int>>& T) {
    trans_first.push_back((unsigned int)prob_cur.size());
    trans_count.push_back((unsigned int)T[0].size());
    for (size_t i = 0; i < T[0].size(); i++) appendTransition(T[0][i], T[1][i], T[2][i], T[3][i]);
}

bool genotype_graph::equalP(int a, int b) const {
    return sameUnordered(trans[a] & 15, trans[a + 1] & 15, trans[b] & 15, trans[b + 1] & 15);
}

bool genotype_graph::equalN(int a, int b) const {
    return sameUnordered(trans[a] >> 4, trans[a + 1] >> 4, trans[b] >> 4, trans[b + 1] >> 4);
}

bool genotype_graph::linked(int a, int b) const {
    return sameUnordered(trans[a] >> 4, trans[a + 1] >> 4, trans[b] & 15, trans[b + 1] & 15);
}

void genotype_graph::windowBoundaries(int seg_from, int seg_to, int& first, int& last) const {
    first = seg_from == 0 ? 0 : seg_from + 1;
    last = seg_to == nSegments() - 1 ? nSegments() : seg_to;
}
