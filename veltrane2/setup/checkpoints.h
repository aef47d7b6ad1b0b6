// Memory-saving checkpoints ("-mem_save_1"): a forward sweep keeps its values
// only at checkpoint sites, about one every square root of the sites it
// visits, and recomputes the sites between two checkpoints into a buffer.
// The plan says, per kind of update, which site types its sweep visits and
// how far apart its checkpoints are; each site's checkpoint_flags hold one bit
// per kind.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class data;
struct snp;

// The bit of kind (ploidy d, row c, bit k) in a site's checkpoint_flags:
// d 0 = haploid sweeps, row c = panel updated, bit k = the kind within it;
// d 1 = diploid sweeps, row p - 1 and bit p - 1 for the sweep of panel p.
constexpr std::uint32_t checkpoint_bit(int d, int c, int k) {
    return std::uint32_t{1} << ((d * 3 + c) * 3 + k);
}

// Which entries, rows and bits of the checkpoint structure exist (the same
// at every site).
struct checkpoint_layout {
    std::array<bool, 2> entry{};               // [0] haploid, [1] diploid
    std::array<std::array<int, 3>, 2> bits{};  // bits in row [d][c]; 0 = no row
    bool has(int d, int c, int k) const {
        return d >= 0 && d < 2 && c >= 0 && c < 3 && k >= 0 && entry[d] && k < bits[d][c];
    }
};

// One kind of update: its flag bit, the site types its sweep visits, the
// spacing of its checkpoints and the running counter of the forward marking.
struct checkpoint_row {
    int ploidy, row, bit;
    int lo, hi;
    int spacing;
    int counter = -1;
    bool completed = false;
};

struct checkpoint_plan {
    std::vector<checkpoint_row> rows;
    checkpoint_layout layout;
};

// The rows and layout for a run, from the number of sites of each type in
// the table. No output.
checkpoint_plan make_checkpoint_plan(const data& run, const std::array<int, 4>& type_counts);
// The plan of the run's table, with the recomputation buffers sized from
// hap_forward and pair_forward (which must have their shapes); ends the run
// when a ploidy has kinds but no site to space them over.
checkpoint_plan plan_checkpoints(data& run);
// Forward marking of one visited site: clears its flags, then sets the bit of
// each row at its first site and every spacing-th after.
void mark_checkpoint(checkpoint_plan& plan, snp& s);
// Backward completion: the last site each row visits is a checkpoint too.
void complete_checkpoints(data& run, checkpoint_plan& plan);
