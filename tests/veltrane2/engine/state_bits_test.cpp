// Bit transposition against reading one bit at a time: a single block, the
// transposition of a few rows of a table (the processor's path and the
// portable one) for row and column counts on both sides of 64, and the
// expansion of bits to bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/state_bits.h"

namespace {

bool bit(const std::uint64_t* row, std::size_t c) { return ((row[c / 64] >> (c % 64)) & 1u) != 0; }

}  // namespace

TEST(StateBits, BlockTransposeMovesEveryBitAcrossTheDiagonal) {
    std::mt19937_64 rng(1);
    for (int round = 0; round < 20; ++round) {
        std::uint64_t block[64], original[64];
        for (auto& w : block) w = rng() & rng();  // a sparser block in some words
        if (round == 1) std::fill(block, block + 64, ~std::uint64_t{0});
        if (round == 2)
            for (int r = 0; r < 64; ++r) block[r] = std::uint64_t{1} << r;  // the diagonal stays
        std::copy(block, block + 64, original);
        transpose_bits_64(block);
        for (std::size_t r = 0; r < 64; ++r)
            for (std::size_t c = 0; c < 64; ++c) ASSERT_EQ(bit(original + r, c), bit(block + c, r)) << r << ", " << c;
    }
}

// Random tables whose rows carry extra words past the columns (set bits
// there, which must not show), a few distinct rows in a random order, and an
// output filled with set bits beforehand: every word of every column's row is
// written, the bits from n up as zeros.
TEST(StateBits, TransposedRowsHoldEachRowsBitAtEachColumn) {
    std::mt19937_64 rng(7);
    for (const std::size_t table_rows : {5, 64, 131, 300})
        for (const std::size_t columns : {1, 63, 64, 65, 200})
            for (const int n : {1, 7, 64, 65, 130}) {
                if (static_cast<std::size_t>(n) > table_rows) continue;
                SCOPED_TRACE("table rows " + std::to_string(table_rows) + ", columns " + std::to_string(columns) +
                             ", n " + std::to_string(n));
                const std::size_t row_words = (columns + 63) / 64 + 1;
                std::vector<std::uint64_t> table(table_rows * row_words);
                for (auto& w : table) w = rng();
                std::vector<int> all(table_rows);
                std::iota(all.begin(), all.end(), 0);
                std::shuffle(all.begin(), all.end(), rng);
                // The last row among them, so that the end of the table is read.
                std::iter_swap(all.begin(), std::find(all.begin(), all.end(), static_cast<int>(table_rows) - 1));
                const std::vector<int> rows(all.begin(), all.begin() + n);

                const std::size_t out_words = (static_cast<std::size_t>(n) + 63) / 64;
                std::vector<std::uint64_t> out(columns * out_words, ~std::uint64_t{0}), portable = out;
                transpose_rows(table.data(), row_words, columns, rows.data(), n, out.data());
                transpose_rows_portable(table.data(), row_words, columns, rows.data(), n, portable.data());
                ASSERT_EQ(out, portable);
                for (std::size_t c = 0; c < columns; ++c)
                    for (std::size_t i = 0; i < 64 * out_words; ++i) {
                        const bool expected = i < static_cast<std::size_t>(n) &&
                                              bit(table.data() + static_cast<std::size_t>(rows[i]) * row_words, c);
                        ASSERT_EQ(expected, bit(out.data() + c * out_words, i)) << "column " << c << ", row " << i;
                    }
            }
}

TEST(StateBits, ExpandedBitsAreZeroOrOneBytesAndStopAtN) {
    std::mt19937_64 rng(3);
    for (const int n : {0, 1, 7, 8, 9, 64, 65, 130}) {
        SCOPED_TRACE("n " + std::to_string(n));
        std::vector<std::uint64_t> bits(3);
        for (auto& w : bits) w = rng();
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) + 8, 7);
        expand_bits(bits.data(), n, bytes.data());
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) ASSERT_EQ(bit(bits.data(), i) ? 1 : 0, bytes[i]);
        for (std::size_t i = static_cast<std::size_t>(n); i < bytes.size(); ++i) ASSERT_EQ(7, bytes[i]);
    }
}
