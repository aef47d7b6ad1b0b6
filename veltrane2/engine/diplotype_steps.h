// The draws of the diplotype samplers and of the recursive diploid
// inference: the pair at the last informative site, one backward step of
// the pair path (stay test, switch scan, orientation) and the two alleles
// at a site. Each takes its uniform draws from the process-wide generator
// in the order the samplers fix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data.h"

namespace diploid {

// An unordered pair of copying states, o >= q.
struct pair_draw {
    int o = 0, q = 0;
};

// One draw of a pair in proportion to the forward matrix F of K states
// (scanned in storage order), for the site at `position` of individual ind
// of panel p: over the lower triangle (0,0), (1,0), (1,1), (2,0), ... as an
// unordered pair, over K x K as the ordered pair (row = first haplotype's
// state). (K-1, K-1) when rounding keeps the running sum below the draw.
pair_draw draw_unordered_pair(data& run, const double* F, int K, long position, int ind, int p);
pair_draw draw_ordered_pair(data& run, const double* F, int K, long position, int ind, int p);

// One backward step of an unordered path from site t, where the pair `at_t`
// was drawn with forward value f_t and emission e_t, into the site whose
// forward matrix is Fs: keeps the pair or scans the others by their
// transition weights (the tables of t). Counts a stay or a switch.
pair_draw step_unordered(data& run, const snp& t, int p, int K, pair_draw at_t, double f_t, double e_t,
                         const double* Fs);
// The same step in two halves, for a walk that reads the full matrix of the
// site only when the pair does not stay: the stay test, given Fs at `at_t`
// (f_s), takes the uniform draw and counts the stay or the switch; the
// switch scan then reads the whole of Fs with the same draw.
struct unordered_stay {
    double N = 0.0, P = 0.0, u = 0.0;
    bool stays = false;
};
unordered_stay stay_unordered(data& run, const snp& t, int p, pair_draw at_t, double f_t, double e_t, double f_s);
pair_draw switch_unordered(const snp& t, int p, int K, pair_draw at_t, const unordered_stay& stay, const double* Fs);
// The same for ordered pairs: `at_t` is (first, second).
pair_draw step_ordered(data& run, const snp& t, int p, int K, pair_draw at_t, double f_t, double e_t,
                       const double* Fs);
// Stores the unordered pair drawn at s as (first, second) after one draw of
// its orientation against the oriented pair of t.
void orient(data& run, const snp& t, snp& s, int p, pair_draw pair);

// Draws the individual's two alleles at s from the alleles a (first
// haplotype's state) and b (second's), unless its phase is known there or
// (without the probability option) its genotype is homozygous. With
// `count`, a four-outcome draw adds to the site's genotype counts at its
// running missing slot.
void draw_alleles(data& run, snp& s, int p, int ind, int h, bool probs, int a, int b, bool count);

// Whether a position lies in the range the results are stored for.
inline bool in_output_range(const data& run, long position) {
    const bool buffer = run.params.include_buffer_in_output;
    const long lo = buffer ? run.region_start : run.interval_start;
    const long hi = buffer ? run.region_end : run.interval_end;
    return position >= lo && position <= hi;
}

}  // namespace diploid
