// The data summary: how many sites of each type lie in the upstream buffer,
// the downstream buffer and the analysis interval, how many go to the main
// output file and how many informative study sites the run has. Then the
// checks that end runs with nothing to impute or to write, and the choice of
// the hole-filling panels.
#include <array>
#include <iostream>

#include "setup/setup_steps.h"

namespace {

using type_counts = std::array<int, 4>;

int total(const type_counts& c) { return c[0] + c[1] + c[2] + c[3]; }

// The total line is optional because the output-file block is printed without it on standard
// output but with it in the log.
std::string count_lines(data& run, const type_counts& c, bool with_total) {
    std::string text;
    for (int t = 0; t < 4; ++t)
        text += " --" + run.stringify(c[static_cast<std::size_t>(t)]) + " type " + run.stringify(t) +
                " SNPs\n";
    if (with_total) text += " --" + run.stringify(total(c)) + " total SNPs\n";
    return text;
}

// Ends the run with a message whose standard-output and log texts differ.
[[noreturn]] void stop(data& run, const std::string& out_text, const std::string& log_text, int status) {
    // Both streams are flushed before the throw, so the message is out before the stack unwinds
    // with the exit status.
    std::cout << '\n' << out_text << "\n\n" << std::flush;
    run.summary_log << '\n' << log_text << "\n\n" << std::flush;
    throw run_end{status};
}

}  // namespace

// Tallies the table in one walk, prints the figures, then applies the checks in a fixed order: no
// informative site, nothing to write, no informative site shared with a single reference. A run
// that fails several gets the message of the first. Past the checks, the fill panels are the only
// run settings changed here.
void summarise_data(data& run) {
    const parameters& p = run.params;
    run.say("\n--------------\n Data summary \n--------------\n\n"
            "[type 0 = SNP in Panel 0 only]\n[type 1 = SNP in Panel 1]\n"
            "[type 2 = SNP in Panel 2 and all ref panels]\n[type 3 = SNP in Panel 2 only]\n");

    type_counts upstream{}, downstream{}, interval{};
    int informative = 0;
    bool informative_in_panel0 = false;
    for (const auto& [position, s] : run.snps) {
        // Informative sites are those of type type_bound - 1, counted over the buffers as well as
        // the interval. One of them without ref_masked is enough to pass the single-reference
        // check below.
        if (s.type == run.type_bound - 1) {
            ++informative;
            if (!s.ref_masked) informative_in_panel0 = true;
        }
        // The type indexes a four-element array, so anything outside 0 to 3 is left out of the
        // region counts and of the grand total.
        if (s.type < 0 || s.type > 3) continue;
        // Both ends belong to the interval: with bounds 1000 and 2000, position 999 is upstream,
        // 1000 and 2000 are inside, and 2001 is downstream.
        type_counts& region = position < run.interval_start ? upstream
                              : position > run.interval_end ? downstream
                                                            : interval;
        ++region[static_cast<std::size_t>(s.type)];
    }
    type_counts output{};
    // Buffer sites are never counted as output. A type beyond the end of output_types counts as
    // not written.
    for (std::size_t t = 0; t < 4; ++t)
        if (t < run.output_types.size() && run.output_types[t]) output[t] = interval[t];

    const std::string regions =
        "\n-Upstream buffer region\n" + count_lines(run, upstream, true) +
        "\n-Downstream buffer region\n" + count_lines(run, downstream, true) +
        "\n-Analysis region (as defined by -int argument)\n" + count_lines(run, interval, true) +
        "\n-Output file\n";
    const std::string in_total = "\n-In total, " +
                                 run.stringify(total(upstream) + total(downstream) + total(interval)) +
                                 " SNPs will be used in the analysis, including " +
                                 run.stringify(informative) + " Panel 2 SNPs\n";
    std::cout << regions << count_lines(run, output, false) << in_total;
    run.summary_log << regions << count_lines(run, output, true) << in_total;

    // A run that merges reference panels may go on without informative sites; the later checks
    // still apply to it.
    if (informative == 0 && !p.merge_ref_panels)
        run.fail(
            "ERROR: There are no type 2 SNPs after applying the command-line settings for this run, "
            "which makes it impossible to perform imputation. One possible reason is that you have "
            "specified an analysis interval (-int) that contains reference panel SNPs but not "
            "inference panel SNPs -- e.g., this can happen at the ends of chromosomes. Another "
            "possibility is that your genotypes and the reference panel are mapped to different "
            "genome builds, which can lead the same SNPs to be assigned different positions in "
            "different panels. If you need help fixing this error, please contact the authors.");
    // Having nothing to write ends the run with status 0, unlike the single-reference check below,
    // which ends it with 1.
    if (total(output) == 0) {
        const std::string notice =
            "Your current command-line settings imply that there will not be any SNPs in the output "
            "file, so VELTRANE2 will not perform any analysis or print output files.";
        stop(run, notice, notice, 0);
    }
    // True for exactly one reference source: a single haplotype file and no -g_ref panel, or a
    // -g_ref panel and no haplotype file. With two sources this check is skipped.
    const bool one_reference = (p.h.size() == 1 && p.g_ref == "NULL") || (p.h.empty() && p.g_ref != "NULL");
    if (one_reference && p.fill_holes && !informative_in_panel0) {
        auto text = [](const char* build) {
            return std::string("ERROR: None of the Panel 2 SNPs in this region are represented in the "
                               "reference panel, so it is impossible to perform imputation. Common "
                               "reasons for this error are that your panels are mapped to different "
                               "genome builds (e.g., NCBI b35 ") +
                   build +
                   " b36) or that you tried to impute in a region that contains very few SNPs in one "
                   "or both panels.";
        };
        stop(run, text("vs."), text("vs"), 1);
    }

    // Without hole filling both panel fields keep the values they had on entry.
    if (!p.fill_holes) return;
    if (run.n_haps_panel0 > 0) {
        run.fill_target_panel = 0;
        // Panel 0 is filled from Panel 1 if that has haplotypes, otherwise from the study panel.
        // Without Panel 0, Panel 1 becomes the target and the study panel its source; with
        // neither, both fields are -1.
        run.fill_source_panel = run.n_haps_panel1 > 0 ? 1 : 2;
    } else if (run.n_haps_panel1 > 0) {
        run.fill_target_panel = 1;
        run.fill_source_panel = 2;
    } else {
        run.fill_target_panel = run.fill_source_panel = -1;
    }
}
