// Rows of bits turned into columns: a table with one row of bits per Panel 0
// haplotype (a bit per site) read for a few of its rows and turned into one
// row of bits per site over those rows, in their order. The imputation from
// Panel 0 takes its copying states' alleles at many sites this way, 64 states
// by 64 sites per step, where reading each state's bit at each site apart
// took one memory access per state and site.
#pragma once

#include <cstddef>
#include <cstdint>

// Transposes a block of 64 words of 64 bits in place: bit c of word r moves
// to bit r of word c.
void transpose_bits_64(std::uint64_t* block);

// For the rows rows[0 .. n) of `table` (row r at table + r * row_words; bit c
// of a row, bit c % 64 of its word c / 64, is column c): for every column
// c < columns, the n rows' bits as one row of out_words = (n + 63) / 64
// words at out + c * out_words, bit i (bit i % 64 of word i / 64) set where
// row rows[i] has bit c set; the bits from n up are zero. Every row must be
// non-negative and in the table, and row_words at least (columns + 63) / 64.
// Eight rows' words at a time in registers on processors with AVX-512.
void transpose_rows(const std::uint64_t* table, std::size_t row_words, std::size_t columns, const int* rows, int n,
                    std::uint64_t* out);
// transpose_rows without the AVX-512 path: the same bits on any processor.
void transpose_rows_portable(const std::uint64_t* table, std::size_t row_words, std::size_t columns, const int* rows,
                             int n, std::uint64_t* out);

// bytes[i] = bit i of `bits` (bit i % 64 of word i / 64), as 0 or 1, for i < n.
void expand_bits(const std::uint64_t* bits, int n, std::uint8_t* bytes);
