// Shared pieces of the info tables and the accuracy block.
#include "output/study_results.h"

#include <algorithm>

#include "data.h"
#include "output/result_window.h"
#include "output/typed_comparison.h"

// A "-nind" of 0 or less selects the whole panel, not nobody: with a panel of 500, both 0 and 800
// give 500.
std::size_t listed_study_count(const data& run) {
    const std::size_t panel = static_cast<std::size_t>(std::max(run.n_inds_panel2, 0));
    const int nind = run.params.nind;
    return nind > 0 ? std::min(static_cast<std::size_t>(nind), panel) : panel;
}

// Individuals beyond the end of the study sex list keep the diploid flag 0.
std::vector<std::uint8_t> study_haploid_flags(const data& run, std::size_t n) {
    std::vector<std::uint8_t> haploid(n, run.params.haploid_g ? 1 : 0);
    if (run.params.haploid_g || !run.chrx_haploid_males || run.sex.size() < 2) return haploid;
    for (std::size_t i = 0; i < n && i < run.sex[1].size(); ++i) haploid[i] = run.sex[1][i] == 1;
    return haploid;
}

double per_entry(std::size_t n) { return n > 0 ? 1.0 / static_cast<double>(n) : 0.0; }

// The count is tested first because concordance() divides by it. If only r2 is undefined, its -1
// passes through the fixed format: 3 of 4 matches with constant truth give "0.750 -1.000".
void append_agreement(std::string& text, const typed_agreement& agreement) {
    if (agreement.count() == 0) {
        text += "-1 -1";
        return;
    }
    append_fixed(text, agreement.concordance(), 3);
    text += ' ';
    append_fixed(text, agreement.r2(), 3);
}

void fail_uncovered(data& run, long position) {
    run.fail("ERROR: The stored imputation results at position " + run.stringify(position) +
             " do not cover every study individual. Please contact the authors for assistance.");
}
