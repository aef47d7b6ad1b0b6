// Runs of consecutive blocks (segments) over which the reference haplotypes
// fall into few classes: two haplotypes are in one class when they carry the
// same allele at every typed block of the segment and at every reference-only
// site predicted from those blocks. Within a segment, the forward and
// backward values of a haplotype are a per-class multiple of their value at
// the segment's edge plus a per-class constant, so a pass can step the
// classes instead of the haplotypes and predict a site from class sums
// (segment_pass.hpp).
#pragma once

#include "lanes.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lanes {

struct segment_table {
    // Segment g covers blocks first_block[g] .. first_block[g + 1] - 1.
    std::vector<std::size_t> first_block;
    // Its classes are class_first[g] .. class_first[g + 1] - 1 of the
    // concatenated per-class arrays; class_size holds their sizes.
    std::vector<std::size_t> class_first;
    std::vector<double> class_size;
    // class_of[g * N + k]: the class (within segment g) of haplotype k.
    std::vector<uint16_t> class_of;
    // block_bits[block_first[b] + u]: the allele of class u at block b.
    std::vector<std::size_t> block_first;
    std::vector<uint8_t> block_bits;
    // For site i (index into the pass's site list): the classes that carry
    // allele 1, of the segment holding its first block
    // (first_classes[first_at[i] .. first_at[i + 1]]) and, when its second
    // block has a weight, of the segment holding that block (second_...).
    std::vector<std::size_t> first_at, second_at;
    std::vector<uint16_t> first_classes, second_classes;
    // Sites whose second block is b and weighs in: second_sites[second_first[b]
    // .. second_first[b + 1]].
    std::vector<std::size_t> second_first;
    std::vector<uint32_t> second_sites;
    std::size_t most_classes = 0;      // the largest class count of a segment
    std::size_t most_blocks = 0;       // the longest segment, in blocks

    bool empty() const { return first_block.size() < 2; }
    std::size_t segments() const { return first_block.empty() ? 0 : first_block.size() - 1; }
};

// Builds the segments of a panel of N haplotypes over B blocks whose
// patterns are single bits (carrier_bits: bit_words words per block) and the
// reference-only sites sites[0 .. n_sites) (those of block b at
// site_first[b] .. site_first[b + 1]). Each segment grows block by block
// while its classes times its blocks stay within N. Leaves the table empty
// when N exceeds what a class index holds or, with `only_if_faster`, when
// stepping the classes would not save at least a third of the work of
// stepping the haplotypes.
void build_segments(segment_table& t, std::size_t N, std::size_t B, const uint64_t* carrier_bits,
                    std::size_t bit_words, const site* sites, std::size_t n_sites, const std::size_t* site_first,
                    bool only_if_faster);

// The table as plain arrays, for the passes (which are built once per
// instruction set and call no inline library code).
struct segment_arrays {
    std::size_t segments = 0, classes = 0, sites = 0, most_classes = 0, most_blocks = 0;
    const std::size_t *first_block = nullptr, *class_first = nullptr, *block_first = nullptr;
    const double* class_size = nullptr;
    const uint16_t* class_of = nullptr;
    const uint8_t* block_bits = nullptr;
    const std::size_t *first_at = nullptr, *second_at = nullptr, *second_first = nullptr;
    const uint16_t *first_classes = nullptr, *second_classes = nullptr;
    const uint32_t* second_sites = nullptr;
};
segment_arrays arrays_of(const segment_table& t);

// Doubles of work space a segment pass of L lanes over B blocks needs.
std::size_t segment_work_size(const segment_arrays& t, std::size_t L, std::size_t B);

}  // namespace lanes
