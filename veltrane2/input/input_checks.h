// Checks that the readers of sorted, table-like inputs share: positions must
// not go back, and probabilities lie between 0 and 1. Each failure names the
// file, the line and, for a field, its number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class data;
class input_lines;

// Ends the run when `position` (on the current line) is below `previous`
// (the position of the line before); then `previous` becomes `position`.
void expect_sorted(data& run, const input_lines& lines, long& previous, long position);
// For a reader that stops at `position`, the first one beyond its region:
// reads the next line that holds fields and ends the run when its field
// `field` is a position below `position`, so that a line out of order there
// is not dropped unseen. True when a line followed.
bool expect_next_sorted(data& run, input_lines& lines, std::size_t field, long position);
// Where a row of a position-sorted table lies against the analysis region.
enum class region_place { before, inside, beyond };
// For a table whose rows hold `width` fields with the position in field 2:
// checks the current row's field count and order, stores its position in
// `position` and says where it lies. At the first row beyond the region it
// also checks the order of the row after it (see expect_next_sorted), so the
// reader can stop there.
region_place place_row(data& run, input_lines& lines, std::size_t width, long& previous, long& position);
// The allele labels in fields i and i + 1 of the current line, in upper case
// ("a" and "A" are one allele). Ends the run on two labels that differ only in
// case (one allele named twice) and on the label "*", which the program keeps
// for a panel that lacks a site (VCF's allele of an overlapping deletion,
// which the conversion recipes leave out with every site that is not a
// biallelic SNP).
void read_allele_labels(data& run, const input_lines& lines, std::size_t i, std::string& a0, std::string& a1);
// Field i of the current line as a probability: a number from 0 to 1.
double probability(data& run, const input_lines& lines, std::size_t i);
// How far the printed sum of three probabilities may exceed 1 through the
// rounding of their digits alone: half a unit in the last place of each
// value with decimals. A value written as a whole number ("0", "1") is
// exact and adds nothing, so "0.6 0.6 0" (1.2, against 0.1) is refused.
double rounding_allowance(std::string_view a, std::string_view b, std::string_view c);
// How far the sum of three probabilities may exceed 1 through the rounding of
// the values a writer held before printing them (see the definition).
extern const double stored_rounding_allowance;
// Ends the run when the genotype probabilities in fields i to i + 2 of the
// current line, whose sum is `sum`, exceed 1 by more than their rounding
// allows (rounding_allowance plus stored_rounding_allowance).
void expect_probability_sum(data& run, const input_lines& lines, std::size_t i, double sum);
