// Passes that step classes of reference haplotypes over segments of blocks:
// the classes are what they claim to be, and the dosages are those of the
// passes that step every haplotype, up to rounding.
#include "segments.hpp"
#include "stretch_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Dosages of every study haplotype with segment use `use`.
std::vector<uint16_t> dosages(stretch_fixture& f, data::segment_use use, lanes::simd s, int S) {
    f.d.segment_passes = use;
    f.d.segments_built = false;
    f.d.lane_simd = s;
    std::fill(f.d.dosages.get(), f.d.dosages.get() + f.d.dosages.size(), uint16_t(0));
    std::vector<int> haps;
    for (int h = 0; h < S; ++h) haps.push_back(h);
    const std::size_t W = f.d.lane_width();
    f.d.impute_group(haps.data(), haps.size() - haps.size() % W);
    for (std::size_t h = haps.size() - haps.size() % W; h < haps.size(); ++h) f.d.impute(haps[h]);
    return f.dosages();
}

void expect_close(const std::vector<uint16_t>& want, const std::vector<uint16_t>& got) {
    ASSERT_EQ(want.size(), got.size());
    std::size_t moved = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_LE(std::abs(int(want[i]) - int(got[i])), 1) << "value " << i;
        moved += want[i] != got[i];
    }
    EXPECT_LE(moved, want.size() / 1000 + 1);
}

// A panel of 300 haplotypes over 2,000 blocks rescales its sums many times;
// the 40-haplotype one has few classes per segment; the shortest panels
// have 2 and 7 blocks (an odd number of haplotypes).
TEST(Veltrane4Segments, SameDosagesAsSteppingEveryHaplotype) {
    struct shape {
        int N, sites;
        double epsilon;
    };
    for (const shape& c : {shape{40, 660, -1.0}, shape{40, 660, 0.02}, shape{300, 6000, -1.0}, shape{37, 6, -1.0},
                           shape{37, 21, 0.02}}) {
        stretch_fixture f(c.N, 9, c.sites, c.epsilon);
        for (lanes::simd s : supported_simd()) {
            SCOPED_TRACE("N " + std::to_string(c.N) + ", epsilon " + std::to_string(c.epsilon) + ", simd " +
                         std::to_string(int(s)));
            const std::vector<uint16_t> plain = dosages(f, data::segment_use::off, s, 9);
            const std::vector<uint16_t> got = dosages(f, data::segment_use::always, s, 9);
            ASSERT_FALSE(f.d.lane_segments.empty());
            if (f.d.n_blocks > 10) {
                EXPECT_GT(f.d.lane_segments.segments(), 2u);
                EXPECT_LT(f.d.lane_segments.segments(), static_cast<std::size_t>(f.d.n_blocks));
            }
            expect_close(plain, got);
        }
    }
}

// Without switches (a flat map) and with an emission ratio of 1e40, a class that
// mismatched for many blocks before its segment and matches throughout it
// has a multiplier past the range of doubles: the pass gives up on segments
// and steps every haplotype, with the same dosages.
TEST(Veltrane4Segments, OutOfRangeClassesFallBackToEveryHaplotype) {
    stretch_fixture f(40, 9, 660, 0.02);
    for (auto& r : f.d.rec_rates) r = {0.0f, 1.0f};
    for (double& r : f.d.block_ratios) r = 1e40;
    const std::vector<uint16_t> plain = dosages(f, data::segment_use::off, lanes::simd::generic, 9);
    f.d.segment_fallbacks = 0;
    const std::vector<uint16_t> got = dosages(f, data::segment_use::always, lanes::simd::generic, 9);
    EXPECT_GT(f.d.segment_fallbacks, 0u);
    EXPECT_EQ(plain, got);
}

TEST(Veltrane4Segments, SingleBlock) {
    stretch_fixture f(5, 4, 3, -1.0);
    ASSERT_EQ(1, f.d.n_blocks);
    for (lanes::simd s : supported_simd()) {
        const std::vector<uint16_t> plain = dosages(f, data::segment_use::off, s, 4);
        EXPECT_EQ(plain, dosages(f, data::segment_use::always, s, 4));
        EXPECT_EQ(1u, f.d.lane_segments.segments());
    }
}

