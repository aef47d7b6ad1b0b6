// The recursion of the clustering of one window, the finished clusters and
// the candidate mask of a window job.
#include "objects/haplotypeCluster.h"

#include "utils/lfile.h"
#include "utils/putils.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Keys are 32-bit: the second half of a split at depth p gets key + 2^p.
const int MAX_DEPTH = 31;

}  // namespace

haplotypeCluster::haplotypeCluster(genhap_set* s)
    : snp_from(0),
      snp_to(0),
      cluster_min(0),
      nhap(0),
      ncond(0),
      set(s),
      site_from(0),
      site_to(0),
      nsites(0),
      ncentres(2),
      cluster_size(0),
      weight(0),
      offset(0),
      max_iter(20) {}

haplotypeCluster::workspace& haplotypeCluster::scratch() {
    thread_local workspace ws;
    return ws;
}

void haplotypeCluster::build(int a, int b, float size, float w, int K) {
    snp_from = a;
    snp_to = b;
    cluster_size = size;
    weight = w;
    ncond = K;
    site_from = a - a % 8;
    site_to = b - b % 8;
    nsites = site_to - site_from;
    nhap = (int)set->vecH.size();
    assignment.assign(nhap, 0);
    ncentres = 2;
    max_iter = 20;
    corvisk_assert(a < b);
    cluster_min = clusterMinimum(size, K, nhap);

    workspace& ws = scratch();
    bifurc_kmeans(ws);
    collect(ws);
}

int haplotypeCluster::clusterMinimum(float size, int K, int nhap) {
    // Truncation toward zero; a size beyond any int leaves no cluster possible.
    const int truncated = size >= (float)INT_MAX ? INT_MAX : (int)size;
    const int least = std::max(truncated, K);
    if (least >= nhap)
        LOG.error("2*nsamples < cluster_size (c1).\nNote we suggest only using --fast when sample size > 10,000");
    return least;
}

void haplotypeCluster::bifurc_kmeans(workspace& ws) {
    ws.order.resize(nhap);
    for (int h = 0; h < nhap; h++) ws.order[h] = h;
    ws.found_keys.clear();
    ws.found_first.clear();
    ws.found_members.clear();

    std::pair<int, int> n = kmeans(ws, 0, nhap);
    // No two haplotypes differ at the sampled sites, or every one went to
    // the same centre: the window is one cluster.
    if (n.first == 0 || n.second == 0) {
        finishCluster(ws, 0, 0, nhap);
        return;
    }
    divide(ws, 1, 0, nhap);
    bifurc_kmeans(ws, 0, 0, n.first, 1);
    bifurc_kmeans(ws, 1, n.first, n.second, 1);
}

void haplotypeCluster::bifurc_kmeans(workspace& ws, unsigned key, int lo, int n, int power) {
    // A deeper split would need a key beyond 32 bits: the cluster stays whole.
    if (power + 1 > MAX_DEPTH) {
        finishCluster(ws, key, lo, n);
        return;
    }
    std::pair<int, int> c = kmeans(ws, lo, n);
    const unsigned key2 = key + (1u << (power + 1));
    // A half smaller than K (or empty) rejects the split: the cluster stays whole.
    const int least = std::max(ncond, 1);
    if (c.first < least || c.second < least) {
        finishCluster(ws, key, lo, n);
        return;
    }
    // Both finished halves take their members while the centres of this
    // split are in hand, before any deeper split.
    if (c.first <= cluster_min) terminateBranch(ws, 0, key, lo, n);
    if (c.second <= cluster_min) terminateBranch(ws, 1, key2, lo, n);
    divide(ws, key2, lo, n);
    if (c.first > cluster_min) bifurc_kmeans(ws, key, lo, c.first, power + 1);
    if (c.second > cluster_min) bifurc_kmeans(ws, key2, lo + c.first, c.second, power + 1);
}

void haplotypeCluster::divide(workspace& ws, unsigned key2, int lo, int n) {
    ws.tmp.resize(n);
    int* out = ws.tmp.data();
    int k = 0;
    for (int j = 0; j < n; j++)
        if (!((ws.half[j >> 6] >> (j & 63)) & 1)) out[k++] = ws.order[lo + j];
    for (int j = 0; j < n; j++)
        if ((ws.half[j >> 6] >> (j & 63)) & 1) {
            out[k++] = ws.order[lo + j];
            assignment[ws.order[lo + j]] = key2;
        }
    std::copy(out, out + n, ws.order.begin() + lo);
}

void haplotypeCluster::finishCluster(workspace& ws, unsigned key, int lo, int n) {
    ws.found_keys.push_back(key);
    ws.found_first.push_back((int)ws.found_members.size());
    for (int j = 0; j < n; j++) {
        ws.found_members.push_back(ws.order[lo + j]);
        assignment[ws.order[lo + j]] = key;
    }
}

