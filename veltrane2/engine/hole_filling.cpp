// The hole-filling forward pass of the MCMC loop.
#include "engine/hole_filling.h"

#include <cstdint>
#include <vector>

#include "data.h"

// Carries f and its sum from one used site to the next, so the sites must come in position order.
// Sites passed over leave both untouched and keep their old fwd_hap and fwd_scale.
void hole_filling_forward(data& run, int row, int c, int d) {
    const int K = run.n_states[0][c][d];
    const std::size_t k_count = K > 0 ? static_cast<std::size_t>(K) : 0;
    const data::emission_table E = run.mutation_matrix[0][c][d];
    const std::vector<int>& state_panel = run.cond_states[0];
    const std::vector<int>& state_row = run.cond_states[1];
    std::vector<double>& f = run.hap_forward;
    const std::size_t r = static_cast<std::size_t>(row);
    if (f.size() < k_count) f.resize(k_count);

    bool first = true;
    double sum = 0.0;
    run.for_each_site([&](long position, snp& s) {
        if (s.type < d || s.type > 2) return;
        if (d == 1 && s.p1_masked) return;
        const std::vector<std::uint8_t>& own = s.haps[static_cast<std::size_t>(c)];
        const int observed = s.ref_masked || r >= own.size() ? 2 : own[r];
        // The observed allele is fixed per site, so two numbers suffice, picked by the state's
        // allele; any nonzero state allele counts as 1.
        const double e[2] = {E[0][static_cast<std::size_t>(observed)], E[1][static_cast<std::size_t>(observed)]};
        // The alleles of the K states at this site.
        auto allele = [&](std::size_t k) {
            return s.haps[static_cast<std::size_t>(state_panel[k])][static_cast<std::size_t>(state_row[k])] != 0;
        };
        double next = 0.0;
        if (first) {
            for (std::size_t k = 0; k < k_count; ++k) {
                f[k] = e[allele(k)] / K;
                next += f[k];
            }
            first = false;
        } else {
            // Uses the previous site's sum. With sum 1, a jump factor of 0.01 and stay 0.9, a
            // state at 0.2 becomes 0.2 * 0.9 + 0.01 = 0.19 before its emission.
            const double jump = sum * s.trans_haploid[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)][1];
            const double stay = s.no_switch_haploid[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)];
            for (std::size_t k = 0; k < k_count; ++k) {
                f[k] = (f[k] * stay + jump) * e[allele(k)];
                next += f[k];
            }
            // Tested first, since an empty state list sums to 0 and would otherwise be reported as
            // an error.
            if (K < 1) {
                s.fwd_scale = 0.0;
                next = 1.0;
            } else if (!(next > 0.0)) {
                run.fail("ERROR: The hole-filling forward probabilities of haplotype " + run.stringify(row) +
                         " of Panel " + run.stringify(c) + " sum to zero at position " +
                         run.stringify(position) +
                         "; this is an internal inconsistency. Please contact the authors for "
                         "assistance.");
            } else if (next < 1e-50) {
                s.fwd_scale = next;
                const double inverse = 1.0 / next;
                for (std::size_t k = 0; k < k_count; ++k) f[k] *= inverse;
                // The divided values sum to 1, and the next jump must use that sum.
                next = 1.0;
            } else {
                s.fwd_scale = 1.0;
            }
        }
        sum = next;
        // Copies after any rescaling, and only K values, because f may be longer.
        s.fwd_hap.assign(f.begin(), f.begin() + static_cast<long>(k_count));
    });
}
