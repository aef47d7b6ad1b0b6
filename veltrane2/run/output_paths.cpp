/*
 * Predicts from the option values which files a run writes and reads, then compares the two sets
 * and tests the output names. The list builders return {file, option} pairs, so a refusal can name
 * both the file and the option to change. Names come from the validated options, while the option
 * blamed is worked out from the options as given. The output list therefore needs validation to
 * have filled the output types, the temporary-file switch and any derived prefixes first. The
 * clash check and the path refusal return text, and the check functions turn a refusal into a
 * stop.
 */
#include "run/output_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "data.h"
#include "file_identity.hpp"
#include "path_checks.hpp"
#include "run/command_line.h"
#include "setup/schedules.h"

namespace {

// An empty value counts as given, so an empty file name reaches output_path_refusal and is refused
// there.
bool given(const std::string& option) { return option != "NULL"; }

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as a file in the
    // way. Any failure of the call reads as absent.
    return lstat(path.c_str(), &st) == 0;
}

// The option that names a hap-sample output prefix: the one of the command
// line that gave it (a first stage without study data moves Panel 1's to
// Panel 2), else the panel's own, which "-stage_one" fills when it is not given.
std::string hap_sample_option(const parameters& given_options, const std::string& prefix, const char* panel_option) {
    const parameters& g = given_options;
    const std::pair<const std::string*, const char*> options[] = {{&g.hap_samp_out_g, "-hap_samp_out_g"},
                                                                  {&g.hap_samp_out_g_ref, "-hap_samp_out_g_ref"},
                                                                  {&g.hap_samp_out_h, "-hap_samp_out_h"}};
    // Matching is by value, so a moved prefix keeps its label: "-hap_samp_out_g_ref x" moved to
    // hap_samp_out_g is looked up with "-hap_samp_out_g" as fallback, but x matches
    // hap_samp_out_g_ref in the given options and that option is returned. If two options gave the
    // same prefix, the earlier entry wins.
    for (const auto& [value, option] : options)
        if (*value == prefix) return option;
    return panel_option;
}

// The temporary sample files of the stored iterations and their copy by
// individual, when their prefix is known: the user's "-mem_save_str", or,
// once validation has made it, the run's own new directory.
std::vector<std::string> tmp_sample_names(const data& run) {
    const parameters& p = run.params;
    std::vector<std::string> names;
    // In a validation-only run without a user prefix no directory is made, so the prefix stays
    // "NULL" and the list is empty.
    if (!run.tmp_sample_files || !given(p.mem_save_str)) return names;
    // Stored iterations count from 0 and file names from 1: t = 9 gives "_tmpsamp_iter10.gz".
    for (const int t : make_schedule(p.iter, p.burnin, p.thin, 0).stored)
        names.push_back(p.mem_save_str + "_tmpsamp_iter" + std::to_string(t + 1) + ".gz");
    names.push_back(p.mem_save_str + "_tmpsamp_by_individual");
    return names;
}

}  // namespace

