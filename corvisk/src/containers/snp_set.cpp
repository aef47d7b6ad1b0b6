#include "containers/snp_set.h"

#include "utils/lfile.h"
#include "utils/putils.h"

#include <algorithm>
#include <cmath>

snp_set::snp_set() {}

snp_set::~snp_set() {
    for (snp* s : vec_snp) delete s;
}

int snp_set::size() {
    return (int)vec_snp.size();
}

snp* snp_set::getByIndex(int i) {
    return vec_snp[i];
}

void snp_set::put(snp* s) {
    vec_snp.push_back(s);
    // Insertion at the upper bound keeps variants of equal position in input order.
    map_snp.insert(map_snp.upper_bound(s->bp), std::make_pair(s->bp, s));
}

std::vector<snp*> snp_set::getByPos(int bp) {
    std::vector<snp*> found;
    auto range = map_snp.equal_range(bp);
    for (auto it = range.first; it != range.second; ++it) found.push_back(it->second);
    return found;
}

void snp_set::indexing() {
    for (size_t i = 0; i < vec_snp.size(); i++) {
        vec_snp[i]->idx = (int)i;
        vec_snp[i]->fill();
    }
}

std::vector<int> snp_set::getIndexes() {
    std::vector<int> indexes;
    indexes.reserve(vec_snp.size());
    for (snp* s : vec_snp) indexes.push_back(s->idx);
    return indexes;
}

int snp_set::setCentiMorgan(std::vector<int>& pos, std::vector<double>& cm) {
    int assigned = 0;
    for (size_t i = 0; i < cm.size(); i++) {
        auto range = map_snp.equal_range(pos[i]);
        for (auto it = range.first; it != range.second; ++it) {
            it->second->cm = cm[i];
            assigned++;
        }
    }
    return assigned;
}

int snp_set::interpolateCentiMorgan(std::vector<int>& pos, std::vector<double>& cm) {
    if (pos.empty() || vec_snp.empty()) return 0;
    size_t first = 0, last = pos.size() - 1;
    double span = (double)pos[last] - (double)pos[first];
    double slope = span > 0 ? (cm[last] - cm[first]) / span : 0.0;
    int filled = 0;
    for (snp* s : vec_snp) {
        // A variant on a map point has that point's value (the last one of a
        // position listed twice) from setCentiMorgan. Its sign says nothing:
        // a map may run below zero, and only differences matter.
        if (std::binary_search(pos.begin(), pos.end(), s->bp)) continue;
        if (s->bp < pos[first]) {
            s->cm = cm[first] - (pos[first] - (double)s->bp) * slope;
        } else if (s->bp > pos[last]) {
            s->cm = cm[last] + ((double)s->bp - pos[last]) * slope;
        } else {
            // Strictly between two map points: R the first point above bp, L
            // the one before it (above and below bp, so they differ).
            size_t R = std::upper_bound(pos.begin(), pos.end(), s->bp) - pos.begin();
            size_t L = R - 1;
            s->cm = cm[L] + ((double)s->bp - pos[L]) * (cm[R] - cm[L]) / ((double)pos[R] - pos[L]);
        }
        filled++;
    }
    double lowest = vec_snp.front()->cm;
    if (lowest < 0)
        for (snp* s : vec_snp) s->cm -= lowest;
    return filled;
}

int snp_set::rpartition(double size, std::vector<int>& out) {
    int N = (int)vec_snp.size();
    double L = N > 0 ? (double)vec_snp.back()->bp - (double)vec_snp.front()->bp : 0.0;
    int n = 1;
    if (L > 0 && size > 0) {
        double k = std::floor(L / size);
        if (k >= 1) n = (int)(L / (L / k));
        if (n < 1) n = 1;
    }
    // A step of at least 3 variants keeps every window at 2 variants or more
    // whatever the random shifts.
    if (n > N / 3) n = std::max(1, N / 3);
    out.assign(n + 1, 0);
    out[0] = 0;
    out[n] = N;
    unsigned int step = (unsigned int)N / (unsigned int)n;
    for (int i = 1; i < n; i++) {
        float R = (float)putils::getRandom((int)step);
        // The integer part of the shifted cut, then the 5% back-off.
        out[i] = (int)((double)(int)(i * (double)step + 0.1 * R) - 0.05 * step);
    }
    for (int i = 1; i <= n; i++) corvisk_assert((out[i] - out[i - 1]) > 0 || N == 0);
    return n;
}
