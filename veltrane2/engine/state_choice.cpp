// What the choosers of copying states share: the subset draws and the
// ranking of candidates by distance with random ties.
#include <algorithm>
#include <cmath>

#include "data.h"

namespace {

// NaN ranks after every number; NaNs are equal among themselves.
bool nearer(double x, double y) { return !std::isnan(x) && (std::isnan(y) || x < y); }
// NaN compares unequal even to itself, so it needs its own test here; with it, exactly one of
// nearer(x, y), nearer(y, x) and same(x, y) holds for any pair.
bool same(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }

}  // namespace

// Haplotypes are numbered through the panels end to end: with sizes 10, 4 and 3 the offsets are 0,
// 10 and 14.
int data::panel_offset(int p) const {
    return (p > 0 ? n_haps_panel0 : 0) + (p > 1 ? n_haps_panel1 : 0);
}

// Leaves the M draws in the first M entries of state_draws, overwriting the previous draw; the
// buffer only grows, so entries from M up may be left over from a larger one.
void data::draw_state_numbers(int N, int M, int start, int immune1, int immune2) {
    if (M <= 0) return;
    if (state_draws.size() < static_cast<std::size_t>(M)) state_draws.resize(static_cast<std::size_t>(M));
    try {
        random_base.Next(N, M, state_draws.data(), start, immune1, immune2);
    } catch (const Logic_error& e) {
        fail(std::string("ERROR: ") + e.what());
    }
    // Ascending order gives the chosen states the same panel-then-row order that
    // list_pool_candidates produces.
    RandomCombination2::SortAscending(M, state_draws.data());
}

// Flags min(K, L) candidates in state_candidate_taken, which write_chosen_states then reads. For
// distances 1, 2, 2, 3 and K = 2, the K-th is 2, below = 1 and at = 2, so one of the two tied
// candidates is drawn.
void data::select_nearest_candidates(int K) {
    const std::vector<double>& dist = state_candidate_distance;
    const std::size_t L = dist.size();
    state_candidate_taken.assign(L, 0);
    if (K <= 0) return;
    if (static_cast<std::size_t>(K) >= L) {
        std::fill(state_candidate_taken.begin(), state_candidate_taken.end(), 1);
        return;
    }
    // The K-th smallest distance, and how many lie below it and at it: the
    // sorted list holds below + s entries equal to it among its first K.
    state_ranked_distance.assign(dist.begin(), dist.end());
    // This reorders its input, hence the copy: dist must stay aligned with the candidates' panels
    // and rows.
    std::nth_element(state_ranked_distance.begin(), state_ranked_distance.begin() + (K - 1),
                     state_ranked_distance.end(), nearer);
    const double kth = state_ranked_distance[static_cast<std::size_t>(K - 1)];
    int below = 0, at = 0;
    for (const double x : dist) {
        if (nearer(x, kth))
            ++below;
        else if (same(x, kth))
            ++at;
    }
    // Ties across the K-th place: s of the T candidates at the K-th distance
    // are drawn; otherwise every candidate up to it is taken.
    const bool ties = below + at > K;
    // At most K - 1 entries lie below the K-th, so a tie across it means at >= 2; T == 1 therefore
    // marks the case without a draw.
    const int T = ties ? at : 1;
    const int s = ties ? K - below : 1;
    state_tie_mask.assign(static_cast<std::size_t>(T), 0);
    if (T == 1) {
        state_tie_mask[0] = 1;
    } else {
        draw_state_numbers(T, s, 0, -1, -1);
        for (int k = 0; k < s; ++k) state_tie_mask[static_cast<std::size_t>(state_draws[static_cast<std::size_t>(k)])] = 1;
    }
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < L; ++i) {
        const double x = dist[i];
        if (nearer(x, kth)) {
            state_candidate_taken[i] = 1;
        } else if (same(x, kth)) {
            if (T == 1) {
                state_candidate_taken[i] = 1;
            } else {
                // The cursor advances on tied candidates alone, matching the k-th of them in list
                // order to entry k of the mask.
                state_candidate_taken[i] = state_tie_mask[cursor];
                ++cursor;
            }
        }
    }
}

void data::list_pool_candidates(int c, int d, int excluded1, int excluded2) {
    state_candidate_panel.clear();
    state_candidate_row.clear();
    const int sizes[3] = {n_haps_panel0, n_haps_panel1, n_haps_panel2};
    for (int p = c < d ? d : 0; p <= d; ++p) {
        const int offset = panel_offset(p);
        for (int r = 0; r < sizes[p]; ++r) {
            const int g = offset + r;
            if (g == excluded1 || g == excluded2) continue;
            state_candidate_panel.push_back(p);
            state_candidate_row.push_back(r);
        }
    }
}

// Returns how many states were written, which is below K when the candidates run out. With `all`
// false, the taken flags must belong to the current candidate list.
int data::write_chosen_states(int K, bool all) {
    if (cond_states.size() < 2) cond_states.resize(2);
    const std::size_t need = static_cast<std::size_t>(std::max(K, 0));
    for (auto& row : cond_states)
        if (row.size() < need) row.resize(need, 0);
    int m = 0;
    for (std::size_t i = 0; i < state_candidate_panel.size() && m < K; ++i) {
        if (!all && !state_candidate_taken[i]) continue;
        cond_states[0][static_cast<std::size_t>(m)] = state_candidate_panel[i];
        cond_states[1][static_cast<std::size_t>(m)] = state_candidate_row[i];
        ++m;
    }
    // Rows are never shrunk, so -1 marks the end in a longer row; a row of exactly K entries has
    // no mark.
    if (K >= 0 && cond_states[0].size() > need) {
        cond_states[0][need] = -1;
        cond_states[1][need] = -1;
    }
    return m;
}

// A negative row stands for no haplotype, as when a single one is updated.
void data::remember_updated_rows(int c, long r1, long r2) {
    if (r1 >= 0) packed_haps.remember(c, r1);
    if (r2 >= 0) packed_haps.remember(c, r2);
}

void data::size_mismatch_rows() {
    const int sizes[3] = {n_haps_panel0, n_haps_panel1, n_haps_panel2};
    for (auto* rows : {&mismatches_first, &mismatches_second, &mismatches_best}) {
        if (rows->size() != 3) rows->resize(3);
        for (std::size_t p = 0; p < 3; ++p) {
            const std::size_t n = static_cast<std::size_t>(std::max(sizes[p], 0));
            // Rows already of the right size keep their contents; zeros are written only on a size
            // change.
            if ((*rows)[p].size() != n) (*rows)[p].assign(n, 0u);
        }
    }
}