std::vector<named_file> planned_outputs(const data& run) {
    const parameters& p = run.params;
    const parameters& as_given = run.given_options;
    const std::string gz = p.o_gz ? ".gz" : "";
    // "-i", "-r" and "-w" default to names built from "-o".
    const std::string info = given(as_given.i) ? "-i" : "-o";
    std::vector<named_file> out;
    auto add = [&](const std::string& name, const std::string& option) { out.emplace_back(name, option); };
    add(p.r, given(as_given.r) ? "-r" : "-o");
    if (p.warn && given(p.w)) add(p.w, given(as_given.w) ? "-w" : "-o");
    // Written while the study sample file is read.
    if (given(p.sample_g)) add(p.o + "_samples", "-o");
    // Per-iteration files: every iteration, or the stored ones, numbered
    // from 1.
    std::vector<int> every, stored;
    for (int k = 1; k <= p.iter; ++k) every.push_back(k);
    // The schedule is asked for only when there are iterations; with none, both number lists stay
    // empty.
    if (p.iter > 0)
        for (const int t : make_schedule(p.iter, p.burnin, p.thin, 0).stored) stored.push_back(t + 1);
    auto add_each = [&](const std::vector<int>& numbers, const std::string& before, const std::string& after,
                        const std::string& option) {
        for (const int k : numbers) add(before + std::to_string(k) + after, option);
    };
    if (p.iter > 0) {
        if (p.suppress_imputation_output) {
            // When both merge prefixes are given, the -merge_ref_panels_output_ref pair is listed
            // and the .gen file is not.
            if (given(p.merge_ref_panels_output_ref)) {
                add(p.merge_ref_panels_output_ref + ".hap" + gz, "-merge_ref_panels_output_ref");
                add(p.merge_ref_panels_output_ref + ".legend" + gz, "-merge_ref_panels_output_ref");
            } else if (given(p.merge_ref_panels_output_gen)) {
                add(p.merge_ref_panels_output_gen + ".gen" + gz, "-merge_ref_panels_output_gen");
            }
        } else {
            if (!run.reference_only_run) add(p.o + gz, "-o");
            add(p.i, info);
            if (p.sample_qc_info) add(p.i + "_by_sample", info);
            if (given(p.known_haps_g) && p.warn && !p.use_prephased_g) add(p.o + "_diplotype_ordering", "-o");
            if (p.phase) {
                add(p.o + "_haps" + gz, "-o");
                if (!p.use_prephased_g) add(p.o + "_haps_confidence" + gz, "-o");
            }
            if (p.print_allele_probs) add(p.o + "_allele_probs" + gz, "-o");
        }
        // Validation refuses both count flags together, so one branch suffices. These names follow
        // "-o_gz", whereas the copy-state, copying-probability and debug files below end in ".gz"
        // regardless.
        if (p.counts_per_iter) add_each(stored, p.o + "_gtcounts_iter", gz, "-o");
        else if (p.counts_wt_per_iter) add_each(stored, p.o + "_gtcounts_wt_iter", gz, "-o");
        if (p.show_all_copy_probs) add_each(stored, p.o + "_all_copy_probs_iter", ".gz", "-o");
        if (p.show_ref_copy_probs) add_each(stored, p.o + "_ref_copy_probs_iter", ".gz", "-o");
        if (p.show_diploid_copy_states) add_each(every, p.o + "_diploid_copy_states_type2snps_iter", ".gz", "-o");
        if (p.show_haploid_copy_states) {
            // output_types is empty until validation sizes it to four; the size test keeps the
            // indexing below in range.
            const bool type = run.output_types.size() > 1;
            if (type && run.output_types[1]) add_each(every, p.o + "_haploid_copy_states_type1snps_iter", ".gz", "-o");
            if (type && run.output_types[0]) add_each(every, p.o + "_haploid_copy_states_type0snps_iter", ".gz", "-o");
        }
        if (p.debug_weighting) {
            add_each(every, p.o + "_debug_wt_diploid_iter", ".gz", "-o");
            add_each(every, p.o + "_debug_wt_haploid_iter", ".gz", "-o");
        }
    }
    // Hap-sample files: numbered 0 (the starting haplotypes) in a run
    // without iterations, from 1 otherwise.
    const std::vector<int> samples = p.iter > 0 ? every : std::vector<int>{0};
    const std::pair<const std::string*, const char*> prefixes[] = {{&p.hap_samp_out_h, "-hap_samp_out_h"},
                                                                   {&p.hap_samp_out_g_ref, "-hap_samp_out_g_ref"},
                                                                   {&p.hap_samp_out_g, "-hap_samp_out_g"}};
    for (const auto& [prefix, option] : prefixes)
        if (given(*prefix))
            add_each(samples, *prefix + "_hapsamp", ".gz", hap_sample_option(as_given, *prefix, option));
    // Without a user prefix, validation names the temporary directory after the last part of "-o",
    // hence that label.
    for (const std::string& name : tmp_sample_names(run))
        add(name, given(as_given.mem_save_str) ? "-mem_save_str" : "-o");
    return out;
}

