// The results of one individual at a stored iteration: its genotype
// probabilities (or drawn genotypes) at the imputed sites, its sampled
// alleles for the phasing after the loop, its self-check sums, and in a
// reference-only run the alleles drawn into a Panel 0 haplotype's holes.
// Set-up sized every array added into here; a site it gave no array keeps
// none, and nothing here resizes one.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>

#include "data.h"
#include "engine/diploid_sweeps.h"
#include "output/text_output.h"

namespace {

// Adds `value` at [row][column] of a site's result table where set-up gave
// the site that entry.
template <class T, class V>
void add_at(site_rows<T>& table, std::size_t row, long column, V value) {
    if (row < table.size() && column >= 0 && static_cast<std::size_t>(column) < table.cols())
        table[row][static_cast<std::size_t>(column)] += value;
}

// Sets the stored-iteration bit of one haplotype of a phased slot to the
// allele in row `hap_row` of the study haplotypes.
void keep_sample(snp& s, long slot, int hap, int stored_index, int hap_row) {
    sample_bits& bits = s.phase_samples;
    if (slot < 0 || static_cast<std::size_t>(slot) >= bits.slots() || hap >= bits.rows() || stored_index < 0 ||
        static_cast<std::size_t>(stored_index) >= bits.iterations())
        return;
    std::uint8_t allele = 0;
    if (s.haps.size() > 2 && hap_row >= 0 && static_cast<std::size_t>(hap_row) < s.haps[2].size())
        allele = s.haps[2][static_cast<std::size_t>(hap_row)];
    bits.set(static_cast<std::size_t>(slot), hap, static_cast<std::size_t>(stored_index), allele != 0);
}

// The probabilities of one and of two copies of allele 1 from the
// haplotypes' allele-1 probabilities q0 and q1 (one haplotype: q0 alone).
struct copies {
    double one, both;
};
copies copies_of_allele_one(bool two, double q0, double q1) {
    if (two) return {q0 * (1 - q1) + q1 * (1 - q0), q0 * q1};
    return {0.0, q0};
}

bool is_set(const std::vector<bool>& mask, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < mask.size() && mask[static_cast<std::size_t>(i)];
}

}  // namespace

