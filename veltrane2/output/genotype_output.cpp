// The imputed genotype file ("-o", GEN layout): for every written site the
// probabilities of 0, 1 and 2 copies of allele 1 of every study individual,
// from the sums and counts of the stored iterations or from the input
// probabilities, by site type and options.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "data.h"
#include "output/result_file.h"
#include "output/result_window.h"
#include "output/study_results.h"

namespace {

using triple = std::array<double, 3>;

// How the values of a site are made.
enum class source {
    imputed,         // from the stored sums or counts, column = individual
    input,           // the study panel's input probabilities
    input_or_slot,   // input probabilities, imputed from the next missing slot where the call is missing
    none,            // 0, 0, 0
};

class genotype_writer {
public:
    explicit genotype_writer(data& run)
        : run_(run),
          p_(run.params),
          print_(p_.outdp),
          bound_(run.type_bound),
          q_(per_entry(run.stored_iterations.size())),
          n_(listed_study_count(run)) {
        diploid_.assign(n_, true);
        for (std::size_t i = 0; i < n_; ++i) {
            if (p_.haploid_g)
                diploid_[i] = false;
            else if (run.chrx_haploid_males)
                diploid_[i] = run.sex.size() > 1 && i < run.sex[1].size() && run.sex[1][i] == 2;
        }
    }

    void write(result_file& file) {
        for_each_written_site(run_, genotype_window(run_), [&](long position, snp& s) {
            line_.clear();
            append_site_fields(line_, p_, position, s);
            const source how = source_of(s);
            for (std::size_t i = 0; i < n_; ++i) {
                const triple v = values(how, s, i, position);
                for (double x : v) {
                    line_ += ' ';
                    print_.append(line_, x);
                }
            }
            line_ += '\n';
            file.write(line_);
        });
    }

private:
    source source_of(const snp& s) const {
        if (s.type <= 1) return source::imputed;
        const bool keep = p_.pgs_types[s.type == 2 ? 0 : 1];
        if (keep) {
            if (p_.pgs_prob && s.type != bound_) return source::imputed;
            if (run_.vazuri_missing_typed && s.type == bound_ - 1) return source::input_or_slot;
            return source::input;
        }
        if (p_.pgs || p_.pgs_prob) return source::imputed;
        return source::none;
    }

    triple values(source how, snp& s, std::size_t i, long position) {
        switch (how) {
            case source::none:
                return {0.0, 0.0, 0.0};
            case source::input:
                return input(s, i, position);
            case source::input_or_slot:
                if (!missing_call(s, i)) return input(s, i, position);
                return imputed(s, next_slot(s, position), i, position, false);
            case source::imputed:
            default:
                // Weighted sums only at the sites no panel of the study types.
                return imputed(s, i, i, position, s.type <= 1 && p_.weight_vazurid_gt >= 0);
        }
    }

    static bool missing_call(const snp& s, std::size_t i) {
        return s.gen_calls.size() < 2 || i >= s.gen_calls[1].size() || s.gen_calls[1][i] > 2;
    }

    triple input(const snp& s, std::size_t i, long position) {
        if (s.gen_probs.size() < 2 || 3 * i + 2 >= s.gen_probs[1].size()) missing_results(position);
        const float* t = &s.gen_probs[1][3 * i];
        return {t[0], t[1], t[2]};
    }

    // The missing slot that the next individual with a missing call reads,
    // advancing the site's cursor (back to 0 after the last entry).
    std::size_t next_slot(snp& s, long position) {
        const std::size_t entries = p_.mc_vazuri ? s.gt_counts.cols() : s.gt_sums.cols();
        const std::size_t slot = static_cast<std::size_t>(std::max(s.missing_slot, 0));
        if (slot >= entries) missing_results(position);
        s.missing_slot = slot + 1 == entries ? 0 : static_cast<int>(slot + 1);
        return slot;
    }

    // Imputed values from column `column` of the site's counts or sums, for
    // individual `ind` (its ploidy; its weight sum when `weighted`).
    triple imputed(const snp& s, std::size_t column, std::size_t ind, long position, bool weighted) {
        double one = 0, two = 0;
        if (p_.mc_vazuri) {
            if (s.gt_counts.size() < 2 || column >= s.gt_counts.cols()) missing_results(position);
            two = s.gt_counts[1][column] * q_;
            if (diploid_[ind]) one = s.gt_counts[0][column] * q_;
        } else {
            if (s.gt_sums.size() < 2 || column >= s.gt_sums.cols()) missing_results(position);
            two = s.gt_sums[1][column];
            if (diploid_[ind]) one = s.gt_sums[0][column];
            if (weighted) {
                const auto& sums = run_.terminal_fwd_sums;
                const std::size_t k = static_cast<std::size_t>(s.hap_type);
                if (s.hap_type < 0 || k >= sums.size() || ind >= sums[k].size()) missing_results(position);
                one /= sums[k][ind];
                two /= sums[k][ind];
            } else {
                one *= q_;
                two *= q_;
            }
        }
        const triple v{1.0 - (one + two), one, two};
        check_sum(v, position);
        return v;
    }

    // The three imputed values must sum to 1 within the printing precision;
    // a value that is not a number fails too.
    void check_sum(const triple& v, long position) const {
        int below = 0;
        double sum = 0;
        for (double x : v) {
            if (x < print_.low())
                ++below;
            else
                sum += x > print_.high() ? 1.0 : x;
        }
        if (!(std::fabs(1.0 - sum) <= below * print_.low() + 1e-10))
            run_.fail("ERROR: The imputed genotype probabilities for the SNP at position " + std::to_string(position) +
                      " do not sum to 1.0; this implies that there was a problem with the imputation. Please "
                      "contact the authors for assistance.");
    }

    // A site lacks the results its type and the options call for: set-up
    // sized them, so this is a fault of the run, never of the input.
    [[noreturn]] void missing_results(long position) const {
        run_.fail("ERROR: The SNP at position " + std::to_string(position) +
                  " has no stored results for the imputed genotype file. Please contact the authors for "
                  "assistance.");
    }

    data& run_;
    const parameters& p_;
    const probability_printer print_;
    const int bound_;
    const double q_;
    const std::size_t n_;
    std::vector<bool> diploid_;
    std::string line_;
};

}  // namespace

void data::output_mcmc() {
    if (reference_only_run) return;
    genotype_writer writer(*this);
    result_file file(*this, params.o, params.o_gz);
    writer.write(file);
    file.close();
}
