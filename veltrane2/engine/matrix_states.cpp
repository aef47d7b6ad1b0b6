// Copying states chosen by the user's distance matrix ("-distances" between
// individuals, "-distances_by_hap" between haplotypes): the K candidates at
// the smallest distances from the updated unit, ties drawn at random.
#include <cmath>

#include "data.h"
#include "input/individual_rows.h"

namespace {

// The smaller of two distances; NaN only when both are.
double nearer_of(double x, double y) {
    if (std::isnan(x)) return y;
    if (std::isnan(y)) return x;
    return y < x ? y : x;
}

}  // namespace

void data::choose_conditioning_states_from_dist_matrix(int a, int ploidy, int c, int d, bool by_haplotype) {
    const bool matrix_by_hap = params.distances_by_hap != "NULL";
    const int n_inds[3] = {n_haps_panel0, n_inds_panel1, n_inds_panel2};  // Panel 0: one "individual" per haplotype
    const int sizes[3] = {n_haps_panel0, n_haps_panel1, n_haps_panel2};

    // The updated unit: its haplotype rows (a haploid individual has one)
    // and, under the individual matrix, its row of the matrix.
    long row1 = a, row2 = -1;
    int individual = a;
    if (!by_haplotype && c > 0) {
        const hap_slots rows = individual_rows(*this, static_cast<std::size_t>(c - 1), static_cast<std::size_t>(a));
        row1 = rows.first;
        row2 = rows.second;
    } else if (by_haplotype && !matrix_by_hap && c > 0) {
        // A haplotype under the individual matrix stands for its individual.
        for (int m = 0; m < n_inds[c]; ++m) {
            const hap_slots rows = individual_rows(*this, static_cast<std::size_t>(c - 1), static_cast<std::size_t>(m));
            if (rows.first == a || rows.second == a) individual = m;
        }
    }
    const int own_offset = panel_offset(c);
    const int q = (c > 0 ? n_haps_panel0 : 0) + (c > 1 ? n_inds_panel1 : 0) + individual;
    // The matrix must be N x N (the reader makes sure of it).
    const std::size_t N = matrix_by_hap ? static_cast<std::size_t>(n_haps_panel0 + n_haps_panel1 + n_haps_panel2)
                                        : static_cast<std::size_t>(n_inds[0] + n_inds[1] + n_inds[2]);
    bool square = distance_matrix.size() == N;
    for (std::size_t r = 0; square && r < N; ++r) square = distance_matrix[r].size() == N;
    if (!square)
        fail("ERROR: The distance matrix has " + stringify(static_cast<long>(distance_matrix.size())) +
             " rows where the panels need " + stringify(static_cast<long>(N)) +
             ". Please contact the authors for assistance.");

    // A haploid individual is one haplotype: the haploid count of states.
    const int kind_ploidy = ploidy == 1 && row2 < 0 ? 0 : ploidy;
    const int K =
        n_states[static_cast<std::size_t>(kind_ploidy)][static_cast<std::size_t>(c)][static_cast<std::size_t>(d)];
    if (K <= 0) {
        write_chosen_states(K, true);
        return;
    }
    const int excluded1 = c == d ? own_offset + static_cast<int>(row1) : -1;
    const int excluded2 = c == d && row2 >= 0 ? own_offset + static_cast<int>(row2) : -1;
    list_pool_candidates(c, d, excluded1, excluded2);
    remember_updated_rows(c, row1, row2);
    const std::size_t L = state_candidate_panel.size();
    if (static_cast<std::size_t>(K) >= L) {
        write_chosen_states(K, true);
        return;
    }

    state_candidate_distance.resize(L);
    if (matrix_by_hap) {
        const std::vector<double>& first = distance_matrix[static_cast<std::size_t>(own_offset + row1)];
        const std::vector<double>* second =
            row2 >= 0 ? &distance_matrix[static_cast<std::size_t>(own_offset + row2)] : nullptr;
        for (std::size_t i = 0; i < L; ++i) {
            const std::size_t g =
                static_cast<std::size_t>(panel_offset(state_candidate_panel[i]) + state_candidate_row[i]);
            state_candidate_distance[i] = second ? nearer_of(first[g], (*second)[g]) : first[g];
        }
    } else {
        // Every haplotype of a candidate individual takes the individual's
        // column; Panel 0 haplotypes are individuals of their own.
        state_row_owner.assign(static_cast<std::size_t>(sizes[1] + sizes[2]), 0);
        for (int p = 1; p <= 2; ++p)
            for (int m = 0; m < n_inds[p]; ++m) {
                const hap_slots rows = individual_rows(*this, static_cast<std::size_t>(p - 1), static_cast<std::size_t>(m));
                for (const long r : {rows.first, rows.second})
                    if (r >= 0 && r < sizes[p])
                        state_row_owner[static_cast<std::size_t>((p == 2 ? sizes[1] : 0) + r)] = m;
            }
        const std::vector<double>& own = distance_matrix[static_cast<std::size_t>(q)];
        for (std::size_t i = 0; i < L; ++i) {
            const int p = state_candidate_panel[i], r = state_candidate_row[i];
            const int column = p == 0 ? r
                                      : (p == 1 ? n_haps_panel0 : n_haps_panel0 + n_inds_panel1) +
                                            state_row_owner[static_cast<std::size_t>((p == 2 ? sizes[1] : 0) + r)];
            state_candidate_distance[i] = own[static_cast<std::size_t>(column)];
        }
    }
    select_nearest_candidates(K);
    write_chosen_states(K, false);
}
