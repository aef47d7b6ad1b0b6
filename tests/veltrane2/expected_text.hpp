// Texts that every end-to-end expectation of veltrane2 shares: the banner,
// the error layout and the opening of the reading sequence.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "e2e.hpp"

namespace expected {

inline std::string command_text(const std::vector<std::string>& args) {
    std::string text = std::string("Command-line input: ") + PROGRAM_PATH;
    for (const auto& a : args) text += " " + a;
    return text + "\n";
}

inline std::string banner(const std::string& seed, const std::vector<std::string>& args) {
    return "\n======================\n VELTRANE version 2.0.0 \n======================\n\n\n"
           "The seed for the random number generator is " +
           seed + ".\n\n" + command_text(args);
}

inline std::string error(const std::string& message) { return "\n" + message + "\n\n"; }

inline const std::string goodbye = "\nHave a nice day!\n";

inline const std::string data_processing =
    "\n-----------------\n Data processing \n-----------------\n";

// A section header: an empty line, the title and the file-name line.
inline std::string section(const std::string& title, const std::string& file) {
    return "\n" + title + "\n --filename=[" + file + "]\n";
}

// A genetic map file with one point (1000) inside the regions of the
// reading tests and one (30000) after them.
inline const std::string map_text = "position rate cM\n1000 1 0.5\n30000 1 0.6\n";

// The opening of the reading sequence and the map section for a map file
// named "m.txt" with `inside` points in the region.
inline std::string map_lines(int inside) {
    return data_processing + section("-reading genetic map from -m file", "m.txt") + " --read " +
           std::to_string(inside) + " SNPs in the analysis interval+buffer region\n";
}

inline const std::string no_sites_removed =
    "\n-removing SNPs that violate the hierarchical data requirements\n --no SNPs removed\n";

// The run summary blocks (nomenclature, files, run parameters) left out of
// `text`: the nomenclature and files blocks run from their first title to the
// data-processing heading, the run parameters block to the closing line (or
// the end). Tests of other behaviour compare the rest exactly; the blocks
// have their own tests.
inline std::string without_run_blocks(std::string text) {
    const auto cut = [&text](const std::string& from, const std::string& to) {
        const std::size_t start = text.find(from);
        if (start == std::string::npos) return;
        std::size_t end = text.find(to, start);
        if (end == std::string::npos) end = text.size();
        text.erase(start, end - start);
    };
    cut("\n---------------------------------\n Nomenclature and data structure \n", data_processing);
    cut("\n----------------\n Run parameters \n", goodbye);
    return text;
}

// A case run with "-seed 5" among its arguments and "-o r": standard output
// is the banner, `tail` and (on status 0) the closing line; the summary log
// "r_summary" holds the same without the closing line.
inline e2e::Case logged(const std::string& name, std::vector<std::string> args, int status,
                        const std::string& tail,
                        std::vector<std::pair<std::string, std::string>> more_files = {}) {
    e2e::Case c;
    c.name = name;
    c.status = status;
    const std::string head = banner("5", args);
    c.args = std::move(args);
    c.stdout_exact = head + tail + (status == 0 ? goodbye : "");
    c.files = {{"{dir}/r_summary", head + tail}};
    for (auto& f : more_files) c.files.push_back(std::move(f));
    c.normalize = without_run_blocks;
    return c;
}

// What set-up prints after the reading: the same on standard output and in
// the summary log except for the data summary, whose "-Output file" group has
// a total line in the log only.
struct setup_text {
    std::string out, log;
};

// Site counts of types 0 to 3.
using type_counts = std::array<int, 4>;

inline std::string type_lines(const type_counts& c, bool with_total) {
    std::string text;
    for (int t = 0; t < 4; ++t)
        text += " --" + std::to_string(c[static_cast<std::size_t>(t)]) + " type " + std::to_string(t) +
                " SNPs\n";
    if (with_total) text += " --" + std::to_string(c[0] + c[1] + c[2] + c[3]) + " total SNPs\n";
    return text;
}

// `before` (the alignment messages), then the data summary of these counts
// per region and of the output file, with `informative` sites of the
// informative type.
inline setup_text data_summary(const std::string& before, const type_counts& upstream,
                               const type_counts& downstream, const type_counts& interval,
                               const type_counts& output, int informative) {
    const std::string head = before +
                             "\n--------------\n Data summary \n--------------\n\n"
                             "[type 0 = SNP in Panel 0 only]\n[type 1 = SNP in Panel 1]\n"
                             "[type 2 = SNP in Panel 2 and all ref panels]\n"
                             "[type 3 = SNP in Panel 2 only]\n"
                             "\n-Upstream buffer region\n" + type_lines(upstream, true) +
                             "\n-Downstream buffer region\n" + type_lines(downstream, true) +
                             "\n-Analysis region (as defined by -int argument)\n" +
                             type_lines(interval, true) + "\n-Output file\n";
    const int all = upstream[0] + upstream[1] + upstream[2] + upstream[3] + downstream[0] +
                    downstream[1] + downstream[2] + downstream[3] + interval[0] + interval[1] +
                    interval[2] + interval[3];
    const std::string tail = "\n-In total, " + std::to_string(all) +
                             " SNPs will be used in the analysis, including " +
                             std::to_string(informative) + " Panel 2 SNPs\n";
    return {head + type_lines(output, false) + tail, head + type_lines(output, true) + tail};
}

// Set-up messages, step by step: the removal of reference-only buffer
// sites; the study panel's strand alignment against the reference panels
// `panels` ("0", "1" or "0+1"); the allele-label alignment with its removal
// step (`removals`: the lines of the sites removed).
inline std::string buffer_lines(int removed) {
    return "\n-removing reference-only SNPs from buffer region\n --removed " +
           std::to_string(removed) + " SNPs\n";
}

inline std::string study_strand_lines(const std::string& panels, int flips, int study_sites) {
    return "\n-checking strand alignment between Panel 2 and Panel " + panels +
           " by allele labels\n --flipped strand due to allele mismatch at " + std::to_string(flips) +
           " out of " + std::to_string(study_sites) + " SNPs in Panel 2\n";
}

inline const std::string aligning_labels = "\n-aligning allele labels between panels\n";

inline std::string label_lines(int multi_panel_sites, int removed = 0,
                               const std::string& removals = "") {
    return aligning_labels + "\n-removing non-aligned genotyped SNPs\n" + removals + " --removed " +
           std::to_string(removed) + " out of " + std::to_string(multi_panel_sites) +
           " SNPs with data in multiple panels\n";
}

// The three together, for a run with reference panels and no set-up option.
inline std::string reference_setup_lines(int buffer_removed, const std::string& panels, int flips,
                                         int study_sites, int multi_panel_sites) {
    return buffer_lines(buffer_removed) + study_strand_lines(panels, flips, study_sites) +
           label_lines(multi_panel_sites);
}

// The error that ends a run without an informative site.
inline const std::string no_informative_sites = error(
    "ERROR: There are no type 2 SNPs after applying the command-line settings for this run, which "
    "makes it impossible to perform imputation. One possible reason is that you have specified an "
    "analysis interval (-int) that contains reference panel SNPs but not inference panel SNPs -- "
    "e.g., this can happen at the ends of chromosomes. Another possibility is that your genotypes "
    "and the reference panel are mapped to different genome builds, which can lead the same SNPs to "
    "be assigned different positions in different panels. If you need help fixing this error, "
    "please contact the authors.");

// `setup` followed by the same text on both streams.
inline setup_text operator+(setup_text setup, const std::string& more) {
    setup.out += more;
    setup.log += more;
    return setup;
}

// What set-up prints after the data summary: the headings of the panels
// whose initial haplotypes are guessed (with the notes under them), then the
// storage step.
inline const std::string panel2_guesses =
    "\n-making initial haplotype guesses for Panel 2 by phasing hets at random and imputing "
    "missing genotypes from allele freqs\n";
inline const std::string panel1_guesses =
    "\n-making initial haplotype guesses for Panel 1 by phasing hets at random and imputing "
    "missing genotypes from allele freqs\n";
inline const std::string panel0_guesses =
    "\n-some Panel 0 alleles are missing; now imputing from allele freqs\n";
inline const std::string storage_space = "\n-setting storage space\n";
// The usual case: study haplotypes guessed (with `notes`), then storage.
inline std::string study_guesses(const std::string& notes = "") {
    return panel2_guesses + notes + storage_space;
}

// Set-up of a run without a reference panel whose `n` study sites all lie in
// the interval and are written (and carry a heterozygous or missing call).
inline setup_text study_only_setup(int n, const std::string& notes = "") {
    return data_summary(aligning_labels, {}, {}, {0, 0, 0, n}, {0, 0, 0, n}, n) + study_guesses(notes);
}

// What set-up prints when it computes the model tables, at its end.
inline const std::string model_tables = "\n-setting mutation matrices\n\n-setting switch rates\n";

// A case like `logged` for a run that goes through set-up: `tail` is what
// reading prints, `setup` what set-up prints after it (then, in a run that
// goes on, the model tables, unless `tables` is false: a run whose informed
// start is its first iteration, burn-in 0 or 1 or nothing to update, leaves
// them to the reset of that iteration).
inline e2e::Case logged_setup(const std::string& name, std::vector<std::string> args, int status,
                              const std::string& tail, const setup_text& setup,
                              std::vector<std::pair<std::string, std::string>> more_files = {},
                              bool tables = true) {
    const std::string model = status == 0 && tables ? model_tables : "";
    e2e::Case c = logged(name, std::move(args), status, tail + setup.out + model, std::move(more_files));
    c.files[0].second = banner("5", c.args) + tail + setup.log + model;
    return c;
}

}  // namespace expected
