// Genotype graph: drawing and maximising haplotype pairs, and cutting the
// graph into the windows of the HMM.
#include <cmath>
#include <iostream>

#include "objects/genotype_graph.h"
#include "utils/autils.h"
#include "utils/lfile.h"
#include "utils/myException.h"
#include "utils/putils.h"
#include "utils/sutils.h"

namespace {

// Work arrays of sampling and maximisation, one set per thread, grown to the
// largest graph seen and reused: a draw allocates nothing once they are warm.
struct GraphScratch {
    std::vector<int> path;
    std::vector<double> weights;
    std::vector<double> score;
    std::vector<int> back;
    std::vector<double> draws;
};

GraphScratch& scratch() {
    thread_local GraphScratch s;
    return s;
}

}  // namespace

void genotype_graph::sample(std::vector<chaplotype>& H, const std::vector<int>& idx, bool first) {
    const int B = nBoundaries();
    if (B == 0) return;
    GraphScratch& ws = scratch();
    std::vector<int>& chosen = ws.path;
    std::vector<double>& w = ws.weights;
    chosen.assign(B, -1);

    // The walk's draws, taken at once in the order single draws would come:
    // the direction, then one per boundary of the walk.
    std::vector<double>& u = ws.draws;
    u.resize(B + 1);
    putils::getRandom(u.data(), B + 1);
    const bool forward = u[0] < 0.5;
    for (int step = 0; step < B; step++) {
        const int m = forward ? step : B - 1 - step;
        const int n = (int)trans_count[m];
        const int t0 = (int)trans_first[m];
        w.assign(n, 0.0);

        // The pair the transition must continue: the right pair of the choice
        // at the previous boundary (forward) or the left pair of the choice at
        // the next one (backward).
        bool constrained = false;
        int c0 = 0, c1 = 0;
        if (forward && m > 0) {
            const int u = (int)trans_first[m - 1] + chosen[m - 1];
            c0 = trans[2 * u] >> 4;
            c1 = trans[2 * u + 1] >> 4;
            constrained = true;
        } else if (!forward && m < B - 1) {
            const int u = (int)trans_first[m + 1] + chosen[m + 1];
            c0 = trans[2 * u] & 15;
            c1 = trans[2 * u + 1] & 15;
            constrained = true;
        }

        // Weights and their sum in one pass (adding the zeros of ineligible
        // transitions changes nothing, so the sum is the sum in order).
        double sum = 0.0;
        for (int j = 0; j < n; j++) {
            const int t = t0 + j;
            bool ok = true;
            if (constrained) {
                const int x = trans[2 * t], y = trans[2 * t + 1];
                ok = forward ? sameUnordered(x & 15, y & 15, c0, c1)
                             : sameUnordered(x >> 4, y >> 4, c0, c1);
            }
            if (ok) {
                w[j] = first ? 1.0 : (double)prob_cur[t];
                sum += w[j];
            }
        }

        if (sum < 1e-300) {
            const std::string dir = forward ? "F" : "B";
            for (int j = 0; j < n; j++)
                std::cerr << j << "\t" << prob_cur[t0 + j] << "\t" << w[j] << std::endl;
            if (forward) std::cerr << std::endl;
            throw myException("Underflow in sampling" + dir + " / i=" + id + " b=" +
                              sutils::int2str(m) + " sp=" + sutils::double2str(sum, 10));
        }
        if (std::isnan(sum))
            throw myException(std::string("NaN in sampling") + (forward ? "F" : "B") + " / i=" + id + " b=" + sutils::int2str(m) +
                              " sp=" + sutils::double2str(sum, 10));
        chosen[m] = putils::sample(w, sum, u[1 + step]);
    }
    buildGuesses(H, idx, chosen);
}

