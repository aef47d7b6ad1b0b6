// A fixed set of haplotypes (the reference panel) copied word by word across
// haplotypes, so that the distances of every one of them to two given
// haplotypes over a window are counted in one pass over contiguous memory:
// word w (sites 64w to 64w + 63, the bytes 8w to 8w + 7 of the packed
// haplotype) of haplotype r is words[w * count + r].
#pragma once

#include "objects/chaplotype.h"

#include <cstdint>
#include <vector>

class packed_panel {
public:
    int first = 0;     // index in the haplotype vector of the first copied haplotype
    int count = 0;     // number of copied haplotypes
    size_t n_bytes = 0;  // bytes of every copied haplotype
    std::vector<uint64_t> words;

    // Copies the first n_bytes bytes of haplotypes first to first + count - 1
    // of H (the sites beyond are never compared); copies nothing, and covers
    // nothing, when one of them is shorter.
    void pack(const std::vector<chaplotype>& H, int first, int count, size_t n_bytes);
    // True when this copy was taken of haplotypes first to first + count - 1,
    // n_bytes bytes of each (the contents are not compared).
    bool covers(int first_, int count_, size_t n_bytes_) const {
        return first == first_ && count == count_ && n_bytes == n_bytes_;
    }

    // Exact distances of the first n copied haplotypes to o0 (into d0) and to
    // o1 (into d1) over the whole bytes from / 8 to to / 8, as
    // chaplotype::hamming(o, from, to); all 0 when from / 8 > to / 8. o0 and
    // o1 have n_bytes bytes and to / 8 < n_bytes.
    void distances(const chaplotype& o0, const chaplotype& o1, int from, int to, int n, int* d0, int* d1) const;
};
