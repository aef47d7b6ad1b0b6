// One haplotype of biallelic sites (allele code 0 or 1), packed eight sites to
// a byte: site i is bit (i mod 8) of byte i / 8, least significant bit first.
// Bits of the last byte beyond the last site are always 0, which lets the
// distances compare whole bytes.
#pragma once

#include <string>
#include <vector>

class ifile;
class ofile;

// Number of set bits of every byte value.
extern const int distance_lookup[256];

class chaplotype {
public:
    std::vector<unsigned char> bytes;
    unsigned int n;

    chaplotype();
    explicit chaplotype(unsigned int n);
    explicit chaplotype(const std::vector<bool>& v);
    // As long as v, with only its first `used` bits copied (the rest 0).
    chaplotype(const std::vector<bool>& v, unsigned int used);

    unsigned int size() const { return n; }
    void clear();

    // Allele code (0 or 1) of site i; no check of i against n.
    int get(int i) const { return (bytes[i >> 3] >> (i & 7)) & 1; }
    int operator[](int i) const { return get(i); }
    void set(int i, bool value) {
        const unsigned char m = (unsigned char)(1u << (i & 7));
        if (value)
            bytes[i >> 3] |= m;
        else
            bytes[i >> 3] &= (unsigned char)~m;
    }

    // Appends the elements of v as the next sites.
    void push_back(const std::vector<bool>& v);
    // Grows (or shrinks) to m sites; new sites are 0.
    void resize(unsigned int m);
    // Copies sites [src_from, src_from + len) of src to sites
    // [dst_from, dst_from + len) of this haplotype.
    void copySites(int dst_from, const chaplotype& src, int src_from, int len);

    // Number of differing sites over every byte of this haplotype (other must
    // be at least as long).
    int hamming(const chaplotype& other) const;
    // The same over the whole bytes from / 8 to to / 8; 0 when from / 8 > to / 8.
    int hamming(const chaplotype& other, int from, int to) const;
    // As above, but 1000000000 as soon as the running count exceeds bound.
    int hamming(const chaplotype& other, int from, int to, int bound) const;
    // Number of the nb bytes from byte `first` whose bit `bit` (0 to 7)
    // differs between the two haplotypes: a distance over every eighth site.
    int hammingBit(const chaplotype& other, int first, int nb, int bit) const;
    // Length in sites (a multiple of 8) of the longest run of consecutive
    // identical bytes over bytes from / 8 to to / 8. `minimum` is not used.
    int perfectmatch(const chaplotype& other, int from, int to, int minimum) const;

    // Switches and mismatches of this haplotype against the pair (a, b) over
    // sites [from, to] (evaluation helper).
    void switcherror(const chaplotype& a, const chaplotype& b, int from, int to, int& switches,
                     int& mismatches) const;

    // Binary record: n (4 bytes), byte count (4 bytes), the bytes.
    void write(ofile& fd) const;
    // Reads a record written by `write`; false when the stream fails.
    bool read(ifile& fd);

    // One character per site, "1" or "0", site 0 first.
    std::string toString() const;

    // Bytes needed for m sites.
    static size_t nbytes(unsigned int m) { return ((size_t)m + 7) >> 3; }
};

// Bounded distances of candidate haplotypes to the two haplotypes o0 and o1
// in one pass over the bytes from / 8 to to / 8: each result is exactly
// c.hamming(o, from, to, bound) (1000000000 once the count exceeds bound),
// and the scan stops as soon as every result has exceeded it.
// d[0] = c0-o0, d[1] = c1-o0, d[2] = c0-o1, d[3] = c1-o1.
void hammingPairs(const chaplotype& c0, const chaplotype& c1, const chaplotype& o0, const chaplotype& o1,
                  int from, int to, int bound, int d[4]);
// d[0] = c-o0, d[1] = c-o1.
void hammingPair(const chaplotype& c, const chaplotype& o0, const chaplotype& o1, int from, int to, int bound,
                 int d[2]);

// Switches and mismatches of the pair (p, q) against the pair (r, s) over
// sites [from, to] (evaluation helper).
void switcherror(const chaplotype& p, const chaplotype& q, const chaplotype& r, const chaplotype& s,
                 int from, int to, int& switches, int& mismatches);