void genotype_graph::buildGuesses(std::vector<chaplotype>& H, const std::vector<int>& idx,
                                  const std::vector<int>& path) {
    if (path.size() == 1) return;
    chaplotype& out0 = H[idx[0]];
    chaplotype& out1 = H[idx[1]];
    const int S = nSegments();
    // One draw per junction where both chromosomes leave the same haplotype,
    // taken at once, in segment order.
    int n_draws = 0;
    for (int s = 1; s < S; s++) {
        const int t = (int)trans_first[s] + path[s];
        n_draws += (trans[2 * t] & 15) == (trans[2 * t + 1] & 15);
    }
    std::vector<double>& u = scratch().draws;
    u.resize(n_draws);
    if (n_draws > 0) putils::getRandom(u.data(), n_draws);
    int next_draw = 0;
    int h0 = 0, h1 = 0, pos = 0;
    for (int s = 0; s < S; s++) {
        const int t = (int)trans_first[s] + path[s];
        const int x = trans[2 * t], y = trans[2 * t + 1];
        if (s == 0) {
            h0 = x >> 4;
            h1 = y >> 4;
        } else if ((x & 15) != (y & 15)) {
            const int n0 = (h0 == (x & 15)) ? (x >> 4) : (y >> 4);
            const int n1 = (h1 == (y & 15)) ? (y >> 4) : (x >> 4);
            h0 = n0;
            h1 = n1;
        } else if (u[next_draw++] < 0.5) {
            // Both chromosomes leave the same haplotype: the transition does
            // not say which goes where.
            h0 = y >> 4;
            h1 = x >> 4;
        } else {
            h0 = x >> 4;
            h1 = y >> 4;
        }
        const int len = (int)seg_nsnp[s];
        out0.copySites(pos, haps, (int)seg_offset[s] + h0 * len, len);
        out1.copySites(pos, haps, (int)seg_offset[s] + h1 * len, len);
        pos += len;
    }
}

void genotype_graph::maximize(std::vector<chaplotype>& H, const std::vector<int>& idx) {
    const int B = nBoundaries();
    if (B == 0) return;
    GraphScratch& ws = scratch();
    std::vector<double>& score = ws.score;
    std::vector<int>& back = ws.back;
    std::vector<int>& path = ws.path;
    score.assign(prob_acc.size(), 0.0);
    back.assign(prob_acc.size(), -1);
    path.assign(B, 0);

    for (unsigned int j = 0; j < trans_count[0]; j++) score[trans_first[0] + j] = prob_acc[trans_first[0] + j];

    for (int k = 1; k < B; k++) {
        const int f = (int)trans_first[k], n = (int)trans_count[k];
        const int pf = (int)trans_first[k - 1], pn = (int)trans_count[k - 1];
        double total = 0.0;
        for (int j = 0; j < n; j++) {
            const int t = f + j;
            const int l0 = trans[2 * t] & 15, l1 = trans[2 * t + 1] & 15;
            const double p = (double)prob_acc[t];
            for (int m = 0; m < pn; m++) {
                const int u = pf + m;
                if (!sameUnordered(trans[2 * u] >> 4, trans[2 * u + 1] >> 4, l0, l1)) continue;
                // The first compatible predecessor is the fall-back pointer,
                // so a transition whose candidates all score 0 still points
                // to a transition it connects to.
                if (back[t] < 0) back[t] = m;
                const double v = p * score[u];
                if (v > score[t]) {
                    total -= score[t];
                    total += v;
                    score[t] = v;
                    back[t] = m;
                }
            }
        }
        // A row without any positive score is left unnormalised (no 0 / 0).
        if (total != 0.0)
            for (int j = 0; j < n; j++) score[f + j] /= total;
    }

    const int lf = (int)trans_first[B - 1], ln = (int)trans_count[B - 1];
    int best = 0;
    double best_v = -1e300;
    for (int j = 0; j < ln; j++)
        if (score[lf + j] > best_v) {
            best_v = score[lf + j];
            best = j;
        }
    path[B - 1] = best;
    for (int k = B - 1; k >= 1; k--) {
        const int b = back[trans_first[k] + path[k]];
        corvisk_assert(b >= 0);
        path[k - 1] = b;
    }
    buildGuesses(H, idx, path);
}

