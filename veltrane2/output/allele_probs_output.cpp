// The allele probabilities file ("-print_allele_probs"): for every
// phase-known study individual, the probability that each of its haplotypes
// carries allele 1, averaged over the stored iterations, at the sites of the
// result window whose haploid site type is written.
#include <algorithm>
#include <string>
#include <vector>

#include "data.h"
#include "input/individual_rows.h"
#include "output/result_file.h"
#include "output/result_window.h"

namespace {

// What one individual's group of a line holds.
enum class group_kind { not_known, diploid, chrx_male, haploid };

}  // namespace

void data::output_allele_probs() {
    const parameters& p = params;
    if (p.mc_vazuri) return;
    const std::size_t all = static_cast<std::size_t>(std::max(n_inds_panel2, 0));
    const std::size_t n = p.nind > 0 ? std::min(static_cast<std::size_t>(p.nind), all) : all;

    // Groups in panel order; the rank of a phase-known individual is its
    // column in allele_prob_sums.
    std::vector<group_kind> kinds(n, group_kind::not_known);
    std::vector<std::size_t> rank(n, 0);
    // A phase-known individual the MCMC never updates is never swept, so
    // nothing adds to its sums at the sites it is typed at: there its
    // probabilities are its known alleles (rows[i]), 0 or 1. Not so when
    // its haplotypes are replayed from hap-sample files each iteration.
    std::vector<bool> fixed(n, false);
    std::vector<hap_slots> rows(n, hap_slots{-1, -1});
    std::size_t known = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= phase_known_panel2.size() || !phase_known_panel2[i]) continue;
        fixed[i] = p.hap_samp_in_g == "NULL" &&
                   !(update_panel2 && i < to_update_panel2.size() && to_update_panel2[i]);
        rows[i] = individual_rows(*this, 1, i);
        rank[i] = known++;
        if (p.haploid_g)
            kinds[i] = group_kind::haploid;
        else if (chrx_haploid_males && study_sex(i) == 1)
            kinds[i] = group_kind::chrx_male;
        else
            kinds[i] = group_kind::diploid;
    }
    if (known == 0) return;

    const result_window window = genotype_window(*this);
    const probability_printer printer(p.outdp);
    // Without a stored iteration there is no average to write: every value
    // is then a placeholder.
    const std::size_t stored = stored_iterations.size();
    const double q = stored > 0 ? 1.0 / static_cast<double>(stored) : 0.0;

    // Haploid site types written: the typed sites below the type bound, the
    // type bound itself with -include_unphased_sites_in_output_haps, and
    // with -phase the reference-only types.
    const int B = type_bound;
    std::vector<bool> written(static_cast<std::size_t>(std::max(B, 3) + 1), false);
    written[static_cast<std::size_t>(B - 1)] = written_type(*this, B - 1);
    written[static_cast<std::size_t>(B)] = written_type(*this, B) && p.include_unphased_sites_in_output_haps;
    if (p.phase) {
        written[0] = written[0] || written_type(*this, 0);
        written[1] = written[1] || written_type(*this, 1);
    }

    result_file file(*this, p.o + "_allele_probs", p.o_gz);
    std::string line;
    bool done = false;
    for_each_site([&](long position, const snp& s) {
        if (done || position < window.first) return;
        if (position > window.last) {
            done = true;
            return;
        }
        if (s.hap_type < 0 || static_cast<std::size_t>(s.hap_type) >= written.size() ||
            !written[static_cast<std::size_t>(s.hap_type)])
            return;
        line.clear();
        append_site_fields(line, position, s, result_labels(p, s, s.hap_type));
        // Values exist where the site holds sums for the individual's rank;
        // a site of the type bound, or one whose options kept no sums (a
        // typed site without -phase, -pgs and -pgs_prob), shows placeholders.
        const bool values = s.hap_type != B && stored > 0;
        const bool typed = s.hap_type == B - 1 && s.haps.size() > 2;
        for (std::size_t i = 0; i < n; ++i) {
            const group_kind kind = kinds[i];
            if (kind == group_kind::not_known) {
                line += " - -";
                continue;
            }
            const int haps = kind == group_kind::diploid ? 2 : 1;
            const std::size_t r = rank[i];
            const bool has = values && s.allele_prob_sums.size() >= static_cast<std::size_t>(haps) &&
                             r < s.allele_prob_sums.cols();
            for (int h = 0; h < haps; ++h) {
                line += ' ';
                if (!has) {
                    line += '-';
                    continue;
                }
                const long row = h == 0 ? rows[i].first : rows[i].second;
                const int allele = typed && fixed[i] && row >= 0 && static_cast<std::size_t>(row) < s.haps[2].size()
                                       ? s.haps[2][static_cast<std::size_t>(row)]
                                       : 2;
                if (allele == 0 || allele == 1)
                    printer.append(line, allele);
                else
                    printer.append(line, s.allele_prob_sums[static_cast<std::size_t>(h)][r] * q);
            }
            if (kind == group_kind::chrx_male) line += " -";
        }
        line += '\n';
        file.write(line);
    });
    file.close();
}
