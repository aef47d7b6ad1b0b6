// What the info tables and the accuracy block share about the study panel
// and the stored results: the study individuals they list and their ploidy,
// the scale of the stored sums and the printing of their numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class data;
class typed_agreement;

// The study individuals the tables list: the "-nind" value, bounded by the
// study panel (0 in a run without study individuals).
std::size_t listed_study_count(const data& run);

// Per listed study individual (the first n), 1 when it is compared and
// summed as haploid: with "-haploid_g", or as a male on chromosome X outside
// the pseudo-autosomal region; else 0.
std::vector<std::uint8_t> study_haploid_flags(const data& run, std::size_t n);

// 1 / n for n stored entries (iterations), 0 when there is none, so that a
// run without stored iterations scales its empty sums to 0 instead of
// dividing by zero.
double per_entry(std::size_t n);

// Appends the concordance and r2 of a comparison with 3 decimals, separated
// by one blank, or "-1 -1" when nothing was compared.
void append_agreement(std::string& text, const typed_agreement& agreement);

// Ends the run: the stored results of the site at `position` do not cover
// the study individuals listed (an internal inconsistency).
[[noreturn]] void fail_uncovered(data& run, long position);
