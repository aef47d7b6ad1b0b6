/*
 * Checks the packed haplotype: how sites map to bits, how it grows, shrinks and copies ranges, and
 * how it is compared with others. The fast distance routines are held against byteHamming, a plain
 * byte loop that serves as the reference, on random input from fixed seeds, so a failure can be
 * repeated. Distances and perfect matches work on whole bytes, whereas switch errors go site by
 * site. Whole-byte counting relies on the unused bits of the last byte staying 0, which the
 * packing, resizing and copying tests therefore check.
 */
#include "graph_fixtures.h"
#include "objects/chaplotype.h"

#include <gtest/gtest.h>

#include <random>

using graph_fixtures::hap;

namespace {

// The distances as defined, one table look-up per byte.
int byteHamming(const chaplotype& a, const chaplotype& b, int from, int to, int bound) {
    int d = 0;
    // Both ends round down to their byte: sites 5 to 3 still count byte 0, while 9 to 3 runs from
    // byte 1 to byte 0 and counts nothing.
    for (int i = from >> 3; i <= (to >> 3); i++) {
        d += distance_lookup[a.bytes[i] ^ b.bytes[i]];
        // Only a count above the bound gives up; the large value then stands for "too far" and is
        // no real distance.
        if (d > bound) return 1000000000;
    }
    return d;
}

TEST(chaplotype, PacksSitesLeastSignificantBitFirst) {
    chaplotype h(9);
    EXPECT_EQ(2u, h.bytes.size());
    h.set(8, true);
    h.set(0, true);
    EXPECT_EQ(0x01, h.bytes[0]);
    EXPECT_EQ(0x01, h.bytes[1]);  // bits 1 to 7 of byte 1 stay clear
    h.set(0, false);
    EXPECT_EQ("000000001", h.toString());
    EXPECT_EQ(1, h[8]);
    EXPECT_EQ(0, h.get(7));

    chaplotype g = hap("111111111");
    EXPECT_EQ(0x01, g.bytes[1]);

    chaplotype e;
    EXPECT_EQ(0u, e.size());
    EXPECT_TRUE(e.bytes.empty());
    EXPECT_EQ("", e.toString());
    EXPECT_EQ(0, e.hamming(e));
    // The nine ones of g are not counted when the haplotype it is compared with is empty.
    EXPECT_EQ(0, e.hamming(g));
}

// From a bit vector: all of it, or only its first bits (the rest left 0),
// always as long as the vector.
TEST(chaplotype, FromBitsWholeOrOnlyTheFirstOnes) {
    const std::vector<bool> v = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1};
    EXPECT_EQ("10110001101", chaplotype(v).toString());
    EXPECT_EQ("10110000000", chaplotype(v, 5).toString());
    // Nine bits reach into byte 1: site 8 is kept and site 10, also 1 in the vector, is dropped.
    EXPECT_EQ("10110001100", chaplotype(v, 9).toString());
    EXPECT_EQ("10110001101", chaplotype(v, 100).toString());
    EXPECT_EQ("00000000000", chaplotype(v, 0).toString());
    EXPECT_EQ(0x00, chaplotype(v, 8).bytes[1]);
}

TEST(chaplotype, PushBackAppendsAndResizeClearsSpareBits) {
    chaplotype h = hap("1010101");
    // Seven sites are in use, so the first new bit fills bit 7 of byte 0 and the other two open
    // byte 1.
    h.push_back({true, true, false});
    EXPECT_EQ(10u, h.size());
    EXPECT_EQ(2u, h.bytes.size());
    EXPECT_EQ("1010101110", h.toString());
    h.push_back({});
    EXPECT_EQ(10u, h.size());

    h.resize(8);
    EXPECT_EQ(1u, h.bytes.size());
    h.resize(3);
    EXPECT_EQ(0x05, h.bytes[0]);  // sites 3 to 7 dropped and cleared
    // Growing must show zeros. Had the shrink to 3 left its old bits in byte 0, sites 4, 6 and 7
    // would come back as 1.
    h.resize(12);
    EXPECT_EQ("101000000000", h.toString());

    chaplotype dst(12);
    // Arguments are the destination start, the source, the source start and the length: source
    // sites 2 to 4 land on sites 5 to 7.
    dst.copySites(5, hap("00111"), 2, 3);
    EXPECT_EQ("000001110000", dst.toString());

    h.clear();
    EXPECT_EQ(0u, h.size());
    EXPECT_TRUE(h.bytes.empty());
}

