#include "run/command_line.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ctime>
#include <iostream>
#include <memory>

#include "data.h"
#include "documentation.h"
#include "file_identity.hpp"
#include "input/input_lines.h"
#include "path_checks.hpp"
#include "run/option_table.h"
#include "run/output_paths.h"
#include "run/standard_streams.h"

namespace {

bool begins_with_dash(const char* element) { return element[0] == '-'; }

// Keeps the installed generator valid only while its object lives.
struct installed_generator {
    explicit installed_generator(double seed) : generator(seed) { Random::Set(generator); }
    ~installed_generator() { Random::RNG = nullptr; }
    MT generator;
};

// A numeric value must be a number as a whole ("-buffer 10kb" is refused,
// not read as 10); a bad one is kept for the report.
bool whole_value(const std::string& text, long low, long high) {
    long v = 0;
    return parse_whole_number(text, v) && v >= low && v <= high;
}

void check_value(command_line& found, const std::string& option, const std::string& text, bool whole) {
    double real = 0;
    const bool ok = whole ? whole_value(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                          : parse_number(text, real);
    if (!ok) found.bad_values.push_back({option, text, whole ? "a whole number" : "a number"});
}

constexpr double seed_scale = 4.656612875245797e-10;  // 1 / 2147483647
constexpr long largest_seed = 2147483647;

}  // namespace

command_line scan_command_line(int argc, const char* const* argv, parameters& p) {
    using options::kind;
    command_line found;
    found.text = "Command-line input:";
    for (int e = 0; e < argc; ++e) found.text += std::string(" ") + argv[e];

    for (int e = 0; e < argc; ++e) {
        const std::string word = argv[e];
        if (word.empty() || word[0] != '-') continue;
        const options::option* o = options::find(word);
        if (o == nullptr) {
            found.unrecognized.push_back(word);
            continue;
        }
        const int values = o->what == kind::interval ? 2 : 1;
        const bool single_value = o->what == kind::text || o->what == kind::text_listed ||
                                  o->what == kind::real || o->what == kind::integer ||
                                  o->what == kind::seed || o->what == kind::interval;
        if (single_value && e + values >= argc) {
            found.missing_values.push_back(word);
            continue;
        }
        const std::string value = e + 1 < argc ? argv[e + 1] : "";
        switch (o->what) {
            case kind::flag:
                p.*(o->flag) = o->flag_value;
                p.active_flags.push_back(o->flag_text != nullptr ? o->flag_text : o->word);
                break;
            case kind::text:
                p.*(o->text) = value;
                break;
            case kind::text_listed:
                p.*(o->text) = value;
                p.active_flags.push_back(o->word);
                break;
            case kind::real:
                check_value(found, word, value, false);
                p.*(o->real) = options::to_double(value);
                break;
            case kind::integer:
                check_value(found, word, value, true);
                p.*(o->integer) = options::to_int(value);
                break;
            case kind::seed:
                if (!whole_value(value, std::numeric_limits<long>::min(), std::numeric_limits<long>::max()))
                    found.bad_values.push_back({word, value, "a whole number"});
                found.seed = options::to_long(value);
                found.seed_given = true;
                break;
            case kind::interval:
                check_value(found, word, value, false);
                check_value(found, word, argv[e + 2], false);
                p.int_lo = options::to_double(value);
                p.int_hi = options::to_double(argv[e + 2]);
                break;
            case kind::text_list:
                for (int j = e + 1; j < argc && !begins_with_dash(argv[j]); ++j)
                    (p.*(o->text_list)).push_back(argv[j]);
                break;
            case kind::integer_list:
                for (int j = e + 1; j < argc && !begins_with_dash(argv[j]); ++j) {
                    check_value(found, word, argv[j], true);
                    (p.*(o->integer_list)).push_back(options::to_int(argv[j]));
                }
                break;
            case kind::k_hap: {
                std::vector<int>& list = p.*(o->integer_list);
                for (int j = e + 1; j < argc && !begins_with_dash(argv[j]); ++j) {
                    check_value(found, word, argv[j], true);
                    const int v = options::to_int(argv[j]);
                    if (j == e + 1 && !list.empty())
                        list[0] = v;
                    else
                        list.push_back(v);
                }
                break;
            }
        }
    }
    return found;
}

void derive_output_names(parameters& p) {
    if (p.i == "NULL") p.i = p.o + "_info";
    if (p.r == "NULL") p.r = p.o + "_summary";
    if (p.w == "NULL") p.w = p.o + "_warnings";
    if (!p.warn) p.w = "NULL";
}

std::vector<std::pair<std::string, std::string>> named_inputs(const parameters& p) {
    std::vector<std::pair<std::string, std::string>> names;
    for (const std::string& name : p.h) names.emplace_back(name, "-h");
    for (const std::string& name : p.l) names.emplace_back(name, "-l");
    const std::pair<const std::string*, const char*> files[] = {
        {&p.g, "-g"},
        {&p.g_ref, "-g_ref"},
        {&p.known_haps_g, "-known_haps_g"},
        {&p.known_haps_g_ref, "-known_haps_g_ref"},
        {&p.hap_init_g, "-hap_init_g"},
        {&p.hap_init_g_ref, "-hap_init_g_ref"},
        {&p.hap_init_h, "-hap_init_h"},
        {&p.m, "-m"},
        {&p.strand_g, "-strand_g"},
        {&p.strand_g_ref, "-strand_g_ref"},
        {&p.strand_h, "-strand_h"},
        {&p.sample_g, "-sample_g"},
        {&p.sample_g_ref, "-sample_g_ref"},
        {&p.sample_h, "-sample_h"},
        {&p.sample_known_haps_g, "-sample_known_haps_g"},
        {&p.exclude_samples_g, "-exclude_samples_g"},
        {&p.exclude_samples_g_ref, "-exclude_samples_g_ref"},
        {&p.exclude_samples_h, "-exclude_samples_h"},
        {&p.include_samples_g, "-include_samples_g"},
        {&p.include_samples_g_ref, "-include_samples_g_ref"},
        {&p.include_samples_h, "-include_samples_h"},
        {&p.exclude_snps_g, "-exclude_snps_g"},
        {&p.exclude_snps_g_ref, "-exclude_snps_g_ref"},
        {&p.exclude_snps_h, "-exclude_snps_h"},
        {&p.include_snps, "-include_snps"},
        {&p.intermed_posns, "-intermed_posns"},
        {&p.distances, "-distances"},
        {&p.distances_by_hap, "-distances_by_hap"}};
    for (const auto& [name, option] : files)
        if (*name != "NULL") names.emplace_back(*name, option);
    return names;
}

std::string banner(long seed, const std::string& command_text) {
    return "\n"
           "======================\n"
           " VELTRANE version 2.0.0 \n"
           "======================\n"
           "\n"
           "\n"
           "The seed for the random number generator is " +
           std::to_string(seed) + ".\n\n" + command_text + "\n";
}

namespace {

std::string unrecognized_report(const std::vector<std::string>& words) {
    std::string text = "\nERROR: The following command-line options were not recognized:\n";
    for (std::size_t k = 0; k < words.size(); ++k)
        text += std::to_string(k + 1) + ". <" + words[k] + ">\n";
    return text + "\n";
}

std::string missing_value_report(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += "\nERROR: The command-line option " + word + " must be followed by " +
                (word == "-int" ? "two values" : "a value") + ".\n\n";
    return text;
}

std::string bad_value_report(const std::vector<command_line::bad_value>& values) {
    std::string text;
    for (const auto& v : values)
        text += "\nERROR: The value [" + v.value + "] of the command-line option " + v.option + " is not " +
                v.kind + ".\n\n";
    return text;
}

// Asked for help ("--help", "-help"; "-h" names the reference haplotypes):
// where the options are described.
bool help_asked(int argc, const char* const* argv) {
    for (int e = 1; e < argc; ++e) {
        const std::string word = argv[e];
        if (word == "--help" || word == "-help") return true;
    }
    return false;
}

std::string usage() {
    return std::string("Usage: veltrane2 -g STUDY.gen -h REF.hap -l REF.legend -m MAP -int START END -o OUT "
                       "[options]\n"
                       "Every option is described in ") +
           options_reference_veltrane2 + "; the input and output files in " + file_formats + ".\n";
}

}  // namespace

int veltrane2_main(int argc, const char* const* argv) {
    if (!hold_closed_standard_streams()) {
        std::cerr << "ERROR: The standard output is closed: veltrane2 writes its report there. Give it a file "
                     "(or /dev/null).\n";
        return 1;
    }
    if (help_asked(argc, argv)) {
        std::cout << usage() << std::flush;
        return std::cout ? 0 : 1;
    }
    parameters options_given;
    data run;
    const command_line line = scan_command_line(argc, argv, options_given);

    if (!(options_given.Ne >= 0 && options_given.Ne <= 30000)) {
        std::cout << "Ne needs to be set in range (0, 30000)\n";
        return 1;
    }
    // A seed outside the generator's range would otherwise be cut to 32 bits,
    // and -1 would silently stand for a time-based seed. A negative value is
    // also an unrecognised word ("-5" is no option), and that report, with
    // its banner, already ends the run.
    if (line.unrecognized.empty() && line.bad_values.empty() && line.seed_given &&
        (line.seed < 0 || line.seed > largest_seed)) {
        std::cout << "\nERROR: The -seed value must be a whole number from 0 to 2147483647.\n\n";
        return 1;
    }
    long seed = line.seed;
    if (!line.seed_given || seed == -1) {
        srandom(static_cast<unsigned>(time(nullptr)));
        seed = rand();
    }
    installed_generator generator(static_cast<double>(seed) * seed_scale);
    options_given.seed = seed;

    // The logs' option: "-r" and "-w" when given, else the "-o" they derive from.
    const std::string summary_option = options_given.r == "NULL" ? "-o" : "-r";
    const std::string warnings_option = options_given.w == "NULL" ? "-o" : "-w";
    const parameters as_given = options_given;
    derive_output_names(options_given);
    // Validation settles which files the run reads and writes (files move
    // between panels, names are built, outputs are switched on or off). It
    // runs first on a copy that prints and creates nothing, so that every
    // output, the logs included, is checked against every input before any
    // is opened. A command line that validation or the scan refuses writes
    // the logs alone.
    auto planned = std::make_unique<data>();
    planned->validation_only = true;
    planned->params = options_given;
    planned->given_options = as_given;
    bool whole_run = line.unrecognized.empty() && line.missing_values.empty() && line.bad_values.empty();
    try {
        planned->process_input();
    } catch (const run_end&) {
        whole_run = false;
    }
    const std::vector<named_file> inputs = planned_inputs(as_given, planned->params);
    std::vector<named_file> outputs{{options_given.r, summary_option}};
    if (options_given.warn) outputs.emplace_back(options_given.w, warnings_option);
    if (whole_run) outputs = planned_outputs(*planned);
    planned.reset();
    // No output may overwrite an input, whatever its spelling or links.
    if (const std::string clash = output_input_clash(outputs, inputs); !clash.empty()) {
        std::cout << "\n" << clash << "\n\n" << std::flush;
        return 1;
    }
    // The summary and warnings logs are opened first of all outputs: a name
    // that cannot be written is refused with the reason (a directory that does
    // not exist, no permission), as every later output is.
    for (const auto& [name, option] :
         {std::pair{options_given.r, summary_option}, std::pair{options_given.w, warnings_option}}) {
        if (name == "NULL") continue;  // no warnings file under -no_warn
        const std::string refusal = output_path_refusal(name, option);
        if (refusal.empty()) continue;
        std::cout << "\n" << refusal << "\n\n" << std::flush;
        return 1;
    }
    try {
        run.summary_log.open(options_given.r, std::ios::out | std::ios::trunc);
        if (!run.summary_log.is_open()) {
            std::cout << "\nERROR: Could not open the summary file [" << options_given.r
                      << "] for writing.\n\n";
            return 1;
        }
        run.summary_file.note(options_given.r);
        if (options_given.warn) {
            run.warnings_log.open(options_given.w, std::ios::out | std::ios::trunc);
            if (!run.warnings_log.is_open())
                run.fail("ERROR: Could not open the warnings file [" + options_given.w +
                         "] for writing.");
            run.warnings_file.note(options_given.w);
        }

        const std::string opening = banner(seed, line.text);
        const std::string report = (line.unrecognized.empty() ? std::string()
                                                               : unrecognized_report(line.unrecognized)) +
                                   missing_value_report(line.missing_values) +
                                   bad_value_report(line.bad_values);
        std::cout << opening << report;
        run.summary_log << opening << report;
        if (!report.empty()) {
            std::cout.flush();
            return 1;
        }
        // A pipe can be read once: named for two inputs, the second reader
        // would wait for ever for the data the first took.
        if (const std::string twice = pipe_named_twice_refusal(inputs); !twice.empty())
            run.fail("ERROR: The file " + twice + ".");
        // Every input file named is looked at before any is read: a VCF or
        // BCF file given in place of one of the program's formats, gzip data
        // under a name that would be read as text (the decompressor is chosen
        // by the name), or bzip2 data, which veltrane2 does not read.
        for (const auto& [name, option] : inputs) {
            const paths::foreign_content kind = paths::content_of(name, true);
            if (kind != paths::foreign_content::none) run.fail(foreign_input_refusal(name, option, kind));
        }

        run.params = options_given;
        run.given_options = as_given;
        run.vazuri();
        // The logs are outputs too: one that could not be written in full
        // (a full disk) fails the run. The end of the run has closed them.
        if (run.summary_log.is_open()) run.summary_log.close();
        if (run.summary_log.fail()) run.summary_failed();
        if (options_given.warn) {
            if (run.warnings_log.is_open()) run.warnings_log.close();
            if (run.warnings_log.fail()) run.warnings_failed();
        }
    } catch (const run_end& end) {
        return end.status;
    } catch (const textio::read_failure& e) {
        run.show_error(read_failure_message(e) + "\n\n");
        return 1;
    } catch (const std::exception& e) {
        run.show_error(std::string("ERROR: ") + e.what() + "\n\n");
        return 1;
    }
    std::cout << "\nHave a nice day!\n" << std::flush;
    if (!std::cout) {
        std::cerr << "ERROR: Could not write the standard output.\n";
        return 1;
    }
    return 0;
}
