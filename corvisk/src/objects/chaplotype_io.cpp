// Binary record of a packed haplotype through the compressed streams.
#include <cstdint>

#include "objects/chaplotype.h"
#include "utils/ifile.h"
#include "utils/ofile.h"

void chaplotype::write(ofile& fd) const {
    const uint32_t nsites = n;
    const uint32_t count = (uint32_t)bytes.size();
    fd.write((const char*)&nsites, sizeof(nsites));
    fd.write((const char*)&count, sizeof(count));
    for (unsigned char b : bytes) fd.write((const char*)&b, 1);
}

bool chaplotype::read(ifile& fd) {
    uint32_t nsites = 0, count = 0;
    // A record whose header cannot be read leaves the haplotype unchanged.
    if (!fd.read((char*)&nsites, sizeof(nsites))) return false;
    if (!fd.read((char*)&count, sizeof(count))) return false;
    n = nsites;
    bytes.assign(count, 0);
    for (uint32_t i = 0; i < count; i++) {
        char c;
        if (!fd.read(&c, 1)) return false;
        bytes[i] = (unsigned char)c;
    }
    return true;
}
