/*
 * Carries a run from its command line to a filter set up with the user's choices and a seeded
 * random generator. The declared options decide which words the parser accepts; the parsed values
 * then sit in one options map that the checks, the parameter summary and the initialisation all
 * read. Declaring therefore comes first, parsing second, and the checks belong before the
 * initialisation, which uses the values as they are. Parsing also opens the log, so the steps that
 * report through it come afterwards.
 */
#include "corvisk.h"

#include "utils/futils.h"
#include "utils/lfile.h"
#include "utils/putils.h"
#include "utils/sutils.h"

#include "path_checks.hpp"

#include <iostream>

// The default log name and the dates that verbose_mode prints are all formatted from this one
// value.
time_t START_DATE = 0;

namespace {

// The one version the banner and the log show.
const char* const VERSION = "v3.r100";

}  // namespace

// Lines of 80 columns with at least 40 for the description; group() uses the same widths, so that
// the sections of the help text line up.
corvisk::corvisk() : descriptions(80, 40) {}

corvisk::~corvisk() {}

bpo::options_description corvisk::group(const std::string& title) {
    return bpo::options_description(lfile::highlight(title), 80, 40);
}

bool corvisk::given(const char* name) const {
    return options.count(name) > 0;
}

// An option with a default is in the map even when the user did not type it, so given() is true
// for it after parsing. defaulted() tells the two cases apart: a typed value counts as explicit
// even when it equals the default.
bool corvisk::explicitly_given(const char* name) const {
    return options.count(name) > 0 && !options[name].defaulted();
}

// Has to run before parse_command_line, which refuses an option that is not in descriptions by
// then. The four list options have no default, so their values may be read only after given() says
// they are there.
void corvisk::declare_options() {
    bpo::options_description opt_base = group("Basic options");
    opt_base.add_options()
        ("help,H", "Produce help message.")
        ("seed", bpo::value<int>()->default_value((int)time(NULL)), "Seed of the random number generator. With one thread, a seed repeats a run exactly; with several, "
         "the threads share the generator in the order they ask, so runs differ.")
        ("thread,T", bpo::value<int>()->default_value(1), "Number of thread used for phasing.")
        ("output-log,L", bpo::value<std::string>()->default_value("corvisk_date_time_UUID.log"),
         "Log file containing a duplicate of the screen output.");

    bpo::options_description opt_subset = group("Subsetting options");
    opt_subset.add_options()
        ("exclude-snp", bpo::value<std::string>(),
         "File containing all the positions of the SNPs to exclude in input/output files.")
        ("include-snp", bpo::value<std::string>(),
         "File containing all the positions of the SNPs to include in input/output files.")
        ("exclude-ind", bpo::value<std::string>(),
         "File containing all the ID of the individuals to exclude in input/output files.")
        ("include-ind", bpo::value<std::string>(),
         "File containing all the ID of the individuals to include in input/output files.")
        ("input-from", bpo::value<int>()->default_value(0), "First physical position to consider in input files.")
        ("input-to", bpo::value<int>()->default_value(1000000000),
         "End of the physical window of the input files: positions below it are read.");

    descriptions.add(opt_base).add(opt_subset);
}

// Fills options from args, prints the banner, answers --help, then chooses, checks and opens the
// log. The log is opened last because its name depends on the parsed options, and the checks on
// that name must come before anything is truncated.
void corvisk::parse_command_line(std::vector<std::string>& args, std::string mode) {
    try {
        bpo::parsed_options parsed = bpo::command_line_parser(args).options(descriptions).run();
        // The library sets aside the words that are neither an option nor
        // an option's value; every word must be one or the other.
        const std::vector<std::string> stray = bpo::collect_unrecognized(parsed.options, bpo::include_positional);
        // bpo::store passes over words without an option name, so a forgotten dash would go
        // unnoticed without this test. For "--seed 5 foo bar" the stray words are foo and bar,
        // quoted in the message as 'foo', 'bar'.
        if (!stray.empty()) {
            std::string words;
            for (const std::string& w : stray) words += (words.empty() ? "'" : ", '") + w + "'";
            throw bpo::error(stray.size() == 1
                                 ? "unexpected word " + words + ": it is neither an option nor an option's value"
                                 : "unexpected words " + words + ": they are neither options nor options' values");
        }
        bpo::store(parsed, options);
        bpo::notify(options);
    } catch (std::exception& e) {
        // One line, as the option library words it; the run has failed.
        std::cout << mode << " mode : " << e.what() << std::endl;
        LOG.quit(1);
    }

    std::cout << std::endl;
    std::cout << "corvisk -- haplotype estimation from unphased genotypes" << std::endl;
    std::cout << "  * Method  : MCMC over genotype graphs with a windowed copying model" << std::endl;
    std::cout << "  * Input   : PLINK BED/BIM/FAM or GEN/SAMPLE, genetic map, reference haplotypes" << std::endl;
    std::cout << "  * Output  : HAPS/SAMPLE haplotypes and a run log" << std::endl;
    std::cout << "  * Version : " << VERSION << std::endl;

    // Answered before the log is opened, so that asking for help leaves no log file behind.
    if (given("help")) {
        std::cout << descriptions << std::endl;
        LOG.quit(0);
    }

    std::string log_name = "corvisk_" + sutils::date2str(&START_DATE, "%d%m%Y_%Hh%Mm%Ss") + "_" +
                           putils::getRandomID() + ".log";
    // The declared default only illustrates the pattern of the name for the help text. Testing
    // with given() would be true for it as well, and would replace the generated name with that
    // literal text.
    if (explicitly_given("output-log")) log_name = options["output-log"].as<std::string>();
    // Opening the log truncates it: it may not be one of the inputs.
    std::string log_file = lfile::file_name(log_name);
    for (const std::string& in : input_files())
        if (futils::sameFile(log_file, in))
            LOG.error("The log file [" + log_file + "] is the same file as " + in + ", choose another log file name");
    // What stands in the way of the log, said before anything is opened; the
    // error reaches the console only, as there is no log to hold it.
    const std::string problem = paths::output_problem(log_file);
    if (!problem.empty()) LOG.error("The log file [" + log_file + "] " + problem + ", choose another log file name");
    if (!LOG.open(log_name)) LOG.error("Impossible to open log file [" + log_name + "], check writing permissions");

    LOG.printlnL("Mode    : " + mode);
    LOG.printL("Options :");
    for (const std::string& word : args) LOG.printL(" " + word);
    LOG.printlnL("");
}

