// Where the haplotypes of an individual of a genotype panel sit among the
// panel's haplotype rows: two consecutive rows, or one for a haploid
// individual ("-haploid_g" in the study panel, males on chromosome X).
#pragma once

#include <cstddef>

class data;

struct hap_slots {
    long first, second;  // second is -1 for a haploid individual
};

// The rows of individual i of genotype panel `row` (0 Panel 1, 1 Panel 2).
hap_slots individual_rows(const data& run, std::size_t row, std::size_t i);
