// What a run does after its MCMC loop: the sampling success rates, the result
// files in their fixed order, the warnings about study individuals without
// usable known haplotypes and the diplotype-ordering file, the phasing
// outputs, the removal of the temporary sample files, the warning count and
// the closing of the logs.
#include <iostream>
#include <sstream>

#include "data.h"
#include "output/result_file.h"

namespace {

bool given(const std::string& option) { return option != "NULL"; }

// Successes over draws in the default number format, or the note that no
// draw of that kind was made.
template <class Count>
std::string rate(Count successes, Count failures, const char* kind) {
    const double draws = static_cast<double>(successes) + static_cast<double>(failures);
    if (draws == 0) return std::string("(no ") + kind + " sampling performed)";
    std::ostringstream text;
    text << static_cast<double>(successes) / draws;
    return text.str();
}

}  // namespace

void data::end_of_run() {
    const parameters& p = params;

    const std::string diploid = "diploid sampling success rate: " +
                                rate(dip_sampling_successes, dip_sampling_failures, "diploid") + "\n";
    const std::string haploid = "\nhaploid sampling success rate: " +
                                rate(hap_sampling_successes, hap_sampling_failures, "haploid") + "\n";
    std::cout << "\n\n" << diploid << haploid;
    summary_log << "\n" << diploid << haploid;

    if (p.iter == 0) {
        // No iteration ran: there are no imputed values, filled alleles or
        // phased haplotypes, only the starting guesses. Writing them as
        // results would show certain calls where nothing was imputed.
        const std::string none = "\nNo MCMC iteration was run, so no imputation results were written.\n";
        std::cout << none;
        summary_log << none;
    } else if (p.suppress_imputation_output) {
        if (given(p.merge_ref_panels_output_ref))
            output_merged_ref();
        else if (given(p.merge_ref_panels_output_gen))
            output_merged_gen();
    } else {
        output_mcmc();
        mcmc_info();
        if (p.sample_qc_info) mcmc_info_by_sample();
        if (p.selfcheck > 0) mcmc_accuracy();

        if (given(p.known_haps_g) && p.warn) {
            const auto known = [&](int i) {
                return static_cast<std::size_t>(i) < phase_known_panel2.size() &&
                       phase_known_panel2[static_cast<std::size_t>(i)];
            };
            for (int i = 0; i < p.nind; ++i)
                if (!known(i))
                    warning("WARNING: Sample #" + stringify(i + 1) +
                            " in the output file was not provided with valid known haplotypes (via the "
                            "-known_haps_g file) in the analysis region. Specifically, there were no phased "
                            "heterozygous genotypes in this region, so VELTRANE2 had to treat the haplotypes as "
                            "unordered to avoid label-switching in the MCMC.");
            if (!p.use_prephased_g) {
                // Plain text also under -o_gz.
                result_file out(*this, p.o + "_diplotype_ordering", false);
                std::string text = "sample_index internal_diplotype_status\n";
                for (int i = 0; i < p.nind; ++i) text += stringify(i) + (known(i) ? " ordered\n" : " unordered\n");
                out.write(text);
                out.close();
            }
        }

        if (p.phase) {
            if (given(p.known_haps_g)) phase_fixed();
            phase_pairwise();
            output_pairwise_certainties();
            output_phased_haps();
        }
        if (p.print_allele_probs) output_allele_probs();
    }

    if (tmp_sample_files) remove_tmp_sampled_haps();

    if (n_warnings > 0) {
        const std::string count = "\n" + stringify(n_warnings) + (n_warnings == 1 ? " warning was" : " warnings were") +
                                  " generated during this run. See the warnings file [" + p.w + "] for details.\n";
        std::cout << count;
        summary_log << count;
    }

    // main reports a log that could not be written in full.
    summary_log.close();
    if (p.warn) warnings_log.close();
}
