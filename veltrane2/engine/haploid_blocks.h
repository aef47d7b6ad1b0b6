// The imputation from Panel 0 by blocks of observed sites. Over a block of a
// few consecutive observed sites (anchors) and the stored unobserved sites
// between them, Panel 0's rows fall into far fewer distinct haplotypes
// (groups) than there are rows. Inside a block every state of one group gets
// the same forward step at every anchor, so its forward value at any anchor
// of the block is one affine function of its value at the block's first
// anchor, the same for the whole group; the backward values likewise of
// those at the block's last anchor. A pass then runs its per-anchor work over
// the groups and touches the K states only a few times per block, and the
// sums an unobserved site needs come from four sums per group.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class data;
struct sparse_imputation;

struct panel0_blocks {
    // Whether the pass's sites have been grouped and the pass goes by
    // blocks. It does where the copying states are at least
    // `states_per_group` times as many as a block's groups on average (and
    // Panel 0's rows fit the 16-bit group numbers): the work of an anchor is
    // then a few steps per group and a fraction of one per state, where the
    // state-by-state path takes a few per state. With fewer states (K = 500
    // of 5,000 rows, about a hundred groups per block) the per-group work
    // costs more than it saves.
    bool ready = false;
    double states_per_group = 16.0;
    // Block b runs from anchor b * per to anchor min(b * per + per, A - 1);
    // consecutive blocks share that last anchor. Blocks are 8 anchors long,
    // or 16 where the states are at least `long_blocks_from` times as many
    // as the groups of blocks of 8 on average: the longer blocks have about
    // twice the groups and half the carries of the states from block to
    // block, which pays where the states are many more than the groups
    // (5,000 of 5,000 rows, some fifty states per group).
    std::size_t per = 8;
    double long_blocks_from = 32.0;
    std::size_t blocks = 0;
    // Per block: its number of groups, where its groups' alleles start in
    // group_alleles (one byte per group at each of its anchors, first to
    // last: 0, 1, 2 unknown) and where its forward coefficients start (one
    // value per group at each anchor after the first).
    std::vector<std::uint32_t> groups;
    std::vector<std::size_t> alleles_at, coefficients_at, groups_at;
    std::vector<std::uint8_t> group_alleles;
    // Per block, per Panel 0 row: the row's group.
    std::vector<std::uint16_t> row_group;
    // Per stored unobserved site j: the groups of its block that carry its
    // listed allele and those of unknown allele, at [start[j], start[j + 1]).
    std::vector<std::uint32_t> listed_start, unknown_start;
    std::vector<std::uint16_t> listed_groups, unknown_groups;
    std::size_t max_groups = 0;

    // Per block, its groups' forward coefficients at each anchor after its
    // first take `coefficients` values in all.
    std::size_t coefficients = 0;

    // Work of one update, kept between updates. The states are taken in
    // the order of their Panel 0 rows (`state_rows`), so that where they are
    // the whole panel their groups are the blocks' rows of row_group as they
    // stand; `state_groups` holds them otherwise, block after block.
    std::vector<int> state_rows;
    std::vector<std::uint16_t> state_groups;
    // Per block (at groups_at[b]): its groups' numbers of states; the states
    // they were counted for.
    std::vector<double> block_count;
    std::vector<int> counted_for;
    // An update runs one haplotype, or the two of an individual side by side
    // where they copy from the same states (lanes). The K values of the
    // states hold the lanes' values side by side (state p's of lane l at
    // p L + l): the forward values at every block's first anchor, and the
    // backward values at a block's last / first anchor.
    std::vector<double> first_values, last_values, next_values;
    // The copies of the sums over the states (haploid_blocks.cpp); a 1 per
    // group of the largest block.
    std::vector<double> banks, ones;
    std::vector<double> lane_coefficients;  // two lanes' C and D, group by group
    struct lane {
        std::vector<std::uint8_t> observed;  // per anchor, as observe_anchors reads it
        std::vector<double> forward_sum;     // per anchor
        std::vector<double> forward_c, forward_d;
        // Per block (at groups_at[b]): its groups' sums of first forward
        // values (f).
        std::vector<double> block_sum_f;
        // Per group of the present block: the sums over its states of the
        // last backward values (b) and of f b; the backward coefficients;
        // the three sums of a stretch between anchors; a group's terms before
        // they are summed.
        std::vector<double> sum_b, sum_fb, back_c, back_d, stretch_fb, stretch_f, stretch_b, terms;
    };
    std::array<lane, 2> lanes;
};

namespace haploid {

// Groups the rows of Panel 0 block by block over the sites of the pass that
// index_panel0_sites has just indexed, for K copying states; stops early,
// leaving the blocks not ready, where K is too small for them to pay.
void index_blocks(sparse_imputation& x, int K);

// impute_from_panel0 by blocks: the same probabilities (up to rounding) into
// the same places. The states are those of cond_states (checked by the
// caller), `probs` where the stored unobserved sites' probabilities go.
void impute_by_blocks(data& run, int hap, int slot, bool self_check, double* probs);

// The same for the two haplotypes of an individual at once (slots 0 and 1,
// their probabilities into probs0 and probs1), which copy from the same
// states: the same values as two calls. False, with the results
// incomplete, where either meets a total probability of 0; the caller then
// runs them one by one, which reports it.
bool impute_pair_by_blocks(data& run, int hap0, int hap1, bool self_check, double* probs0, double* probs1);

}  // namespace haploid
