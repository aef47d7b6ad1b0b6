// The per-sample info table ("-i" + "_by_sample"): per study individual, how
// well the re-imputed ("-pgs") and the self-check imputations of its typed
// type 2 sites agree with its typed genotypes.
#include <array>
#include <string>
#include <vector>

#include "data.h"
#include "output/result_file.h"
#include "output/result_window.h"
#include "output/study_results.h"
#include "output/typed_comparison.h"

void data::mcmc_info_by_sample() {
    const parameters& p = params;
    if (p.mc_vazuri) return;
    result_file file(*this, p.i + "_by_sample", false);

    // Groups in column order: the re-imputation, then the self-check as type
    // 1 and as type 0. Source -1 reads gt_sums, k >= 0 selfcheck_gt_sums[k].
    const bool checked = !selfcheck_iterations.empty();
    std::vector<int> groups;
    std::string header;
    const auto add_group = [&](bool present, int source, const std::string& suffix) {
        if (!present) return;
        groups.push_back(source);
        if (!header.empty()) header += ' ';
        header += "concord_" + suffix + " r2_" + suffix;
    };
    add_group(p.pgs, -1, "type2");
    add_group(checked && written_type(*this, 1), 1, "type1");
    add_group(checked && written_type(*this, 0), 0, "type0");
    file.write(header + "\n");
    if (groups.empty()) {
        file.close();
        return;
    }

    const std::size_t n = listed_study_count(*this);
    const std::vector<std::uint8_t> is_haploid = study_haploid_flags(*this, n);
    const double q = per_entry(stored_iterations.size());
    const double qs = per_entry(selfcheck_iterations.size());
    // One comparison per individual and group, filled in one pass over the
    // sites. The result arrays exist only at sites of written types, so the
    // walk visits those alone: without type 2 among them no typed genotype
    // is evaluated.
    std::vector<typed_agreement> agree(n * groups.size());
    for_each_written_site(*this, genotype_window(*this), [&](long position, snp& s) {
        if (s.type != 2 || s.gen_calls.size() < 2) return;
        const std::vector<std::uint8_t>& calls = s.gen_calls[1];
        for (std::size_t gi = 0; gi < groups.size(); ++gi) {
            const int source = groups[gi];
            const site_rows<double>& rows =
                source < 0 ? s.gt_sums : s.selfcheck_gt_sums[static_cast<std::size_t>(source)];
            if (rows.size() < 2 || rows.cols() < n) fail_uncovered(*this, position);
            const double scale = source < 0 ? q : qs;
            for (std::size_t i = 0; i < n && i < calls.size(); ++i) {
                const int g = calls[i];
                if (g == 3) continue;
                agree[i * groups.size() + gi].add(
                    compare_typed(g, rows[0][i] * scale, rows[1][i] * scale, is_haploid[i] != 0));
            }
        }
    });

    std::string line;
    for (std::size_t i = 0; i < n; ++i) {
        line.clear();
        for (std::size_t gi = 0; gi < groups.size(); ++gi) {
            if (gi > 0) line += ' ';
            append_agreement(line, agree[i * groups.size() + gi]);
        }
        line += '\n';
        file.write(line);
    }
    file.close();
}
