/*
 * Checks integer-to-text conversion, the file-name test for gzip input and the packed bit store,
 * with expected values written out or rebuilt bit by bit. Each test makes its own objects, so they
 * can run in any order. The bit store must be resized before bits are set, and its word reads are
 * judged against its single-bit reads, so the first bit test underpins the second.
 */
#include <gtest/gtest.h>

#include <climits>

#include "data.h"
#include "input/file_names.h"

TEST(Stringify, WritesPlainDecimalText) {
    data run;
    EXPECT_EQ("0", run.stringify(0));
    EXPECT_EQ("-17", run.stringify(-17));
    EXPECT_EQ("2147483647", run.stringify(2147483647));
    // The magnitude of INT_MIN does not fit in an int, so negating first and then printing digits
    // would overflow.
    EXPECT_EQ("-2147483648", run.stringify(INT_MIN));
    EXPECT_EQ("1234567", run.stringify(1234567L));
    // The expected text assumes a 64-bit long.
    EXPECT_EQ("-9223372036854775808", run.stringify(LONG_MIN));
}

TEST(IsGzipped, LooksOnlyAtAFinalLowerCaseSuffixAfterAtLeastOneCharacter) {
    EXPECT_FALSE(is_gzipped(""));
    EXPECT_FALSE(is_gzipped(".gz"));
    EXPECT_TRUE(is_gzipped("a.gz"));
    EXPECT_TRUE(is_gzipped("dir/panel.hap.gz"));
    EXPECT_FALSE(is_gzipped("a.gz.txt"));
    EXPECT_FALSE(is_gzipped("a.GZ"));
    EXPECT_FALSE(is_gzipped("agz"));
}

TEST(SampleBits, KeepsEachSlotHaplotypeAndIterationApart) {
    sample_bits bits;
    bits.resize(3, 70);  // rows cross 64-bit word boundaries
    bits.set(0, 0, 0, true);
    bits.set(1, 1, 69, true);
    bits.set(2, 0, 63, true);
    bits.set(2, 0, 64, true);
    bits.set(2, 0, 64, false);
    int set_count = 0;
    // Counting the whole store also exposes a write that leaked into another row, which the single
    // reads below could miss.
    for (std::size_t s = 0; s < 3; ++s)
        for (int h = 0; h < 2; ++h)
            for (std::size_t k = 0; k < 70; ++k) set_count += bits.get(s, h, k);
    EXPECT_EQ(3, set_count);
    EXPECT_TRUE(bits.get(0, 0, 0));
    EXPECT_TRUE(bits.get(1, 1, 69));
    EXPECT_TRUE(bits.get(2, 0, 63));
    EXPECT_FALSE(bits.get(2, 0, 64));
    // Resizing to the same dimensions must still clear bits set earlier.
    bits.resize(3, 70);
    EXPECT_FALSE(bits.get(0, 0, 0));
}

TEST(SampleBits, WordsMatchTheSingleBitsAcrossWordBoundaries) {
    // Rows of 70 bits start at bit offsets 0, 70, 140, ... of the packed
    // array, so most rows straddle a word boundary; a pseudo-random fill is
    // compared with the bit-by-bit reading of every row at every start.
    for (const std::size_t iterations : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{70}}) {
        sample_bits bits;
        bits.resize(3, 2, iterations);
        unsigned state = 12345;
        for (std::size_t s = 0; s < 3; ++s)
            for (int h = 0; h < 2; ++h)
                for (std::size_t k = 0; k < iterations; ++k) {
                    // Unsigned arithmetic wraps, so the fixed start gives the same fill on every
                    // run.
                    state = state * 1103515245u + 12345u;
                    bits.set(s, h, k, (state >> 16) & 1u);
                }
        for (std::size_t s = 0; s < 3; ++s)
            for (int h = 0; h < 2; ++h)
                for (std::size_t first = 0; first < iterations + 2; first += 3) {
                    // Bit j stands for iteration first + j, and positions past the row's end must
                    // read as zero, not as a neighbouring row's bits. With 5 iterations, first = 3
                    // compares bits 0 and 1, and first = 6 expects an all-zero word.
                    std::uint64_t expected = 0;
                    for (std::size_t j = 0; j < 64 && first + j < iterations; ++j)
                        if (bits.get(s, h, first + j)) expected |= std::uint64_t{1} << j;
                    EXPECT_EQ(expected, bits.word(s, h, first)) << iterations << " " << s << " " << h << " " << first;
                }
    }
}
