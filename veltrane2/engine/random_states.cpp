// Copying states drawn at random: K of the pool of the update kind, without
// replacement, each subset equally likely.
#include "data.h"

void data::choose_random_conditioning_states(int a, int ploidy, int c, int d) {
    const int K = n_states[static_cast<std::size_t>(ploidy)][static_cast<std::size_t>(c)][static_cast<std::size_t>(d)];
    if (K <= 0) {
        write_chosen_states(K, true);
        return;
    }
    const int sizes[3] = {n_haps_panel0, n_haps_panel1, n_haps_panel2};
    // The pool: panel d alone when c < d, else panels 0 .. d; the updated
    // haplotype (and the second of a pair) is left out when c equals d.
    const int N = c < d ? sizes[d] : panel_offset(d) + sizes[d];
    const int start = c < d ? panel_offset(d) : 0;
    int immune1 = -1, immune2 = -1;
    if (c == d && a >= 0) {
        immune1 = panel_offset(c) + a;
        if (ploidy == 1 && c > 0) immune2 = immune1 + 1;
    }
    const int L = N - (immune1 != -1) - (immune2 != -1);

    if (L > K) {
        draw_state_numbers(N, K, start, immune1, immune2);
        state_candidate_panel.resize(static_cast<std::size_t>(K));
        state_candidate_row.resize(static_cast<std::size_t>(K));
        for (std::size_t m = 0; m < static_cast<std::size_t>(K); ++m) {
            const int g = state_draws[m];
            const int p = g < n_haps_panel0 ? 0 : g < n_haps_panel0 + n_haps_panel1 ? 1 : 2;
            state_candidate_panel[m] = p;
            state_candidate_row[m] = g - panel_offset(p);
        }
    } else {
        list_pool_candidates(c, d, immune1, immune2);
    }
    write_chosen_states(K, true);
    if (c == d && a >= 0) remember_updated_rows(c, a, ploidy == 1 && c > 0 ? a + 1 : -1);
}
