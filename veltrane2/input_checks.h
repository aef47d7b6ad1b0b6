// Checks that the readers of sorted, table-like inputs share: positions must
// not go back, and probabilities lie between 0 and 1. Each failure names the
// file, the line and, for a field, its number.
#pragma once

#include <cstddef>

class data;
class input_lines;

// Ends the run when `position` (on the current line) is below `previous`
// (the position of the line before); then `previous` becomes `position`.
void expect_sorted(data& run, const input_lines& lines, long& previous, long position);
// For a reader that stops at `position`, the first one beyond its region:
// reads the next line that holds fields and ends the run when its field
// `field` is a position below `position`, so that a line out of order there
// is not dropped unseen.
void expect_next_sorted(data& run, input_lines& lines, std::size_t field, long position);
// Field i of the current line as a probability: a number from 0 to 1.
double probability(data& run, const input_lines& lines, std::size_t i);