std::vector<named_file> planned_inputs(const parameters& given_options, const parameters& validated) {
    // The given options are used here because validation copies hap-sample prefixes into g, g_ref
    // and h, where they would pass for data file names.
    std::vector<named_file> in = named_inputs(given_options);
    // With "-iter 0" the files numbered 1 are still listed.
    const int last = std::max(1, validated.iter);
    std::set<std::string> listed;
    for (const parameters* p : {&given_options, &validated}) {
        const std::pair<const std::string*, const char*> prefixes[] = {{&p->hap_samp_in_h, "-hap_samp_in_h"},
                                                                       {&p->hap_samp_in_g_ref, "-hap_samp_in_g_ref"},
                                                                       {&p->hap_samp_in_g, "-hap_samp_in_g"}};
        for (const auto& [prefix, option] : prefixes) {
            // The given record is scanned first, so a prefix that validation moved from Panel 1 to
            // Panel 2 keeps the option the user typed, and its second appearance is skipped.
            if (!given(*prefix) || !listed.insert(*prefix).second) continue;
            // For "-iter 2" this adds four names per prefix: _hapsamp1, _hapsamp1.gz, _hapsamp2
            // and _hapsamp2.gz.
            for (int k = 1; k <= last; ++k) {
                const std::string name = *prefix + "_hapsamp" + std::to_string(k);
                in.emplace_back(name, option);
                in.emplace_back(name + ".gz", option);
            }
        }
    }
    return in;
}

std::string output_input_clash(const std::vector<named_file>& outputs, const std::vector<named_file>& inputs) {
    // The map holds pointers into `inputs`, which must stay unchanged while it is in use. When
    // several inputs share one place, emplace keeps the first, and that one is named in the
    // message.
    std::map<file_place, const named_file*> input_at;
    for (const named_file& in : inputs)
        if (const std::optional<file_place> at = place_of(in.first)) input_at.emplace(*at, &in);
    for (const auto& [name, option] : outputs) {
        const std::optional<file_place> at = place_of(name);
        // An output whose place cannot be determined is treated as no clash; output_path_refusal
        // judges such names separately.
        const auto found = at ? input_at.find(*at) : input_at.end();
        if (found == input_at.end()) continue;
        const auto& [input, input_option] = *found->second;
        return "ERROR: The output file [" + name + "] (from " + option + ") is the input file [" + input +
               "] given as " + input_option + "; choose another " + option + ".";
    }
    return "";
}

std::string output_path_refusal(const std::string& name, const std::string& option) {
    // This test must come first, because back() on an empty string is undefined.
    if (name.empty())
        return "ERROR: The option " + option + " gives an empty file name; give it the name of a file to write.";
    // A name ending in "/" names a directory whether or not it exists.
    const std::string problem = name.back() == '/' ? "is a directory" : paths::output_problem(name);
    if (problem.empty()) return "";
    // `problem` is the end of a sentence, and the advice depends on its exact wording: "res/" from
    // "-o" ends in "is a directory; give -o the name of a file, not of a directory." Any other
    // problem ends in a full stop.
    return "ERROR: The output file [" + name + "] (from " + option + ") " + problem +
           (problem == "is a directory" ? "; give " + option + " the name of a file, not of a directory." : ".");
}

void check_output_path(data& run, const std::string& name, const std::string& option) {
    const std::string refusal = output_path_refusal(name, option);
    if (!refusal.empty()) run.fail(refusal);
}

void check_output_paths(data& run) {
    // The planned outputs already include the temporary files, so those names are first tested
    // like the others and then, below, for being absent.
    for (const auto& [name, option] : planned_outputs(run)) check_output_path(run, name, option);
    // The temporary files are only ever created new.
    for (const std::string& name : tmp_sample_names(run))
        if (exists(name))
            run.fail("ERROR: The file [" + name + "], left by an earlier run, is in the way of this run's temporary "
                     "sampled haplotypes files (-mem_save_str " + run.params.mem_save_str +
                     "); remove it or choose another prefix.");
}