// Each option read here has a default, so as<int>() finds a value without a given() test.
void corvisk::check_options() {
    if (options["seed"].as<int>() < 0) LOG.error("Random number generator needs a positive seed value");
    if (options["thread"].as<int>() < 1) LOG.error("You must use at least 1 thread");
    if (options["thread"].as<int>() > MAX_THREADS)
        LOG.error("You must use at most " + sutils::int2str(MAX_THREADS) + " threads (--thread)");
    int from = options["input-from"].as<int>();
    int to = options["input-to"].as<int>();
    // The end of the window is excluded, so equal bounds would hold no position and are refused: 5
    // to 5 fails, 5 to 6 passes.
    if (!(to > 0 && from >= 0 && from < to))
        LOG.error("The input window coordinates are incorrect (must have --input-from >= 0 & --input-to > 0 & "
                  "--input-from < input-to");
}

// Pairs each list the user gave with its option name, dashes included, so that a message can name
// the option as typed. Lists that were not given are left out, and the result is empty when there
// are none.
std::vector<corvisk::named_file> corvisk::named_inputs() const {
    std::vector<named_file> files;
    for (const char* list : {"exclude-snp", "include-snp", "exclude-ind", "include-ind"})
        if (given(list)) files.push_back({std::string("--") + list, options[list].as<std::string>()});
    return files;
}

// The same files without their option names, for the comparison with the log file in
// parse_command_line.
std::vector<std::string> corvisk::input_files() const {
    std::vector<std::string> files;
    for (const named_file& in : named_inputs()) files.push_back(in.file);
    return files;
}

void corvisk::check_files() {
    for (const char* list : {"exclude-snp", "include-snp", "exclude-ind", "include-ind"}) {
        if (!given(list)) continue;
        std::string file = options[list].as<std::string>();
        // Tested before isFile, so that a directory gets a message of its own instead of the
        // general one about existence and permissions.
        if (paths::is_directory(file))
            LOG.error("[" + file + "] is a directory, not a file: check the name of the --" + list + " list");
        if (!futils::isFile(file))
            LOG.error("[" + file + "] is impossible to open, check file existence or reading permissions");
    }
}

void corvisk::verbose_mode() {
    std::string date = sutils::date2str(&START_DATE, "%d/%m/%Y %H:%M:%S");
    LOG.printlnL(std::string("Version : ") + VERSION);
    LOG.printlnL("Date    : " + date);
    LOG.printlnC("  * Date    : " + date);
    LOG.printlnC("  * LOGfile : [" + LOG.name() + "]");
}

void corvisk::verbose_options() {
    LOG.println("\nParameters :");
    LOG.println("  * Seed : " + sutils::int2str(options["seed"].as<int>()));
    // Shown as soon as one bound was typed, with the default standing in for the other:
    // --input-from 500 alone prints [500 -> 1000000000[. The reversed last bracket marks the end
    // as excluded.
    if (explicitly_given("input-from") || explicitly_given("input-to"))
        LOG.println("  * Input  window: [" + sutils::int2str(options["input-from"].as<int>()) + " -> " +
                    sutils::int2str(options["input-to"].as<int>()) + "[");
    LOG.println("  * Parallelisation: " + sutils::int2str(options["thread"].as<int>()) + " threads");
}

// Sets the position window on the filter before any list is read into it. The lists are
// independent of each other, and an option that was not given leaves its reader uncalled.
void corvisk::read_files_and_initialise() {
    filter.initialise(options["input-from"].as<int>(), options["input-to"].as<int>());
    if (given("exclude-snp")) filter.readSnpExcludeList(options["exclude-snp"].as<std::string>());
    if (given("include-snp")) filter.readSnpIncludeList(options["include-snp"].as<std::string>());
    if (given("exclude-ind")) filter.readIndExcludeList(options["exclude-ind"].as<std::string>());
    if (given("include-ind")) filter.readIndIncludeList(options["include-ind"].as<std::string>());
    // Seeding has to come before the draws that a seed is meant to repeat, such as the window
    // shifts in snp_set::rpartition.
    putils::initRandom((long)options["seed"].as<int>());
}

void corvisk::write_files_and_finalise() {}