TEST(chaplotype, CopySitesMatchesSiteBySiteCopy) {
    std::mt19937 rng(12);
    for (int rep = 0; rep < 2000; rep++) {
        const unsigned int ns = 1 + rng() % 200, nd = 1 + rng() % 200;
        chaplotype src(ns), dst(nd);
        for (unsigned int i = 0; i < ns; i++) src.set((int)i, rng() & 1);
        for (unsigned int i = 0; i < nd; i++) dst.set((int)i, rng() & 1);
        const int len = (int)(rng() % (std::min(ns, nd) + 1));
        // Both starts leave room for len sites, and the + 1 lets a range end on the very last
        // site.
        const int sf = (int)(rng() % (ns - len + 1)), df = (int)(rng() % (nd - len + 1));
        std::string expected = dst.toString();
        for (int p = 0; p < len; p++) expected[df + p] = char('0' + src[sf + p]);
        dst.copySites(df, src, sf, len);
        ASSERT_EQ(expected, dst.toString()) << "src " << sf << " dst " << df << " len " << len;
        // With 13 sites, 13 & 7 = 5 bits of the last byte are used, and the shift leaves bits 5 to
        // 7. A stray 1 there would be counted as a difference by the whole-byte distances.
        if (nd & 7) {
            ASSERT_EQ(0, dst.bytes.back() >> (nd & 7));  // spare bits stay 0
        }
    }
}

TEST(chaplotype, DistancesCountWholeBytes) {
    chaplotype a(24), b(24);
    b.set(2, true);
    EXPECT_EQ(1, a.hamming(b));
    EXPECT_EQ(1, a.hamming(b, 4, 7));  // byte 0 counts whole
    EXPECT_EQ(1, a.hamming(b, 5, 3));  // both ends in byte 0
    EXPECT_EQ(0, a.hamming(b, 9, 3));
    EXPECT_EQ(0, a.hamming(b, 8, 23));
    EXPECT_EQ(1000000000, a.hamming(b, 0, 23, 0));
    EXPECT_EQ(1, a.hamming(b, 0, 23, 1));  // equal to the bound goes on
    // An empty range has distance 0, which does not exceed even a bound of 0.
    EXPECT_EQ(0, a.hamming(b, 9, 3, 0));
}

// The word-at-a-time distances give exactly the byte-table results, bounded
// or not, on random haplotypes, ranges and bounds.
TEST(chaplotype, WordDistancesEqualByteDefinition) {
    std::mt19937 rng(11);
    for (int rep = 0; rep < 2000; rep++) {
        const unsigned int n = rng() % 400;
        chaplotype a(n), b(n);
        const double density = (rng() % 100) / 100.0;
        for (unsigned int i = 0; i < n; i++) {
            a.set((int)i, (rng() % 1000) < 500);
            // The density sets how often b differs from a, from never to nearly everywhere, so
            // both small and large distances occur.
            b.set((int)i, (rng() % 1000) < 1000 * density ? !a[(int)i] : a[(int)i]);
        }
        // No distance here can exceed 2000000000, so the reference runs unbounded. For n = 0 the
        // last site is -1, and its loop does not run.
        ASSERT_EQ(byteHamming(a, b, 0, (int)n - 1, 2000000000), a.hamming(b));
        // The draws below take a remainder by n, which must not be 0.
        if (n == 0) continue;
        const int from = (int)(rng() % n), to = (int)(rng() % n);
        // Bounds run from 0, passed at the first difference, to n + 1, which no distance reaches.
        // The range drawn above may also be reversed.
        const int bound = (int)(rng() % (n + 2));
        ASSERT_EQ(byteHamming(a, b, from, to, 2000000000), a.hamming(b, from, to));
        ASSERT_EQ(byteHamming(a, b, from, to, bound), a.hamming(b, from, to, bound))
            << "n=" << n << " from=" << from << " to=" << to << " bound=" << bound;
        // One bit per byte: the sites first + 8k + bit.
        const int first = from >> 3, nb = (int)(n >> 3) - first, bit = (int)(rng() % 8);
        int d = 0;
        // Only full bytes are compared, so each site read exists: n = 21 and from = 9 give first =
        // 1 and nb = 2 - 1 = 1, leaving out the partial byte 2. A start in that partial byte gives
        // nb = 0.
        for (int k = 0; k < nb; k++) d += a[8 * (first + k) + bit] != b[8 * (first + k) + bit];
        ASSERT_EQ(d, a.hammingBit(b, first, nb, bit)) << "n=" << n << " first=" << first << " bit=" << bit;
    }
}