void haplotypeCluster::terminateBranch(workspace& ws, int row, unsigned key, int lo, int n) {
    // The cluster_min members of the split closest to centre row, by the
    // distances of the last pass: the first ones fill the list, then each
    // later one closer than the farthest kept takes its place (the first
    // place holding that distance). The tree finds that place: every node
    // holds the farther of its children, the left one on ties.
    const float* d = &ws.dist[(size_t)row * n];
    const int m = std::min(cluster_min, n);
    ws.kept.resize(m);
    ws.kept_dist.resize(m);
    int leaves = 1;
    while (leaves < m) leaves <<= 1;
    ws.tree.assign(2 * leaves, -1);
    auto farther = [&](int x, int y) {
        if (x < 0) return y;
        if (y < 0) return x;
        return ws.kept_dist[y] > ws.kept_dist[x] ? y : x;
    };
    auto update = [&](int slot) {
        for (int t = (leaves + slot) >> 1; t >= 1; t >>= 1) ws.tree[t] = farther(ws.tree[2 * t], ws.tree[2 * t + 1]);
    };
    for (int j = 0; j < m; j++) {
        ws.kept[j] = j;
        ws.kept_dist[j] = d[j];
        ws.tree[leaves + j] = j;
    }
    for (int t = leaves - 1; t >= 1; t--) ws.tree[t] = farther(ws.tree[2 * t], ws.tree[2 * t + 1]);
    for (int j = m; j < n; j++) {
        const int top = ws.tree[1];
        if (d[j] < ws.kept_dist[top]) {
            ws.kept[top] = j;
            ws.kept_dist[top] = d[j];
            update(top);
        }
    }

    ws.found_keys.push_back(key);
    ws.found_first.push_back((int)ws.found_members.size());
    for (int j = 0; j < m; j++) ws.found_members.push_back(ws.order[lo + ws.kept[j]]);
}

void haplotypeCluster::collect(workspace& ws) {
    const int C = (int)ws.found_keys.size();
    ws.found_first.push_back((int)ws.found_members.size());
    ws.by_key.resize(C);
    for (int c = 0; c < C; c++) ws.by_key[c] = c;
    std::sort(ws.by_key.begin(), ws.by_key.end(),
              [&](int x, int y) { return ws.found_keys[x] < ws.found_keys[y]; });

    // In key order; a cluster smaller than cluster_min takes random
    // haplotypes of other clusters (possibly some it already lists).
    keys.clear();
    first.clear();
    members.clear();
    for (int c : ws.by_key) {
        const unsigned key = ws.found_keys[c];
        keys.push_back(key);
        first.push_back((int)members.size());
        corvisk_assert(ws.found_first[c + 1] > ws.found_first[c]);
        members.insert(members.end(), ws.found_members.begin() + ws.found_first[c],
                       ws.found_members.begin() + ws.found_first[c + 1]);
        while ((int)members.size() - first.back() < cluster_min) {
            int h;
            do h = putils::getRandom(nhap);
            while (assignment[h] == key);
            members.push_back(h);
        }
    }
    first.push_back((int)members.size());

    cluster_of.resize(nhap);
    for (int h = 0; h < nhap; h++) {
        auto it = std::lower_bound(keys.begin(), keys.end(), assignment[h]);
        corvisk_assert(it != keys.end() && *it == assignment[h]);
        cluster_of[h] = (int)(it - keys.begin());
    }
}

int haplotypeCluster::mask(int ind, std::vector<bool>& bits) const {
    corvisk_assert(ind >= 0 && ind < nhap / 2);
    bits.assign(nhap, false);
    int marked = 0;
    for (int c : {cluster_of[2 * ind], cluster_of[2 * ind + 1]})
        for (int e = first[c]; e < first[c + 1]; e++)
            if (!bits[members[e]]) {
                bits[members[e]] = true;
                marked++;
            }

    // K random others, each drawn again until it is not marked yet. The
    // numbers are taken a few at a time under one hold of the generator's
    // lock, never more than could be used: the same sequence as single draws.
    const int BATCH = 64;
    double u[BATCH];
    int missing = ncond;
    while (missing > 0 && marked < nhap) {
        const int n = std::min(BATCH, std::min(missing, nhap - marked));
        putils::getRandom(u, n);
        for (int k = 0; k < n; k++) {
            const int h = (int)std::floor(u[k] * nhap);
            if (bits[h]) continue;
            bits[h] = true;
            marked++;
            missing--;
        }
    }

    // Fewer than K others from the two own clusters: the random candidates
    // above complete the choice, and the window goes on with it.
    bits[2 * ind] = false;
    bits[2 * ind + 1] = false;
    return 0;
}
