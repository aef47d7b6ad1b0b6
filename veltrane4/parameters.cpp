#include "parameters.hpp"

#include "error.hpp"
#include "file_identity.hpp"
#include "path_checks.hpp"
#include "printable.hpp"
#include "vcf_input.hpp"
#include "text_input.hpp"

#include <cmath>
#include <cstring>

namespace {

// Option values must be numbers as a whole ("-buffer 10kb" is refused, not
// read as 10): a half-read value would silently change the run.
double to_double(const char* option, const char* text) {
    double v = 0;
    if (!parse_real(text, v))
        stop(std::string("ERROR : the value [") + text + "] of the option " + option + " is not a number");
    return v;
}
float to_float(const char* option, const char* text) {
    const double v = to_double(option, text);
    if (!std::isfinite(static_cast<float>(v)))
        stop(std::string("ERROR : the value [") + text + "] of the option " + option + " is out of range");
    return static_cast<float>(v);
}
int32_t to_int(const char* option, const char* text) {
    int64_t v = 0;
    if (!parse_whole(text, v))
        stop(std::string("ERROR : the value [") + text + "] of the option " + option + " is not a whole number");
    if (v < INT32_MIN || v > INT32_MAX)
        stop(std::string("ERROR : the value [") + text + "] of the option " + option + " is out of range");
    return static_cast<int32_t>(v);
}
// A position: a number without a fraction (1e6 is one), which would
// otherwise be dropped without a word.
double to_whole(const char* option, const char* text) {
    const double v = to_double(option, text);
    if (v != std::trunc(v))
        stop(std::string("ERROR : the value [") + text + "] of the option " + option + " is not a whole number");
    return v;
}
// "-buffer" is a number of kb whose fraction is dropped.
double to_kb(const char* option, const char* text) {
    const double v = to_double(option, text);
    if (!(std::fabs(v) < 2147483648.0))
        stop(std::string("ERROR : the value [") + text + "] of the option " + option + " is out of range");
    return static_cast<double>(static_cast<int32_t>(v));
}

// The value word(s) of the option at argv[i]; ends the run when missing.
const char* value_word(int argc, const char* const* argv, int i, int offset) {
    if (i + offset >= argc) {
        const char* need = std::strcmp(argv[i], "-int") == 0 ? "two values" : "a value";
        stop(std::string("ERROR : the option ") + argv[i] + " needs " + need);
    }
    return argv[i + offset];
}

// The input files without which a run has nothing to impute.
void check_required_files(const parameters& p) {
    const std::pair<const char*, const std::string*> required[] = {
        {"-h (the reference haplotypes)", &p.ref_hap_file},
        {"-l (the reference legend)", &p.legend_file},
        {"-g (the phased study haplotypes)", &p.study_haps_file},
        {"-m (the genetic map)", &p.map_file}};
    for (const auto& [option, file] : required)
        if (*file == "NULL") stop(std::string("ERROR : you must supply the option ") + option + "; it is required");
}

// A VCF or BCF given in place of one of this program's formats would
// otherwise be read as that format and fail on its first line (quoting
// binary bytes), or worse, be read in part; gzip data under a name without
// ".gz", or bzip2 data, would be read as text. Pipes are not looked at
// (nothing may be taken from them before their reader, which looks at their
// first bytes as it reads them).
// The input files named, each with how messages name its option.
std::vector<std::pair<const char*, const std::string*>> named_inputs(const parameters& p) {
    return {{input_names::ref_haps, &p.ref_hap_file}, {input_names::legend, &p.legend_file},
            {input_names::study_haps, &p.study_haps_file}, {input_names::map, &p.map_file},
            {input_names::sample, &p.sample_file}, {input_names::strand, &p.strand_file},
            {input_names::include(p.include_mode), &p.include_file}};
}

void check_content(const parameters& p) {
    for (const auto& [option, file] : named_inputs(p)) {
        if (*file == "NULL") continue;
        const paths::foreign_content kind = paths::content_of(*file, true);
        if (kind != paths::foreign_content::none) stop(foreign_input_error(*file, option, kind, true));
    }
}

// A pipe can be read once: named for two inputs that the run reads (the
// sample file only with -chrX), the second reader would wait for ever for
// the data the first took.
void check_pipes_named_once(const parameters& p) {
    std::vector<std::pair<std::string, std::string>> read;
    for (const auto& [option, file] : named_inputs(p))
        if (*file != "NULL" && (file != &p.sample_file || p.chrX)) read.emplace_back(*file, option);
    if (const std::string twice = pipe_named_twice_refusal(read); !twice.empty()) stop("ERROR : the file " + twice);
}

bool same_name_or_file(const std::string& a, const std::string& b) {
    if (a == "NULL" || b == "NULL") return false;
    return (a == b && !is_character_device(a)) || same_file(a, b);
}

}  // namespace