// The one-pass distances of one or two candidates to two haplotypes equal the
// bounded distances computed one by one.
TEST(chaplotype, PairDistancesEqualSingleDistances) {
    std::mt19937 rng(12);
    auto randomHap = [&rng](unsigned int n, const chaplotype* near) {
        chaplotype h(n);
        // One flip rate per haplotype, in percent: near 0 it is almost a copy of the given one,
        // near 99 almost its complement.
        const unsigned int flip = rng() % 100;
        for (unsigned int i = 0; i < n; i++)
            h.set((int)i, near ? ((*near)[(int)i] != (rng() % 100 < flip)) : rng() % 2 == 1);
        return h;
    };
    for (int rep = 0; rep < 2000; rep++) {
        const unsigned int n = 1 + rng() % 600;
        chaplotype o0 = randomHap(n, nullptr), o1 = randomHap(n, &o0);
        chaplotype c0 = randomHap(n, &o0), c1 = randomHap(n, &o1);
        const int from = (int)(rng() % n), to = (int)(rng() % n);
        // Every fifth round has a bound too large to be reached; the others are low enough for
        // some of the four distances to pass it while others do not.
        const int bound = rep % 5 == 0 ? 1000000000 : (int)(rng() % (n / 4 + 2));
        int d4[4], d2[2];
        hammingPairs(c0, c1, o0, o1, from, to, bound, d4);
        hammingPair(c1, o0, o1, from, to, bound, d2);
        // The candidate changes fastest in d4: c0 and c1 against o0, then c0 and c1 against o1.
        // Each entry is bounded on its own, and c1 alone must give entries 1 and 3.
        ASSERT_EQ(byteHamming(c0, o0, from, to, bound), d4[0]) << rep;
        ASSERT_EQ(byteHamming(c1, o0, from, to, bound), d4[1]) << rep;
        ASSERT_EQ(byteHamming(c0, o1, from, to, bound), d4[2]) << rep;
        ASSERT_EQ(byteHamming(c1, o1, from, to, bound), d4[3]) << rep;
        ASSERT_EQ(d4[1], d2[0]);
        ASSERT_EQ(d4[3], d2[1]);
    }
}

TEST(chaplotype, PerfectMatchIsLongestRunOfEqualBytes) {
    chaplotype a(64), b(64);
    b.set(20, true);  // byte 2 differs
    b.set(50, true);  // byte 6 differs
    // The result is in sites: bytes 0 and 1 give 16, bytes 3 to 5 give 24 and byte 7 gives 8, so
    // the longest is 24.
    EXPECT_EQ(24, a.perfectmatch(b, 0, 63, 0));  // bytes 3 to 5
    EXPECT_EQ(16, a.perfectmatch(b, 0, 23, 0));
    EXPECT_EQ(0, a.perfectmatch(b, 20, 20, 0));
    // From byte 2 back to byte 0 the range is empty.
    EXPECT_EQ(0, a.perfectmatch(b, 16, 3, 0));
}

TEST(chaplotype, SwitchErrors) {
    struct Case {
        std::string t, a, b;
        // Both ends are included and count as exact sites: in 1011 from site 1, site 0 is left
        // out, so the path is a, b, b with one switch; counting it would give two.
        int from, to, switches, mismatches;
    } cases[] = {
        {"0000", "0000", "1111", 0, 3, 0, 0},
        {"0011", "0000", "1111", 0, 3, 1, 0},  // follows a, then b
        {"0101", "0000", "1111", 0, 3, 3, 0},
        {"1100", "0100", "1000", 0, 3, 1, 0},  // starts on b (site 0), then a
        {"1111", "0000", "0000", 0, 3, 0, 4},  // differs from both everywhere
        {"1011", "0000", "1111", 1, 3, 1, 0},  // range starts at site 1
        {"0011", "0000", "1111", 3, 1, 0, 0},  // empty range
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that both outputs are written, even when the expected count is 0
        // or the range is empty.
        int sw = -1, mm = -1;
        hap(c.t).switcherror(hap(c.a), hap(c.b), c.from, c.to, sw, mm);
        EXPECT_EQ(c.switches, sw) << c.t << " vs " << c.a << "/" << c.b;
        EXPECT_EQ(c.mismatches, mm) << c.t << " vs " << c.a << "/" << c.b;
    }

    // Pair against pair: (0011, 1100) against (0000, 1111) has one switch; a
    // site with another genotype is a mismatch and is skipped.
    struct PairCase {
        // p and q are compared with r and s as unordered pairs at each site. In 0011/1101 against
        // 0000/1111, site 3 holds two ones against one, a mismatch, and the switch at site 2 still
        // counts.
        std::string p, q, r, s;
        int from, to, switches, mismatches;
    } pairs[] = {
        {"0011", "1100", "0000", "1111", 0, 3, 1, 0},
        {"0011", "1101", "0000", "1111", 0, 3, 1, 1},
        {"1100", "0011", "0000", "1111", 0, 3, 1, 0},  // starts with p on s
        {"0000", "1111", "0000", "1111", 0, 3, 0, 0},
        {"0011", "1100", "0000", "1111", 2, 1, 0, 0},
    };
    for (const PairCase& c : pairs) {
        int sw = -1, mm = -1;
        switcherror(hap(c.p), hap(c.q), hap(c.r), hap(c.s), c.from, c.to,
                    sw, mm);
        EXPECT_EQ(c.switches, sw) << c.p << "/" << c.q;
        EXPECT_EQ(c.mismatches, mm) << c.p << "/" << c.q;
    }
}

}  // namespace
