#include "run/output_paths.h"

#include <sys/stat.h>

#include "data.h"
#include "path_checks.hpp"
#include "setup/schedules.h"

namespace {

bool given(const std::string& option) { return option != "NULL"; }

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> planned_outputs(const data& run) {
    const parameters& p = run.params;
    const std::string gz = p.o_gz ? ".gz" : "";
    std::vector<std::pair<std::string, std::string>> out;
    auto add = [&](const std::string& name, const char* option) { out.emplace_back(name, option); };
    // Written while the study sample file is read.
    if (given(p.sample_g)) add(p.o + "_samples", "-o");
    if (p.iter > 0) {
        if (p.suppress_imputation_output) {
            if (given(p.merge_ref_panels_output_ref)) {
                add(p.merge_ref_panels_output_ref + ".hap" + gz, "-merge_ref_panels_output_ref");
                add(p.merge_ref_panels_output_ref + ".legend" + gz, "-merge_ref_panels_output_ref");
            } else if (given(p.merge_ref_panels_output_gen)) {
                add(p.merge_ref_panels_output_gen + ".gen" + gz, "-merge_ref_panels_output_gen");
            }
        } else {
            if (!run.reference_only_run) add(p.o + gz, "-o");
            add(p.i, "-i");
            if (p.sample_qc_info) add(p.i + "_by_sample", "-i");
            if (given(p.known_haps_g) && p.warn && !p.use_prephased_g) add(p.o + "_diplotype_ordering", "-o");
            if (p.phase) {
                add(p.o + "_haps" + gz, "-o");
                if (!p.use_prephased_g) add(p.o + "_haps_confidence" + gz, "-o");
            }
            if (p.print_allele_probs) add(p.o + "_allele_probs" + gz, "-o");
        }
        if (p.counts_per_iter) add(p.o + "_gtcounts_iter1" + gz, "-o");
        if (p.counts_wt_per_iter) add(p.o + "_gtcounts_wt_iter1" + gz, "-o");
    }
    // Hap-sample files: numbered 0 (the starting haplotypes) in a run
    // without iterations, from 1 otherwise.
    const std::string first = p.iter > 0 ? "1" : "0";
    if (given(p.hap_samp_out_h)) add(p.hap_samp_out_h + "_hapsamp" + first + ".gz", "-hap_samp_out_h");
    if (given(p.hap_samp_out_g_ref))
        add(p.hap_samp_out_g_ref + "_hapsamp" + first + ".gz", "-hap_samp_out_g_ref");
    if (given(p.hap_samp_out_g)) add(p.hap_samp_out_g + "_hapsamp" + first + ".gz", "-hap_samp_out_g");
    return out;
}

std::string output_path_refusal(const std::string& name, const std::string& option) {
    if (name.empty())
        return "ERROR: The option " + option + " gives an empty file name; give it the name of a file to write.";
    // A name ending in "/" names a directory whether or not it exists.
    const std::string problem = name.back() == '/' ? "is a directory" : paths::output_problem(name);
    if (problem.empty()) return "";
    return "ERROR: The output file [" + name + "] (from " + option + ") " + problem +
           (problem == "is a directory" ? "; give " + option + " the name of a file, not of a directory." : ".");
}

void check_output_path(data& run, const std::string& name, const std::string& option) {
    const std::string refusal = output_path_refusal(name, option);
    if (!refusal.empty()) run.fail(refusal);
}

void check_output_paths(data& run) {
    for (const auto& [name, option] : planned_outputs(run)) check_output_path(run, name, option);
    if (!run.tmp_sample_files || !given(run.params.mem_save_str)) return;
    // A prefix of the user's: the files go next to it, each created new.
    const parameters& p = run.params;
    check_output_path(run, run.tmp_sample_file(0), "-mem_save_str");
    std::vector<std::string> names{p.mem_save_str + "_tmpsamp_by_individual", run.tmp_sample_file(0)};
    for (const int t : make_schedule(p.iter, p.burnin, p.thin, 0).stored) names.push_back(run.tmp_sample_file(t));
    for (const std::string& name : names)
        if (exists(name))
            run.fail("ERROR: The file [" + name + "], left by an earlier run, is in the way of this run's temporary "
                     "sampled haplotypes files (-mem_save_str " + p.mem_save_str +
                     "); remove it or choose another prefix.");
}
