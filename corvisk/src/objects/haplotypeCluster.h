// Clusters of all the haplotypes of the run (study and reference) over one
// window of the map, for the clustering mode: the window pass of an
// individual then searches its conditioning haplotypes only among the members
// of the clusters of its own two haplotypes, plus K random others.
//
// `build` splits the haplotypes in two by k-means, and each half again, until
// the halves reach the cluster size. The k-means sees one site per byte of
// the packed haplotypes (the bit `offset` of every byte of the window, with
// the offset drawn afresh for every split), so a haplotype's distance to a
// centre is a sum of per-byte contributions.
//
// Cluster keys record the path of splits: the first split of a window labels
// its halves 0 and 1; a split at depth p keeps the key of its cluster for the
// first half and gives the second half key + 2^p, so keys are unique in the
// window. The depth is capped at 31 (keys are 32-bit): a cluster that would
// need a deeper split stays whole.
//
// `build` runs on one thread per window (it keeps its scratch memory per
// thread); `mask` only reads the finished clusters and is called by many
// window jobs at once.
#pragma once

#include "objects/genhap_set.h"

#include <cstdint>
#include <utility>
#include <vector>

class haplotypeCluster {
public:
    int snp_from;      // first SNP of the window
    int snp_to;        // first SNP of the next window (the number of SNPs for the last)
    int cluster_min;   // least number of members of a finished cluster: max(cluster size, K)
    int nhap;          // haplotypes of the run
    int ncond;         // K, the number of conditioning haplotypes
    genhap_set* set;   // not owned
    int site_from;     // snp_from rounded down to a multiple of 8
    int site_to;       // snp_to rounded down to a multiple of 8
    int nsites;        // site_to - site_from: the sites of the whole bytes of the window
    int ncentres;      // 2: every split has two centres
    float cluster_size;
    float weight;      // stored only
    int offset;        // bit of every byte that the current split looks at
    int max_iter;      // most assignment passes of a split

    // Cluster key of every haplotype.
    std::vector<unsigned> assignment;
    // The finished clusters in increasing key order: cluster c has key
    // keys[c] and its member entries are members[first[c] .. first[c + 1]).
    // A cluster can list haplotypes assigned to another one (the closest ones
    // to its centre, or random top-ups), and a haplotype more than once.
    std::vector<unsigned> keys;
    std::vector<int> first;
    std::vector<int> members;
    // Position in `keys` of the cluster of every haplotype.
    std::vector<int> cluster_of;

    explicit haplotypeCluster(genhap_set* set = nullptr);

    // Clusters every haplotype of the set over the SNPs [a, b). A cluster size
    // (or K) that leaves fewer haplotypes than one cluster needs ends the run.
    void build(int a, int b, float cluster_size, float weight, int K);

    // Fills bits (one per haplotype) with the candidate conditioning
    // haplotypes of individual ind: the member entries of the clusters of its
    // two haplotypes and K random others (fewer when every haplotype is
    // already marked), never the individual's own two. Returns 0. Reads the
    // clusters only; its draws go through the shared generator.
    int mask(int ind, std::vector<bool>& bits) const;

    // The least size of a finished cluster, max(cluster size, K); ends the
    // run when the nhap haplotypes of the set cannot make such a cluster.
    static int clusterMinimum(float cluster_size, int K, int nhap);

    int nclusters() const { return (int)keys.size(); }
    int cluster_members(int c) const { return first[c + 1] - first[c]; }

    struct workspace;

private:
    // The first split of the window, then every further one.
    void bifurc_kmeans(workspace& ws);
    // Splits cluster key, the n haplotypes ws.order[lo .. lo + n), at depth
    // power + 1, and its halves again while they exceed cluster_min.
    void bifurc_kmeans(workspace& ws, unsigned key, int lo, int n, int power);
    // One two-way k-means split of the haplotypes ws.order[lo .. lo + n):
    // draws the offset and the two seeds, then reassigns the members to the
    // closer centre until nothing moves (at most max_iter passes). Leaves
    // the halves in ws.half and the last pass's distances in ws.dist, and
    // returns the sizes of the two halves; (n, 0) when the seeding meets
    // every member before two of them differ enough (no split).
    std::pair<int, int> kmeans(workspace& ws, int lo, int n);
    // Sampled alleles of the split's members into the workspace.
    void extract(workspace& ws, int lo, int n);
    // Sparse Hamming distance of haplotypes i and j: the number of bytes of
    // the window whose bit `offset` differs.
    int ham(int i, int j) const;
    // Moves the second half of a split after the first (both keep their
    // order) and gives its members key2.
    void divide(workspace& ws, unsigned key2, int lo, int n);
    // Cluster key is finished with the haplotypes ws.order[lo .. lo + n).
    void finishCluster(workspace& ws, unsigned key, int lo, int n);
    // Cluster key is finished with the cluster_min members of the split in
    // hand closest to centre row.
    void terminateBranch(workspace& ws, int row, unsigned key, int lo, int n);
    // Orders the finished clusters by key, tops up the small ones with random
    // haplotypes and indexes every haplotype's cluster.
    void collect(workspace& ws);
    static workspace& scratch();
};

// Scratch memory of `build`, one per thread, reused by every window it builds.
struct haplotypeCluster::workspace {
    // Haplotype indices: the cluster being split is a range of increasing
    // indices, and a split leaves its first half before its second.
    std::vector<int> order, tmp;
    // Sampled alleles of the split's members, 64 members to a word: bit j of
    // cols[w * bytes + b] is the allele of member 64w + j at byte b.
    std::vector<uint64_t> cols;
    std::vector<int> ones;        // per byte: members with allele 1
    std::vector<int> ones_half;   // per byte: second-half members with allele 1
    std::vector<uint64_t> half;   // per member: in the second half
    std::vector<uint64_t> moved;  // the halves of the next pass
    std::vector<uint64_t> seen;   // per member: drawn while choosing the seeds
    std::vector<float> mu;        // the two centres, one value per byte each
    // Per centre, per byte, per allele: squared difference of centre and allele.
    std::vector<float> table;
    // Distance of every member to each centre in the last pass.
    std::vector<float> dist;
    // closestN: kept members, their distances, and a tree over them whose
    // root is the first of the largest kept distances.
    std::vector<int> kept;
    std::vector<float> kept_dist;
    std::vector<int> tree;
    // Finished clusters in the order they are finished: key, first entry.
    std::vector<unsigned> found_keys;
    std::vector<int> found_first, found_members;
    std::vector<int> by_key;  // finished clusters in increasing key order
};
