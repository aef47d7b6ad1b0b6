// Which sites get a line in the per-iteration genotype-count files
// ("-counts_per_iter", "-counts_wt_per_iter"): by default every stored site
// with counts of the requested kind, or with "-intermed_posns" only those at
// the positions the file lists.
#pragma once

#include <cstddef>

class data;
struct snp;

// Reads the "-intermed_posns" file into intermed_positions (file order,
// duplicates kept) when a count option is given. Ends the run when the file
// is missing or cannot be opened, and at a line whose first field is not a
// whole number (a blank line included), naming the file and the line.
void read_intermediate_positions(data& run);

// Sets write_iter_counts of the stored sites, visited in table order. The
// cursor into the listed positions only moves forward, so several sites at
// one listed position all match.
class intermediate_count_flags {
public:
    explicit intermediate_count_flags(const data& run);
    // The flag of the site at `position`, whose result arrays are allocated.
    void flag(long position, snp& s);

private:
    const data& run_;
    std::size_t cursor_ = 0;
};