// Every class of a segment is a maximal set of haplotypes with the same
// alleles at the segment's blocks and at the sites predicted from them, and
// the per-class tables say what the members carry.
TEST(Veltrane4Segments, ClassesAreTheDistinctHaplotypesOfASegment) {
    stretch_fixture f(40, 9, 660, -1.0);
    data& d = f.d;
    (void)dosages(f, data::segment_use::always, lanes::simd::generic, 9);
    const lanes::segment_table& t = d.lane_segments;
    const std::size_t N = static_cast<std::size_t>(d.n_ref_haps), B = static_cast<std::size_t>(d.n_blocks);
    const std::vector<lanes::site>& sites = d.lane_sites;
    auto block_bit = [&](std::size_t b, std::size_t k) {
        return int((d.carrier_bits[b * d.bit_words + k / 64] >> (k % 64)) & 1u);
    };
    auto allele = [&](const lanes::site& s, std::size_t k) {
        const bool listed = std::find(s.first, s.last, static_cast<uint16_t>(k)) != s.last;
        return int(listed != s.complement);
    };
    ASSERT_EQ(0u, t.first_block.front());
    ASSERT_EQ(B, t.first_block.back());
    for (std::size_t g = 0; g < t.segments(); ++g) {
        const std::size_t c = t.first_block[g], e = t.first_block[g + 1] - 1, U = t.class_first[g + 1] - t.class_first[g];
        SCOPED_TRACE("segment " + std::to_string(g));
        ASSERT_LE(c, e);
        if (e > c) {
            EXPECT_LE(U * (e + 1 - c), N);
        }
        // Each haplotype's alleles over the segment's columns.
        std::vector<std::vector<int>> key(N);
        for (std::size_t k = 0; k < N; ++k) {
            for (std::size_t b = c; b <= e; ++b) key[k].push_back(block_bit(b, k));
            for (std::size_t i = 0; i < sites.size(); ++i) {
                const bool first = sites[i].block1 >= c && sites[i].block1 <= e;
                const bool second = sites[i].weight1 != 1.0f && sites[i].block2 >= c && sites[i].block2 <= e;
                if (first || second) key[k].push_back(allele(sites[i], k));
            }
        }
        const uint16_t* cls = t.class_of.data() + g * N;
        std::vector<double> size(U, 0.0);
        for (std::size_t k = 0; k < N; ++k) {
            ASSERT_LT(cls[k], U);
            size[cls[k]] += 1.0;
            for (std::size_t m = 0; m < k; ++m) EXPECT_EQ(key[k] == key[m], cls[k] == cls[m]) << k << " " << m;
            for (std::size_t b = c; b <= e; ++b) EXPECT_EQ(block_bit(b, k), t.block_bits[t.block_first[b] + cls[k]]);
        }
        EXPECT_EQ(size, std::vector<double>(t.class_size.begin() + t.class_first[g],
                                            t.class_size.begin() + t.class_first[g + 1]));
        // The carrier classes of the sites predicted from this segment.
        for (std::size_t i = 0; i < sites.size(); ++i) {
            auto check = [&](std::size_t from, std::size_t to, const std::vector<uint16_t>& list) {
                std::vector<uint16_t> want;
                for (std::size_t u = 0; u < U; ++u) {
                    const std::size_t k = std::find(cls, cls + N, u) - cls;
                    if (allele(sites[i], k)) want.push_back(static_cast<uint16_t>(u));
                }
                EXPECT_EQ(want, std::vector<uint16_t>(list.begin() + from, list.begin() + to)) << "site " << i;
            };
            if (sites[i].block1 >= c && sites[i].block1 <= e) check(t.first_at[i], t.first_at[i + 1], t.first_classes);
            if (sites[i].weight1 != 1.0f && sites[i].block2 >= c && sites[i].block2 <= e)
                check(t.second_at[2 * i], t.second_at[2 * i + 1], t.second_classes);
        }
    }
}

// Haplotypes that share nothing over more than a few blocks: stepping their
// classes would save nothing, and the table stays empty unless asked for.
TEST(Veltrane4Segments, NoSegmentsWhereClassesDoNotPay) {
    const std::size_t N = 64, B = 200;
    std::mt19937_64 rng(3);
    std::vector<uint64_t> bits(B);
    for (uint64_t& w : bits) w = rng();
    std::vector<std::size_t> site_first(B + 1, 0);
    lanes::segment_table t;
    lanes::build_segments(t, N, B, bits.data(), 1, nullptr, 0, site_first.data(), true);
    EXPECT_TRUE(t.empty());
    lanes::build_segments(t, N, B, bits.data(), 1, nullptr, 0, site_first.data(), false);
    EXPECT_FALSE(t.empty());
    EXPECT_LE(t.most_blocks, 10u);
}

}  // namespace
