// Haplotype packed eight sites to a byte.
//
// STUB: only the storage the driver needs to name the type. The packed
// haplotype itself (construction from bits, site access, Hamming distances)
// is not written yet.
#pragma once

#include <vector>

class chaplotype {
public:
    std::vector<unsigned char> bytes;
    unsigned int n = 0;

    chaplotype() {}
    explicit chaplotype(unsigned int _n) : bytes((_n + 7) / 8, 0), n(_n) {}
    unsigned int size() const { return n; }
};