std::vector<std::string> scan_command_line(int argc, const char* const* argv, parameters& p) {
    // Which words the scan takes: the program name, option words and the
    // words taken as values (a value word that is an option counts as both).
    std::vector<char> taken(static_cast<std::size_t>(argc), 0);
    if (argc > 0) taken[0] = 1;
    auto value = [&](int i, int offset = 1) {
        const char* v = value_word(argc, argv, i, offset);
        taken[static_cast<std::size_t>(i + offset)] = 1;
        return v;
    };
    for (int i = 0; i < argc; ++i) {
        const char* w = argv[i];
        if (w[0] != '-') continue;
        std::string o(w);
        bool known = true;
        if (o == "-h") p.ref_hap_file = value(i);
        else if (o == "-l") p.legend_file = value(i);
        else if (o == "-g") p.study_haps_file = value(i);
        else if (o == "-m") p.map_file = value(i);
        else if (o == "-strand") p.strand_file = value(i);
        else if (o == "-s") p.sample_file = value(i);
        else if (o == "-include") { p.include_file = value(i); p.include_mode = 1; }
        else if (o == "-include_new") { p.include_file = value(i); p.include_mode = 2; }
        else if (o == "-o") p.out_prefix = value(i);
        else if (o == "-d") p.debug_file = value(i);
        else if (o == "-d2") p.debug_file2 = value(i);
        else if (o == "-o_gz") p.o_gz = true;
        else if (o == "-xv") { p.xv = true; p.snp_blocks = true; }
        else if (o == "-out_included_only") p.out_included_only = true;
        else if (o == "-detail") p.detail = true;
        else if (o == "-cp") p.cp = true;
        else if (o == "-debug") p.debug = to_int(w, value(i));
        else if (o == "-maf_align") p.maf_align = true;
        else if (o == "-no_maf_align") p.maf_align = false;
        else if (o == "-nowarn") p.warn = false;
        else if (o == "-outhaps") p.outhaps = true;
        else if (o == "-outped") p.outped = true;
        else if (o == "-outphase") p.outphase = true;
        else if (o == "-chrX") p.chrX = true;
        else if (o == "-no_gen") p.no_gen = true;
        else if (o == "-maxhap") p.maxhap = true;
        else if (o == "-maxgen") p.maxgen = true;
        else if (o == "-chr") p.chr = to_int(w, value(i));
        else if (o == "-int") {
            p.int_start = to_whole(w, value(i, 1));
            p.int_end = to_whole(w, value(i, 2));
        }
        else if (o == "-buffer") p.buffer = to_kb(w, value(i));
        else if (o == "-snp_blocks") p.snp_blocks = true;
        else if (o == "-flip") p.flip = false;
        else if (o == "-approxF") p.approxF = false;
        else if (o == "-epsilon") p.epsilon = to_double(w, value(i));
        else if (o == "-block_rec") p.block_rec = to_float(w, value(i));
        else if (o == "-jumplim") p.jumplim = to_double(w, value(i));
        else if (o == "-nind") p.nind = to_int(w, value(i));
        else if (o == "-Ne") p.Ne = to_float(w, value(i));
        else if (o == "-theta") p.theta = to_float(w, value(i));
        else known = false;
        if (known) taken[static_cast<std::size_t>(i)] = 1;
    }
    std::vector<std::string> unknown;
    for (int i = 0; i < argc; ++i)
        if (!taken[static_cast<std::size_t>(i)]) unknown.emplace_back(argv[i]);
    return unknown;
}

bool help_requested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string o(argv[i]);
        if (o == "-help" || o == "--help") return true;
    }
    return false;
}

std::string help_text() {
    return "veltrane4: imputation of untyped sites from pre-phased study haplotypes and a reference panel\n"
           "usage: veltrane4 -h REF.hap -l REF.legend -g STUDY.haps -m MAP -int START END "
           "(-maf_align | -no_maf_align) -o OUT [options]\n"
           "Every option is described in docs/options-veltrane4.md, and the run in the section \"veltrane4\" "
           "of README.md (both in the source tree).\n";
}

