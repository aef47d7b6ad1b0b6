// Packed haplotype copies: the bits of every row, the masked mismatch counts
// against an allele-by-allele count, re-reading remembered rows, and the
// shape check that forces a new build.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data.h"
#include "packed_haplotypes.h"
#include "state_fixture.hpp"

namespace {

bool packed_bit(const packed_haplotypes& packed, int panel, std::size_t row, std::size_t site) {
    return (packed.row(panel, row)[site / 64] >> (site % 64)) & 1;
}

// A run with 130 sites: Panel 0 of 5 haplotypes everywhere, Panel 2 of 3
// haplotypes at every third site.
void random_run(data& run, MT& generator) {
    state_fixture::panels(run, 5, 0, 0, 3, 3);
    for (long k = 0; k < 130; ++k) {
        snp& s = state_fixture::add_site(run, k, k % 3 == 0 ? 2 : 0, "", "", "");
        for (int r = 0; r < 5; ++r) s.haps[0].push_back(generator.Next() < 0.5);
        if (k % 3 == 0)
            for (int r = 0; r < 3; ++r) s.haps[2].push_back(generator.Next() < 0.3);
    }
}

}  // namespace

TEST(PackedHaplotypes, BitsFollowTheAllelesAndCountsMatchByAlleleCounts) {
    data run;
    MT generator(0.8);
    random_run(run, generator);
    packed_haplotypes packed;
    EXPECT_FALSE(packed.current(run));
    packed.build(run);
    EXPECT_TRUE(packed.current(run));
    EXPECT_EQ(3u, packed.words());
    std::size_t k = 0;
    for (const auto& [position, s] : run.snps) {
        for (std::size_t r = 0; r < 5; ++r) ASSERT_EQ(s.haps[0][r] != 0, packed_bit(packed, 0, r, k));
        for (std::size_t r = 0; r < 3; ++r) ASSERT_EQ(!s.haps[2].empty() && s.haps[2][r] != 0, packed_bit(packed, 2, r, k));
        ++k;
    }

    // Mismatches of Panel 0 rows to row 0 and row 1 over a random mask.
    std::vector<std::uint64_t> mask(3, 0);
    std::vector<bool> in(130);
    for (std::size_t i = 0; i < 130; ++i) {
        in[i] = generator.Next() < 0.6;
        if (in[i]) mask[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    for (std::size_t r = 0; r < 5; ++r) {
        unsigned to0 = 0, to1 = 0;
        std::size_t i = 0;
        for (const auto& [position, s] : run.snps) {
            if (in[i]) {
                to0 += s.haps[0][r] != s.haps[0][0];
                to1 += s.haps[0][r] != s.haps[0][1];
            }
            ++i;
        }
        EXPECT_EQ(to0, count_mismatches(packed.row(0, r), packed.row(0, 0), mask.data(), 3));
        std::uint32_t a = 0, b = 0;
        count_mismatches2(packed.row(0, r), packed.row(0, 0), packed.row(0, 1), mask.data(), 3, a, b);
        EXPECT_EQ(to0, a);
        EXPECT_EQ(to1, b);
    }
}

// The counts over rows of many words (whole vectors of eight words and the
// words left over, where the processor counts eight at a time) against a
// count bit by bit.
TEST(PackedHaplotypes, CountsOverLongRowsMatchBitByBit) {
    std::mt19937_64 bits(17);
    for (const std::size_t words : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{21}, std::size_t{50}}) {
        SCOPED_TRACE("words = " + std::to_string(words));
        std::vector<std::uint64_t> row(words), x(words), y(words), mask(words);
        for (std::size_t w = 0; w < words; ++w) {
            row[w] = bits(), x[w] = bits(), y[w] = bits();
            mask[w] = w % 5 == 0 ? ~std::uint64_t{0} : bits();
        }
        std::uint32_t to_x = 0, to_y = 0;
        for (std::size_t i = 0; i < 64 * words; ++i) {
            const auto bit = [i](const std::vector<std::uint64_t>& v) { return (v[i / 64] >> (i % 64)) & 1; };
            if (!bit(mask)) continue;
            to_x += bit(row) != bit(x);
            to_y += bit(row) != bit(y);
        }
        EXPECT_EQ(to_x, count_mismatches(row.data(), x.data(), mask.data(), words));
        std::uint32_t a = 1, b = 1;
        count_mismatches2(row.data(), x.data(), y.data(), mask.data(), words, a, b);
        EXPECT_EQ(to_x, a);
        EXPECT_EQ(to_y, b);
    }
}

TEST(PackedHaplotypes, RememberedRowsAreReReadAndNewShapesForceABuild) {
    data run;
    MT generator(0.2);
    random_run(run, generator);
    packed_haplotypes packed;
    packed.remember(0, 1);  // before a build: nothing to follow
    packed.build(run);
    for (auto& [position, s] : run.snps) {
        s.haps[0][1] = 1;
        s.haps[0][2] = 1;
    }
    packed.remember(0, 1);
    packed.remember(0, 9);  // beyond the panel: ignored
    std::size_t k = 0;
    for (const auto& [position, s] : run.snps) packed.refresh_site(s, k++);
    packed.forget_rows();
    bool row1 = true, row2 = true;
    for (std::size_t i = 0; i < 130; ++i) {
        row1 = row1 && packed_bit(packed, 0, 1, i);
        row2 = row2 && packed_bit(packed, 0, 2, i);
    }
    EXPECT_TRUE(row1);
    EXPECT_FALSE(row2);  // not remembered: still the old copy

    EXPECT_TRUE(packed.current(run));
    state_fixture::add_site(run, 500, 0, "00000", "", "");
    EXPECT_FALSE(packed.current(run));
    packed.build(run);
    run.n_haps_panel2 = 4;
    EXPECT_FALSE(packed.current(run));
    packed.build(run);
    packed.invalidate();
    EXPECT_FALSE(packed.current(run));
}