int genotype_graph::maxP(int b, int pos) const {
    const int l0 = trans[pos] & 15, l1 = trans[pos + 1] & 15;
    int best = -1;
    float best_p = 0.0f;
    for (unsigned int j = 0; j < trans_count[b]; j++) {
        const int t = (int)(trans_first[b] + j);
        if (!sameUnordered(trans[2 * t] >> 4, trans[2 * t + 1] >> 4, l0, l1)) continue;
        if (best < 0 || prob_acc[t] > best_p) {
            best = t;
            best_p = prob_acc[t];
        }
    }
    return best;
}

int genotype_graph::maxN(int b, int pos) const {
    const int r0 = trans[pos] >> 4, r1 = trans[pos + 1] >> 4;
    int best = -1;
    float best_p = 0.0f;
    for (unsigned int j = 0; j < trans_count[b]; j++) {
        const int t = (int)(trans_first[b] + j);
        if (!sameUnordered(trans[2 * t] & 15, trans[2 * t + 1] & 15, r0, r1)) continue;
        if (best < 0 || prob_acc[t] > best_p) {
            best = t;
            best_p = prob_acc[t];
        }
    }
    return best;
}

void genotype_graph::cluster(int span, int window, std::vector<graph_window>& windows) {
    windows.clear();
    const int S = nSegments();
    if (S == 0) return;
    const int nwin = window > 0 ? span / window : 0;
    int per = nwin > 0 ? S / nwin : S;
    if (per < 2) per = 2;

    // Runs of consecutive segments, then their first and last SNPs.
    thread_local std::vector<std::pair<int, int>> runs;
    runs.clear();
    autils::decompose(per, S, runs);
    std::vector<int>& first_snp = scratch().path;
    first_snp.resize(S + 1);
    first_snp[0] = 0;
    for (int s = 0; s < S; s++) first_snp[s + 1] = first_snp[s] + (int)seg_nsnp[s];
    windows.resize(runs.size());
    for (size_t w = 0; w < runs.size(); w++) {
        const int f = runs[w].first, l = runs[w].second;
        windows[w] = graph_window{first_snp[f], first_snp[l + 1] - 1, f, l};
    }
}

void genotype_graph::cluster(int span, int window, std::vector<int>& locus_from,
                             std::vector<int>& locus_to, std::vector<int>& seg_from,
                             std::vector<int>& seg_to) {
    std::vector<graph_window> windows;
    cluster(span, window, windows);
    locus_from.resize(windows.size());
    locus_to.resize(windows.size());
    seg_from.resize(windows.size());
    seg_to.resize(windows.size());
    for (size_t w = 0; w < windows.size(); w++) {
        locus_from[w] = windows[w].locus_from;
        locus_to[w] = windows[w].locus_to;
        seg_from[w] = windows[w].seg_from;
        seg_to[w] = windows[w].seg_to;
    }
}

void genotype_graph::getClosestBoundaries(int a, int b, int& locus_from, int& locus_to,
                                          int& seg_from, int& seg_to) const {
    locus_from = locus_to = seg_from = seg_to = -1;
    int start = 0;
    for (int s = 0; s < nSegments(); s++) {
        if (seg_from >= 0 && seg_to >= 0) break;
        const int len = (int)seg_nsnp[s];
        if (start <= a && a < start + len) {
            locus_from = start;
            seg_from = s;
        }
        if (start <= b && b < start + len) {
            locus_to = start + len - 1;
            seg_to = s;
        }
        start += len;
    }
    if (seg_to < 0) {
        locus_to = nSNPs() - 1;
        seg_to = nSegments() - 1;
    }
    corvisk_assert(seg_from >= 0 && seg_to >= 0);
}
