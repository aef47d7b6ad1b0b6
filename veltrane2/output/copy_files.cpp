// Diagnostic files of the copying model: the posterior probability of
// copying each haplotype ("-show_all_copy_probs" for the diploid update of a
// study individual, "-show_ref_copy_probs" for a study haplotype imputed from
// Panel 0) and the copying states each study unit was given
// ("-show_diploid_copy_states", "-show_haploid_copy_states").
#include <algorithm>
#include <string>
#include <vector>

#include "data.h"
#include "engine/pair_steps.h"
#include "output/result_file.h"
#include "output/result_window.h"

namespace {

[[noreturn]] void inconsistent(data& run, const std::string& what) {
    run.fail("ERROR: Internal consistency check failed in the copying-model output files: " + what +
             ". Please contact the authors for assistance.");
}

// The slot of each of the K states among the haplotypes listed by
// `next_haplotype` (which yields panel and row pairs in slot order and false
// at the end): the states must come in that order. Returns how many states
// were matched; a result other than K is the caller's error.
template <class Next>
int match_states(const std::vector<int>& panel, const std::vector<int>& row, int K, std::vector<int>& slot_of,
                 Next next_haplotype) {
    slot_of.assign(static_cast<std::size_t>(K > 0 ? K : 0), -1);
    int m = 0, p = 0, h = 0, slot = 0;
    while (next_haplotype(p, h, slot)) {
        if (m < K && panel[static_cast<std::size_t>(m)] == p && row[static_cast<std::size_t>(m)] == h)
            slot_of[static_cast<std::size_t>(m++)] = slot;
    }
    return m;
}

}  // namespace

void data::output_all_copy_probs(int ind, int hap) {
    if (!all_copy_probs_stream) return;
    result_file& out = *all_copy_probs_stream;
    const int K = n_states[1][2][2];
    const result_window window = genotype_window(*this);
    const probability_printer print(params.outdp);
    std::string line;
    const std::size_t pairs = triangle_size(K);
    const std::size_t slots = static_cast<std::size_t>(n_haps_panel0 + n_haps_panel1 + n_haps_panel2);
    std::vector<int> slot_of;
    std::vector<double> share(static_cast<std::size_t>(K > 0 ? K : 0)), v(slots);
    bool matched = false;
    bool past = false;
    for_each_site([&](long position, snp& s) {
        if (past || position < window.first || s.type != 2) return;
        if (position > window.last) {
            past = true;
            return;
        }
        if (!matched) {
            // Every haplotype of the panels in order, the individual's own
            // two passed over.
            const int sizes[3] = {n_haps_panel0, n_haps_panel1, n_haps_panel2};
            int p = 0, h = -1, next_slot = 0;
            const int m = match_states(cond_states[0], cond_states[1], K, slot_of, [&](int& panel, int& row, int& slot) {
                for (;;) {
                    if (++h >= sizes[p]) {
                        h = -1;
                        if (++p == 3) return false;
                        continue;
                    }
                    slot = next_slot++;
                    if (p == 2 && (h == hap || h == hap + 1)) continue;
                    panel = p, row = h;
                    return true;
                }
            });
            if (m != K)
                fail("ERROR: In trying to print all copy probabilities, found " + stringify(m) +
                     " states when expecting " + stringify(K) + " states.");
            matched = true;
        }
        if (s.fwd_dip.size() < pairs) inconsistent(*this, "no pair posteriors at position " + stringify(position));
        // The weight of every pair that holds state m, the pair (m, m) once.
        std::fill(share.begin(), share.end(), 0.0);
        const double* P = s.fwd_dip.data();
        for (int i = 0; i < K; ++i) {
            const double* row = P + triangle_index(i, 0);
            double own = row[i];
            for (int j = 0; j < i; ++j) {
                own += row[j];
                share[static_cast<std::size_t>(j)] += row[j];
            }
            share[static_cast<std::size_t>(i)] += own;
        }
        double total = 0.0;
        for (double w : share) total += w;
        if (!(total > 0.0)) inconsistent(*this, "the pair posteriors sum to 0 at position " + stringify(position));
        std::fill(v.begin(), v.end(), 0.0);
        for (int m = 0; m < K; ++m)
            v[static_cast<std::size_t>(slot_of[static_cast<std::size_t>(m)])] = share[static_cast<std::size_t>(m)] / total;
        line = stringify(ind) + '-' + stringify(position);
        for (double x : v) {
            line += ' ';
            print.append(line, x);
        }
        line += '\n';
        out.write(line);
    });
}

