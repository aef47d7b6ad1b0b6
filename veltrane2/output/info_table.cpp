// The info table ("-i"): per written site the expected allele-1 frequency,
// the information measure, the certainty of the calls and the site type, and
// optionally how well the re-imputed ("-pgs") and the self-check imputations
// of typed sites agree with the typed genotypes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "data.h"
#include "output/result_file.h"
#include "output/result_window.h"
#include "output/study_results.h"
#include "output/typed_comparison.h"

namespace {

// The stored results a site's imputed probabilities come from: the sampled
// genotype counts ("-mc_vazuri") or the summed probabilities, scaled by the
// number of stored iterations or, where "-weight_vazurid_gt" weighs them,
// divided by each individual's summed weights (as the GEN file does).
struct stored_source {
    // Exactly one of counts and sums must be set before any member function runs: each picks
    // counts when it is non-null and otherwise dereferences sums. In both, row 0 belongs to one
    // copy of allele 1 and row 1 to two copies.
    const site_rows<int>* counts = nullptr;
    const site_rows<double>* sums = nullptr;
    // May be set only together with sums, because value() tests it first and then reads sums. When
    // set, it replaces scale as the divisor, one entry per individual.
    const std::vector<double>* weights = nullptr;
    double scale = 0;

    std::size_t columns() const { return counts ? counts->cols() : sums->cols(); }
    bool has_rows() const { return (counts ? counts->size() : sums->size()) >= 2; }
    double value(int row, std::size_t i) const {
        const std::size_t r = static_cast<std::size_t>(row);
        if (weights) return (*sums)[r][i] / (*weights)[i];
        return scale * (counts ? static_cast<double>((*counts)[r][i]) : (*sums)[r][i]);
    }
};

// Sums of the information measure over the individuals of one site.
struct info_sums {
    // Expected allele-1 count, the summed variance of each individual's count, and the number of
    // alleles they carry.
    double expected = 0, variance = 0, alleles = 0;

    void add(double p1, double p2, bool haploid) {
        // A haploid's allele-1 probability sits in the two-copies slot, so p2 counts as a single
        // allele and p1 is ignored.
        if (haploid) {
            expected += p2;
            variance += p2 - p2 * p2;
            alleles += 1;
        } else {
            const double d = p1 + 2.0 * p2;
            expected += d;
            // Variance as E[x²] - E[x]², where two copies contribute 4. Probabilities 0.25, 0.5,
            // 0.25 give d = 1 and 1.5 - 1 = 0.5.
            variance += (p1 + 4.0 * p2) - d * d;
            alleles += 2;
        }
    }
    double frequency() const { return expected / alleles; }
    double info() const {
        const double f = frequency();
        // A site fixed for either allele has no expected variance, so the division below would be
        // by about zero; it is reported as fully informative instead.
        if (std::min(std::fabs(f), std::fabs(1.0 - f)) < 1e-10) return 1.0;
        // One minus the ratio of the remaining variance to that expected at frequency f. A single
        // diploid with 0.25, 0.5, 0.25 has f = 0.5 and gives 1 - 0.5 / (0.5 * 2 * 0.5) = 0; a
        // certain heterozygote has variance 0 and gives 1.
        return 1.0 - variance / (f * alleles * (1.0 - f));
    }
};

void add_value(std::string& line, double v) {
    line += ' ';
    append_fixed(line, v, 3);
}

void add_agreement(std::string& line, const typed_agreement& a) {
    line += ' ';
    append_agreement(line, a);
}

}  // namespace