void data::store_counts_or_haps(int ind, int h, int diploid, int p, int stored_index, bool selfcheck,
                                int known_rank, int unknown_rank, bool phase_known) {
    const parameters& P = params;
    const long lo = P.include_buffer_in_output ? region_start : interval_start;
    const long hi = P.include_buffer_in_output ? region_end : interval_end;
    const bool two = diploid != 0;
    const bool mc = P.mc_vazuri;
    // Whose sampled alleles are kept for the phasing, and whose allele
    // probabilities are summed by phase-known rank.
    const bool keep_samples = (P.phase && unknown_rank >= 0 && !phase_known) || (mc && phase_known);
    const bool known_sums = P.phase && known_rank >= 0 && phase_known && !mc;

    if (p == 0 && !reference_only_run)
        fail("ERROR: The update_panel should not be zero unless you are"
             " performing sporadic haploid imputation.");

    // Weights of the weighted accumulation: 10 to the power of the
    // individual's current log10 likelihood over the one of its first stored
    // iteration, per reference panel copied from.
    std::array<double, 2> weight{1.0, 1.0};
    const bool weighted = p == 2 && P.weight_vazurid_gt >= 0;
    if (weighted) {
        if (P.weight_vazurid_gt > 3)
            fail("ERROR: There was a problem with params.weight_vazurid_gt in store_counts_or_haps().");
        const auto i = static_cast<std::size_t>(ind);
        if (ind < 0 || terminal_fwd_current.size() < 2 || terminal_fwd_sums.size() < 2 ||
            terminal_fwd_baseline.size() < 2 || i >= terminal_fwd_diploid.size() || i >= terminal_fwd_sums[0].size() ||
            i >= terminal_fwd_sums[1].size() || i >= terminal_fwd_baseline[0].size() ||
            i >= terminal_fwd_baseline[1].size())
            fail("ERROR: Study individual " + stringify(ind + 1) +
                 " has no weighting storage. Please contact the authors for assistance.");
        for (std::size_t k = 0; k < 2; ++k) {
            const double t0 = terminal_fwd_current[k][0], t1 = terminal_fwd_current[k][1];
            double current = 0.0;
            switch (P.weight_vazurid_gt) {
                case 0: current = t0 + t1; break;
                case 1: current = std::max(t0, t1); break;
                case 2: current = std::min(t0, t1); break;
                default: current = terminal_fwd_diploid[i]; break;
            }
            if (stored_index == 0) terminal_fwd_baseline[k][i] = current;
            weight[k] = std::pow(10.0, current - terminal_fwd_baseline[k][i]);
            terminal_fwd_sums[k][i] += weight[k];
        }
    }
    const bool debug_lines = weighted && P.debug_weighting && debug_weighting_stream &&
                             debug_weighting_stream->is_open();

    // What a phase-known individual adds to the allele-probability sums of
    // its rank.
    const auto add_allele_sums = [&](snp& s, double q0, double q1, double both) {
        if (two) {
            add_at(s.allele_prob_sums, 0, known_rank, q0);
            add_at(s.allele_prob_sums, 1, known_rank, q1);
        } else {
            add_at(s.allele_prob_sums, 0, known_rank, both);
        }
    };
    // A site imputed for the study panel, from its haplotypes' allele-1
    // probabilities q0 and q1 (q1 unused for one haplotype).
    const auto add_imputed = [&](snp& s, long position, int t, double q0, double q1) {
        copies g = copies_of_allele_one(two, q0, q1);
        if (weighted) {
            if (debug_lines) {
                const auto& T = terminal_fwd_current[static_cast<std::size_t>(t)];
                *debug_weighting_stream << ind << ' ' << t << ' ' << position << ' ' << std::fixed
                                        << std::setprecision(4) << T[0] << ' ' << T[1] << ' '
                                        << 1 - g.one - g.both << ' ' << g.one << ' ' << g.both << '\n';
            }
            g.one *= weight[static_cast<std::size_t>(t)];
            g.both *= weight[static_cast<std::size_t>(t)];
        }
        add_at(s.gt_sums, 0, ind, g.one);
        add_at(s.gt_sums, 1, ind, g.both);
        if (known_sums) add_allele_sums(s, q0, q1, g.both);
    };
    // A site the study panel carries.
    const auto add_typed = [&](snp& s) {
        if (keep_samples && !tmp_sample_files) {
            const long slot = mc ? ind : unknown_rank;
            keep_sample(s, slot, 0, stored_index, h);
            if (two) keep_sample(s, slot, 1, stored_index, h + 1);
        }
        if (selfcheck && s.type == 2 && !mc) {
            for (std::size_t as_type = 0; as_type < 2; ++as_type) {
                if (!is_set(output_types, static_cast<int>(as_type))) continue;
                const double a = s.selfcheck_hap_probs[as_type][0], b = s.selfcheck_hap_probs[as_type][1];
                auto& sums = s.selfcheck_gt_sums[as_type];
                if (two) {
                    add_at(sums, 0, ind, a * (1 - b) + b * (1 - a));
                    add_at(sums, 1, ind, a * b);
                } else {
                    add_at(sums, 1, ind, a);
                }
            }
        }
    };

    // Where the observed-sites path imputed this individual from Panel 0,
    // its index lists the sites to visit and holds the probabilities of the
    // unobserved ones; a slot it did not take is read from the site records.
    sparse_imputation& x = sparse_imp;
    const bool own0 = x.ready && x.imputed_hap[0] == h;
    const bool own1 = x.ready && two && x.imputed_hap[1] == h + 1;
    if (p == 2 && !mc && !weighted && (own0 || own1)) {
        const double* const probs = x.allele_probs.data();
        const bool column = ind >= 0;
        const std::size_t c = column ? static_cast<std::size_t>(ind) : 0;
        // The individual's sums go to its row of the pending group (added to
        // the sites when the group is full, or at the end of the pass),
        // written in one stream; a site without a two-row block takes them
        // at once.
        const std::size_t n = x.imputed.size();
        double* const row = column ? x.pending.data() + x.pending_columns.size() * 2 * n : nullptr;
        for (std::size_t k = 0; k < n; ++k) {
            const sparse_imputation::imputed_site& e = x.imputed[k];
            const std::size_t j = static_cast<std::size_t>(e.prob);
            const bool listed = e.prob >= 0;
            const double q0 = listed && own0 ? probs[2 * j] : e.site->hap_allele_probs[0];
            const double q1 = !two ? 0.0 : listed && own1 ? probs[2 * j + 1] : e.site->hap_allele_probs[1];
            const copies g = copies_of_allele_one(two, q0, q1);
            if (!e.sums) {
                add_at(e.site->gt_sums, 0, ind, g.one);
                add_at(e.site->gt_sums, 1, ind, g.both);
            } else if (row) {
                row[2 * k] = g.one;
                row[2 * k + 1] = g.both;
            }
            if (known_sums) add_allele_sums(*e.site, q0, q1, g.both);
        }
        if (column) {
            x.pending_columns.push_back(c);
            if (x.pending_columns.size() == sparse_imputation::group) haploid::add_pending_sums(x);
        }
        if (keep_samples || selfcheck)
            for (snp* s : x.typed) add_typed(*s);
        return;
    }

    const site_index& table = sweep_sites(*this);
    const auto first = std::lower_bound(table.position.begin(), table.position.end(), lo);
    for (std::size_t k = static_cast<std::size_t>(first - table.position.begin()); k < table.size(); ++k) {
        const long position = table.position[k];
        if (position > hi) break;
        snp& s = table[k];
        if (s.type == type_bound) continue;
        const int t = s.hap_type;
        if (t < 0) continue;

        if (p == 2 && t < 2) {
            if (!mc) {
                add_imputed(s, position, t, s.hap_allele_probs[0], two ? s.hap_allele_probs[1] : 0.0);
            } else {
                if (P.phase && !tmp_sample_files) {
                    keep_sample(s, ind, 0, stored_index, h);
                    if (two) keep_sample(s, ind, 1, stored_index, h + 1);
                }
                const int n = s.sampled_allele_sum;
                if (n > 0) {
                    add_at(s.gt_counts, two ? static_cast<std::size_t>(n - 1) : 1, ind, 1);
                    s.sampled_allele_sum = 0;
                }
            }
        } else if (p == 2) {
            add_typed(s);
        } else if (p == 0 && mc && reference_only_run && ind >= 0 &&
                   static_cast<std::size_t>(ind) < s.ref_input_haps.size() &&
                   s.ref_input_haps[static_cast<std::size_t>(ind)] == 2) {
            // A hole of a Panel 0 haplotype in a reference-only run: the
            // drawn allele is counted in the hole's own slot (the sampler
            // counted allele 1 as 2, so it lands in row 1).
            const int r = s.missing_slot;
            const int n = s.sampled_allele_sum;
            if (n > 0) {
                add_at(s.gt_counts, static_cast<std::size_t>(n - 1), r, 1);
                s.sampled_allele_sum = 0;
            }
            s.missing_slot = r < 0 || static_cast<std::size_t>(r) + 1 >= s.gt_counts.cols() ? 0 : r + 1;
        }
    }
}