void data::output_ref_copy_probs(int ind, int k) {
    if (!ref_copy_probs_stream) return;
    result_file& out = *ref_copy_probs_stream;
    // A haploid individual (every one under "-haploid_g", a chromosome X
    // male) has no second haplotype: nothing to show for it.
    const bool male = chrx_haploid_males && sex.size() > 1 && static_cast<std::size_t>(ind) < sex[1].size() &&
                      sex[1][static_cast<std::size_t>(ind)] == 1;
    if (k == 1 && (params.haploid_g || male)) return;
    int row = 2 * ind + k;
    if (params.haploid_g)
        row = ind;
    else if (chrx_haploid_males && hap_index.size() > 1 && static_cast<std::size_t>(ind) < hap_index[1].size())
        row = hap_index[1][static_cast<std::size_t>(ind)] + k;

    // The values are the posteriors that the imputation of this haplotype
    // from Panel 0 left in its visit plan's sites.
    const haploid_plan& plan = hap_plan;
    const int K = n_states[0][2][0];
    if (plan.c != 2 || plan.d != 0 || plan.hap != row || plan.K != K)
        inconsistent(*this, "haplotype " + stringify(row) + " was not the last imputed from Panel 0");
    const result_window window = genotype_window(*this);
    const probability_printer print(params.outdp);
    std::string line;
    std::vector<int> slot_of;
    std::vector<double> v(static_cast<std::size_t>(n_haps_panel0 > 0 ? n_haps_panel0 : 0));
    bool matched = false;
    for (std::size_t x = 0; x < plan.size(); ++x) {
        const long position = plan.positions[x];
        if (position < window.first) continue;
        if (position > window.last) break;
        const snp& s = *plan.sites[x];
        // Under "-mem_save_1" the posteriors between checkpoints are not
        // kept: only the sites that hold this update's values are shown.
        if (s.type == type_bound || s.hap_type < 0 || !plan.kept[x]) continue;
        if (!matched) {
            int h = -1;
            const int m = match_states(plan.state_panel, plan.state_row, K, slot_of, [&](int& panel, int& r, int& slot) {
                if (++h >= n_haps_panel0) return false;
                panel = 0, r = h, slot = h;
                return true;
            });
            if (m != K)
                fail("ERROR: In trying to print reference copy probabilities, found " + stringify(m) +
                     " states when expecting " + stringify(K) + " states.");
            matched = true;
        }
        if (s.fwd_hap.size() < static_cast<std::size_t>(K))
            inconsistent(*this, "no posteriors at position " + stringify(position));
        double total = 0.0;
        for (int m = 0; m < K; ++m) total += s.fwd_hap[static_cast<std::size_t>(m)];
        if (!(total > 0.0)) inconsistent(*this, "the posteriors sum to 0 at position " + stringify(position));
        std::fill(v.begin(), v.end(), 0.0);
        for (int m = 0; m < K; ++m)
            v[static_cast<std::size_t>(slot_of[static_cast<std::size_t>(m)])] = s.fwd_hap[static_cast<std::size_t>(m)] / total;
        line = stringify(2 * ind + k) + ' ' + stringify(position);
        for (double value : v) {
            line += ' ';
            print.append(line, value);
        }
        line += '\n';
        out.write(line);
    }
}

void data::output_current_copy_states(int iter, int dip, int upd, int src) {
    const int K = n_states[static_cast<std::size_t>(dip)][static_cast<std::size_t>(upd)][static_cast<std::size_t>(src)];
    const int rows = dip == 1 ? n_inds_panel2 : n_haps_panel2;
    result_file out(*this,
                    params.o + "_" + (dip == 1 ? "dip" : "hap") + "loid_copy_states_type" + stringify(src) +
                        "snps_iter" + stringify(iter + 1),
                    true);
    std::string line;
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (int k = 0; k < K; ++k) {
            const int* panel = copy_state_panel.cell(dip, upd, src, r, k);
            const int* hap = copy_state_hap.cell(dip, upd, src, r, k);
            const int* first = copy_state_mismatch_first.cell(dip, upd, src, r, k);
            const int* second = copy_state_mismatch_second.cell(dip, upd, src, r, k);
            if (!panel || !hap || !first || !second)
                inconsistent(*this, "the copy-state records have no slot " + stringify(k) + " of row " + stringify(r));
            if (k > 0) line += ' ';
            line += stringify(*panel) + '.' + stringify(*hap) + '.' + stringify(*first);
            if (dip == 1) line += '.' + stringify(*second);
        }
        line += '\n';
        out.write(line);
    }
    out.close();
}