void data::mcmc_info() {
    const parameters& p = params;
    result_file file(*this, p.i, false);
    const bool qc = p.snp_qc_info;
    const bool group_a = qc && p.pgs;
    const bool group_b = qc && !selfcheck_iterations.empty();
    // Indexed by the type the self-check treats the site as, the same index as selfcheck_gt_sums.
    const std::array<bool, 2> checked{{group_b && written_type(*this, 0), group_b && written_type(*this, 1)}};

    std::string header = "snp_id rs_id position a0 a1 exp_freq_a1 info certainty type";
    // These optional column groups must keep the order and conditions used when each site's line
    // is built: re-imputation, then type 1, then type 0.
    if (group_a) header += " concord_type2 r2_type2";
    if (checked[1]) header += " info_type1 concord_type1 r2_type1";
    if (checked[0]) header += " info_type0 concord_type0 r2_type0";
    file.write(header + "\n");

    // Without study individuals there is nothing to average over: the table
    // is its header.
    const std::size_t n = listed_study_count(*this);
    const std::vector<std::uint8_t> is_haploid = study_haploid_flags(*this, n);
    if (n == 0) {
        file.close();
        return;
    }
    const double q = per_entry(stored_iterations.size());
    const double qs = per_entry(selfcheck_iterations.size());
    const double per_individual = 1.0 / static_cast<double>(n);
    const int bound = type_bound;

    // A site's stored rows must cover every listed individual.
    const auto require = [&](bool covered, long position) {
        if (!covered) fail_uncovered(*this, position);
    };

    std::string line;
    // Shared by all sites to avoid rebuilding them, so each must be reset before a site adds to
    // it.
    typed_agreement agree_pgs;
    std::array<typed_agreement, 2> agree_check;
    std::array<info_sums, 2> check_info;
    for_each_written_site(*this, genotype_window(*this), [&](long position, snp& s) {
        const int t = s.type;
        // Type 2 maps to pgs_types[0] and type 3 to pgs_types[1]. A site that is neither imputed
        // nor taken from the input gets no line at all.
        const bool imputed = t <= 1 || (t == bound - 1 && (p.pgs || p.pgs_prob));
        const bool typed_input =
            !imputed && t >= 2 && t <= 3 && p.pgs_types[static_cast<std::size_t>(t - 2)];
        if (!imputed && !typed_input) return;

        stored_source stored;
        stored.scale = q;
        if (p.mc_vazuri)
            stored.counts = &s.gt_counts;
        else
            stored.sums = &s.gt_sums;
        if (imputed && t <= 1 && !p.mc_vazuri && p.weight_vazurid_gt >= 0) {
            const std::size_t k = static_cast<std::size_t>(s.hap_type);
            // The sign test comes first because a negative hap_type has already wrapped to a huge
            // k.
            require(s.hap_type >= 0 && k < terminal_fwd_sums.size() && terminal_fwd_sums[k].size() >= n, position);
            stored.weights = &terminal_fwd_sums[k];
        }
        if (imputed) require(stored.has_rows() && stored.columns() >= n, position);
        const std::vector<float>* inputs = s.gen_probs.size() > 1 ? &s.gen_probs[1] : nullptr;
        if (typed_input) require(inputs && inputs->size() >= 3 * n, position);
        const std::vector<std::uint8_t>* calls = s.gen_calls.size() > 1 ? &s.gen_calls[1] : nullptr;
        // Code 3 means no usable call, and also stands in when the panel has no calls or too few;
        // the comparisons skip it.
        const auto call_of = [&](std::size_t i) { return calls && i < calls->size() ? (*calls)[i] : 3; };

        // Main pass: expected frequency, information and certainty.
        info_sums sums;
        double certainty = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const bool haploid = is_haploid[i] != 0;
            double p0, p1, p2;
            if (imputed) {
                p2 = stored.value(1, i);
                p1 = haploid ? 0.0 : stored.value(0, i);
                p0 = 1.0 - (p1 + p2);
            } else {
                const float* g = &(*inputs)[3 * i];
                p0 = g[0], p1 = g[1], p2 = g[2];
                // A haploid cannot be heterozygous, so that share is dropped and the rest
                // rescaled: 0.6, 0.2, 0.2 becomes 0.75, 0, 0.25. If nearly everything was
                // heterozygous, the site's p2_freq takes its place.
                if (haploid) {
                    const double kept = p0 + p2;
                    p1 = 0.0;
                    if (kept > 1e-10) {
                        p0 /= kept;
                        p2 /= kept;
                    } else {
                        const double f = s.p2_freq;
                        // Negated so that a frequency that is not a number fails too; the margins
                        // allow for rounding.
                        if (!(f >= -1e-10 && f <= 1.0000000001)) {
                            std::string text = "ERROR: Unexpected gens1 frequency of ";
                            append_fixed(text, f, 3);
                            fail(text + " at position " + stringify(position) +
                                 ". Please contact the authors for assistance.");
                        }
                        p2 = f;
                        p0 = 1.0 - f;
                    }
                }
            }
            certainty += std::max(p0, std::max(p1, p2));
            // Only the information sums use rescaled values; certainty takes the largest
            // probability as it stands. Input 0.5, 0.3, 0 adds 0.5 to certainty but enters the
            // sums as 0.375 and 0.
            const double w = 1.0 / ((p1 + p2) + p0);
            sums.add(p1 * w, p2 * w, haploid);
        }
        // Holds the mean over the individuals, despite the field's name, and is kept on the site
        // as well as printed.
        s.certainty_sum = certainty * per_individual;

        // Agreement with the typed genotypes at type 2 sites.
        const bool typed_site = t == 2;
        agree_pgs.clear();
        if (group_a && typed_site && imputed) {
            for (std::size_t i = 0; i < n; ++i) {
                const int g = call_of(i);
                if (g == 3) continue;
                const bool haploid = is_haploid[i] != 0;
                agree_pgs.add(compare_typed(g, stored.value(0, i), stored.value(1, i), haploid));
            }
        }
        for (int k = 0; k < 2; ++k) {
            if (!checked[k] || !typed_site) continue;
            const site_rows<double>& rows = s.selfcheck_gt_sums[static_cast<std::size_t>(k)];
            require(rows.size() >= 2 && rows.cols() >= n, position);
            agree_check[k].clear();
            check_info[k] = info_sums();
            for (std::size_t i = 0; i < n; ++i) {
                const bool haploid = is_haploid[i] != 0;
                // Scaled by the number of self-check iterations, not of stored ones.
                const double p2 = rows[1][i] * qs;
                const double p1 = haploid ? 0.0 : rows[0][i] * qs;
                // Information covers every listed individual, while agreement below leaves out
                // those without a call.
                check_info[k].add(p1, p2, haploid);
                const int g = call_of(i);
                if (g != 3) agree_check[k].add(compare_typed(g, p1, p2, haploid));
            }
        }

        line.clear();
        append_site_fields(line, p, position, s);
        add_value(line, sums.frequency());
        add_value(line, sums.info());
        add_value(line, s.certainty_sum);
        line += ' ' + stringify(t);
        if (group_a) {
            if (typed_site)
                add_agreement(line, agree_pgs);
            else
                line += " -1 -1";
        }
        for (int k = 1; k >= 0; --k) {
            if (!checked[k]) continue;
            if (typed_site) {
                add_value(line, check_info[k].info());
                add_agreement(line, agree_check[k]);
            } else {
                line += " -1 -1 -1";
            }
        }
        line += '\n';
        file.write(line);
    });
    file.close();
}
