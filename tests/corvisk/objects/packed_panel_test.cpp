// The reference panel copied across haplotypes: its distances are the
// byte-range distances of the haplotypes themselves.
#include "objects/packed_panel.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Differing sites over the whole bytes from / 8 to to / 8, site by site.
int siteCount(const chaplotype& a, const chaplotype& b, int from, int to) {
    int d = 0;
    for (int s = 8 * (from >> 3); s < 8 * ((to >> 3) + 1); s++) d += a[s] != b[s];
    return d;
}

chaplotype randomHap(std::mt19937& rng, unsigned int n, const chaplotype& base) {
    chaplotype h(n);
    for (unsigned int i = 0; i < n; i++) h.set((int)i, rng() % 5 == 0 ? !base[(int)i] : base[(int)i]);
    return h;
}

TEST(packedPanel, DistancesEqualSiteBySiteCounts) {
    std::mt19937 rng(3);
    for (int rep = 0; rep < 300; rep++) {
        // Study haplotypes of n sites; the copied ones may be longer, only
        // their first bytes count. Counts of 1 to 40 cover the vector and the
        // scalar remainders.
        const unsigned int n = 1 + rng() % 700, extra = rng() % 2 ? rng() % 100 : 0;
        const int count = 1 + rng() % 40, first = rng() % 3;
        chaplotype base(n + extra);
        for (unsigned int i = 0; i < n; i++) base.set((int)i, rng() % 2);
        std::vector<chaplotype> H;
        for (int i = 0; i < first; i++) H.push_back(chaplotype(n));
        for (int r = 0; r < count; r++) {
            H.push_back(randomHap(rng, n + extra, base));
            for (unsigned int i = n; i < n + extra; i++) H.back().set((int)i, false);
        }
        const chaplotype o0 = randomHap(rng, n, base), o1 = randomHap(rng, n, base);
        packed_panel P;
        P.pack(H, first, count, o0.bytes.size());
        ASSERT_TRUE(P.covers(first, count, o0.bytes.size()));
        for (int w = 0; w < 5; w++) {
            const int from = rng() % n, to = from + rng() % (n - from);
            const int m = 1 + rng() % count;
            std::vector<int> d0(m, -1), d1(m, -1);
            P.distances(o0, o1, from, to, m, d0.data(), d1.data());
            for (int r = 0; r < m; r++) {
                ASSERT_EQ(siteCount(H[first + r], o0, from, to), d0[r]) << rep << " " << r;
                ASSERT_EQ(siteCount(H[first + r], o1, from, to), d1[r]) << rep << " " << r;
            }
        }
    }
}

TEST(packedPanel, EmptyRangesAndShortHaplotypes) {
    std::vector<chaplotype> H(3, chaplotype(40));
    H[2].set(3, true);
    packed_panel P;
    P.pack(H, 1, 2, H[0].bytes.size());
    int d0[2] = {-1, -1}, d1[2] = {-1, -1};
    // from / 8 > to / 8: nothing is compared.
    P.distances(H[0], H[0], 20, 10, 2, d0, d1);
    EXPECT_EQ(0, d0[1]);
    EXPECT_EQ(0, d1[1]);
    P.distances(H[0], H[0], 0, 7, 2, d0, d1);
    EXPECT_EQ(0, d0[0]);
    EXPECT_EQ(1, d0[1]);
    // A copy over other haplotypes, or of other lengths, does not cover them.
    EXPECT_FALSE(P.covers(0, 2, H[0].bytes.size()));
    EXPECT_FALSE(P.covers(1, 2, H[0].bytes.size() + 1));
    // One haplotype shorter than the bytes asked for: nothing is copied.
    H[2] = chaplotype(8);
    P.pack(H, 1, 2, H[0].bytes.size());
    EXPECT_FALSE(P.covers(1, 2, H[0].bytes.size()));
    EXPECT_TRUE(P.words.empty());
}

}  // namespace