std::string unknown_words_warning(const std::vector<std::string>& unknown) {
    if (unknown.empty()) return "";
    std::string words;
    for (const std::string& w : unknown) words += " [" + textio::printable(w) + "]";
    return "WARNING: ignored " + std::to_string(unknown.size()) +
           (unknown.size() == 1 ? " word that is" : " words that are") +
           " neither an option nor the value of one:" + words + "; the options are listed in "
           "docs/options-veltrane4.md\n";
}

bool check_option(const std::string& name, int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i][0] == '-' && name == argv[i]) return true;
    return false;
}

void check_file(const std::string& path, const std::string& label) {
    if (path == "NULL") return;
    const std::string problem = paths::input_problem(path);
    if (problem.empty()) return;
    const std::string start = "\nERROR: The " + label + " file you provided [" + path + "] ";
    if (problem == "is a directory")
        throw run_error(start + "is a directory, not a file. Please check the name, and try again.\n\n");
    throw run_error(start + problem + ". Please check the file, and try again.\n\n");
}

void check_start_up(const parameters& p, int argc, const char* const* argv) {
    if (!check_option("-maf_align", argc, argv) && !check_option("-no_maf_align", argc, argv))
        stop("ERROR : you must supply either -maf_align or -no_maf_align (one of the two is required)");
    if (!check_option("-int", argc, argv))
        stop("ERROR : you must supply the -int option (it is required: -int START END)");
    check_ranges(p);
    check_file(p.ref_hap_file, "-h");
    check_file(p.legend_file, "-l");
    check_file(p.study_haps_file, "-g");
    check_file(p.map_file, "-m");
    check_file(p.sample_file, "-s");
    check_file(p.strand_file, "-strand");
    check_file(p.include_file, "-include");
    check_required_files(p);
    check_pipes_named_once(p);
    check_content(p);
    const std::string* inputs[] = {&p.ref_hap_file, &p.legend_file, &p.study_haps_file, &p.map_file,
                                   &p.sample_file,  &p.strand_file, &p.include_file};
    const std::pair<const char*, const std::string*> debug_files[] = {{"-d", &p.debug_file},
                                                                      {"-d2", &p.debug_file2}};
    for (const auto& d : debug_files)
        for (const std::string* in : inputs)
            if (same_name_or_file(*d.second, *in))
                stop(std::string("ERROR : the ") + d.first + " file [" + *d.second +
                     "] is one of the input files; choose another name");
    std::vector<std::string> given_inputs;
    for (const std::string* in : inputs)
        if (*in != "NULL") given_inputs.push_back(*in);
    if (const auto clash = output_overwriting_input(output_files(p), given_inputs))
        stop("ERROR : the output file [" + clash->first + "] is the input file [" + clash->second +
             "]; choose another -o");
    // Outputs are written after every haplotype has been imputed: one that
    // cannot be created must stop the run now, not at its end.
    for (const std::string& out : output_files(p)) {
        const std::string problem = paths::output_problem(out);
        if (!problem.empty()) stop("ERROR : the output file [" + out + "] " + problem + "; check -o");
    }
}

void check_ranges(const parameters& p) {
    if (!(p.int_start >= 0) || !(p.int_end >= p.int_start))
        stop("ERROR : the -int values must be two positions from 0 upward, the start not after the end");
    if (p.buffer < 0) stop("ERROR : the -buffer value must not be negative");
    if (!(p.Ne > 0)) stop("ERROR : the -Ne value must be a number above 0");
    if (p.nind < 0) stop("ERROR : the -nind value must not be negative (0 imputes every study haplotype)");
    if (p.chr < 0) stop("ERROR : the -chr value must not be negative");
    // Smaller mismatch rates give block weights large enough that a forward
    // row times one of them overflows before it is rescaled, and every
    // dosage would come out of a NaN.
    if (p.epsilon != -1 && !(p.epsilon >= 1e-100))
        stop("ERROR : the -epsilon value must be at least 1e-100 (or -1, which turns it off)");
}

std::string output_name(const parameters& p, const char* suffix, bool gz) {
    return p.out_prefix + suffix + (gz ? ".gz" : "");
}

std::vector<std::string> output_files(const parameters& p) {
    std::vector<std::string> names;
    if (!p.no_gen) names.push_back(output_name(p, ".gen", p.o_gz));
    if (p.outhaps) names.push_back(output_name(p, ".hap", p.o_gz));
    if (p.outped) {
        names.push_back(output_name(p, ".ped", false));
        names.push_back(output_name(p, ".map", false));
    }
    if (p.outphase) names.push_back(output_name(p, ".phase", false));
    return names;
}
