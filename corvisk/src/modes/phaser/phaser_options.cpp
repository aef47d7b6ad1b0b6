// Options of the phasing mode: declaration, checks (which also set the mode
// flags of the MCMC) and the lines that describe the run.
#include "modes/phaser/phaser.h"

#include "io/checker/file_checks.h"
#include "utils/futils.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

#include "file_identity.hpp"
#include "path_checks.hpp"

#include <cmath>

using std::string;
using std::vector;

namespace {

// Larger than any chromosome, and its base pairs fit in an int.
const int MAX_WINDOW_MB = 2000;

}  // namespace

void phaser::declare_options() {
    corvisk::declare_options();

    bpo::options_description opt_input = group("Input files options");
    opt_input.add_options()
        ("input-bed,B", bpo::value<vector<string>>()->multitoken(),
         "Unphased genotypes in Plink BED/BIM/FAM format: a prefix, or the three files in this order.")
        ("input-map,M", bpo::value<string>(), "Genetic map in HapMap format.")
        ("input-gen,G", bpo::value<vector<string>>()->multitoken(),
         "Unphased genotypes in GEN/SAMPLE format: a prefix, or the two files in this order.")
        ("input-thr", bpo::value<double>()->default_value(0.9, "0.9"),
         "Probability threshold used to call a genotype in GEN file (above 0.5, at most 1).")
        ("input-ref,R", bpo::value<vector<string>>()->multitoken(),
         "Reference set of haplotypes: three files, HAP, LEGEND and SAMPLE, in this order.");

    bpo::options_description opt_mcmc = group("MCMC options");
    opt_mcmc.add_options()
        ("burn", bpo::value<int>()->default_value(7), "Number of burn-in MCMC iterations.")
        ("prune", bpo::value<int>()->default_value(8), "Number of pruning MCMC iterations.")
        ("main", bpo::value<int>()->default_value(20), "Number of main MCMC iterations.");

    // The three reclustering periods share the one-letter alias "c", so a
    // single-dash "-c" is ambiguous and they are given by their long names
    // (their underscores are part of the names).
    bpo::options_description opt_model = group("Model options");
    opt_model.add_options()
        ("cluster_burn,c", bpo::value<int>()->default_value(1),
         "Clustering mode: rebuild the clusters every N-th burn-in iteration. Give it as --cluster_burn (-c is "
         "shared by three options).")
        ("cluster_prune,c", bpo::value<int>()->default_value(1),
         "Clustering mode: rebuild the clusters every N-th pruning iteration (--cluster_prune).")
        ("cluster_main,c", bpo::value<int>()->default_value(1),
         "Clustering mode: rebuild the clusters every N-th main iteration (--cluster_main).")
        ("states,S", bpo::value<int>()->default_value(100),
         "Number of hidden states used for phasing: conditioning haplotypes per window (at least 5).")
        ("effective-size", bpo::value<int>()->default_value(15000), "Effective size of the population.")
        ("rho", bpo::value<double>()->default_value(0.0004, "0.0004"),
         "Constant recombination rate (between 0 and 1). Checked only: the genetic map gives the rates.")
        ("fast",
         "Turn on fast mode: conditioning haplotypes are searched within clusters of 4,000 haplotypes, with "
         "--early-stopping. Greater speed with a small decrease in accuracy. Needs more than 4,000 haplotypes, "
         "study and reference together (more than 2,000 individuals without a reference); suited to more than "
         "10,000 individuals.")
        ("cluster-size", bpo::value<double>(),
         "Clustering mode with clusters of this many haplotypes (above 1, below the number of haplotypes); "
         "not with --fast.")
        ("early-stopping",
         "do not perform HMM calculations when perfect matches are found with conditioning haplotypes")
        ("window,W", bpo::value<double>()->default_value(2, "2"),
         "Mean size of the windows in which conditioning haplotypes are defined, in Mb (megabases; from 0.1 to "
         "2000, at most 10 advised).");

    bpo::options_description opt_output = group("Output file options");
    opt_output.add_options()
        ("output-max,O", bpo::value<vector<string>>()->multitoken(),
         "Phased haplotypes in HAPS/SAMPLE format: a prefix (PREFIX.haps, PREFIX.sample), or the two files.");

    descriptions.add(opt_input).add(opt_mcmc).add(opt_model).add(opt_output);
}

void phaser::check_options() {
    corvisk::check_options();

    n_threads = options["thread"].as<int>();
    if (!given("input-map")) LOG.error("You did not specify a genetic map! --input-map (-M) is required");

    if (given("fast")) {
        if (given("cluster-size")) LOG.error("--cluster-size is not compatible with --fast");
        if (given("early-stopping")) LOG.error("--early-stopping is not compatible with --fast");
        clustering = true;
        early_stopping = true;
        cluster_size = 4000;
    }
    if (given("cluster-size")) {
        cluster_size = options["cluster-size"].as<double>();
        // Clusters are split until they reach this size: it must exceed 1.
        if (!(cluster_size > 1)) LOG.error("You must specify a --cluster-size value greater than 1");
        if (!std::isfinite(cluster_size)) LOG.error("You must specify a finite --cluster-size value");
        clustering = true;
    }
    if (given("early-stopping")) early_stopping = true;

    int burn = options["burn"].as<int>();
    int prune = options["prune"].as<int>();
    int n_main = options["main"].as<int>();

    // The reclustering periods matter only when clustering is on: only then
    // does a period longer than its stage deserve a warning.
    cluster_burn = options["cluster_burn"].as<int>();
    if (cluster_burn < 1) LOG.error("You must use cluster_burn > 0");
    if (clustering && burn < cluster_burn) LOG.warning("cluster_burn > burn, check parameters");
    cluster_prune = options["cluster_prune"].as<int>();
    if (cluster_prune < 1) LOG.error("You must use cluster_prune > 0");
    if (clustering && prune < cluster_prune) LOG.warning("cluster_prune > prune, check parameters");
    cluster_main = options["cluster_main"].as<int>();
    if (cluster_main < 1) LOG.error("You must use cluster_main > 0");
    if (clustering && n_main < cluster_main) LOG.warning("cluster_main > main, check parameters");

    if (explicitly_given("burn")) {
        if (burn < 0) LOG.error("You must use at least 0 burn-in iteration");
        if (burn > 100) LOG.warning("High number of burn-in iteration, check parameters");
    }
    if (explicitly_given("prune")) {
        if (prune < 1) LOG.error("You must use at least 1 pruning iteration");
        if (prune > 100) LOG.warning("High number of pruning iteration, check parameters");
    }
    if (explicitly_given("main")) {
        if (n_main < 1) LOG.error("You must use at least 1 main iteration");
        if (n_main > 500) LOG.warning("High number of main iteration, check parameters");
    }
    if (explicitly_given("effective-size")) {
        int Ne = options["effective-size"].as<int>();
        if (Ne < 100) LOG.warning("Small effective size, check parameters.");
        if (Ne < 1) LOG.error("You must specify a positive effective size");
    }
    if (explicitly_given("rho")) {
        double rho = options["rho"].as<double>();
        if (!(rho > 0 && rho < 1)) LOG.error("You must specify a rho value comprised between 0 and 1");
    }
    if (explicitly_given("input-thr")) {
        double thr = options["input-thr"].as<double>();
        // At 0.5 two genotypes of one triple could both reach the threshold.
        if (!(thr > 0.5 && thr <= 1)) LOG.error("You must specify a --input-thr value above 0.5 and at most 1");
    }
    if (explicitly_given("window")) {
        double window = options["window"].as<double>();
        if (!(window >= 0.1)) LOG.error("You must specify a window size of at least 0.1 Mb");
        // Windows are counted in base pairs, held in 32 bits.
        if (!(window <= MAX_WINDOW_MB))
            LOG.error("You must specify a window size of at most " + sutils::int2str(MAX_WINDOW_MB) + " Mb (--window)");
        if (window > 10) LOG.warning("Long window size may decrease accuracy. No more than 10 Mb is advised.");
    }
    // Every window job runs its HMM over more than four conditioning haplotypes.
    if (options["states"].as<int>() < 5)
        LOG.error("You must use at least 5 states (the HMM needs more than 4 conditioning haplotypes)");
}

vector<string> phaser::output_files() const {
    vector<string> words = options["output-max"].as<vector<string>>();
    if (words.size() == 1) return {words[0] + ".haps", words[0] + ".sample"};
    return words;
}

vector<corvisk::named_file> phaser::named_inputs() const {
    vector<named_file> files = corvisk::named_inputs();
    // One word is a prefix completed by the extensions; otherwise one name per file.
    auto add = [this, &files](const char* option, const vector<string>& extensions) {
        if (!given(option)) return;
        const string name = string("--") + option;
        vector<string> words = options[option].as<vector<string>>();
        if (words.size() == 1 && !extensions.empty())
            for (const string& ext : extensions) files.push_back({name, words[0] + ext});
        else
            for (const string& w : words) files.push_back({name, w});
    };
    add("input-bed", {".bed", ".bim", ".fam"});
    add("input-gen", {".gen", ".sample"});
    add("input-ref", {});
    if (given("input-map")) files.push_back({"--input-map", options["input-map"].as<string>()});
    return files;
}

void phaser::check_files() {
    corvisk::check_files();

    auto must_open = [](const string& file) { file_checks::input_file(file); };

    // A VCF or BCF file given where corvisk's own files are expected, also
    // as the one word of an option that takes a prefix or several names.
    for (const char* option : {"input-bed", "input-gen", "input-ref"})
        if (given(option))
            for (const string& w : options[option].as<vector<string>>())
                file_checks::not_vcf(w, string("--") + option);

    int n_unphased = (int)given("input-bed") + (int)given("input-gen");
    if (n_unphased == 0)
        LOG.error("You must specify at least one unphased input file with --input-bed or --input-gen "
                  "(one of the two is required)");
    if (n_unphased > 1)
        LOG.error("You must specify no more than one unphased input file with --input-bed or --input-gen");
    if (!given("output-max"))
        LOG.error("You must specify the phased output files with --output-max (-O); it is required");

    // One word is a prefix completed by the extensions; otherwise one name per file.
    auto check_inputs = [this, &must_open](const char* option, const vector<string>& extensions,
                                           const string& count_error) {
        if (!given(option)) return;
        vector<string> words = options[option].as<vector<string>>();
        if (words.size() == 1) {
            for (const string& ext : extensions) must_open(words[0] + ext);
        } else if (words.size() == extensions.size()) {
            for (const string& w : words) must_open(w);
        } else {
            LOG.error(count_error);
        }
    };
    check_inputs("input-bed", {".bed", ".bim", ".fam"},
                 "Incorrect number of arguments given to --input-bed (it must be 3 files)");
    check_inputs("input-gen", {".gen", ".sample"},
                 "Incorrect number of arguments given to --input-gen (it must be 2 files)");
    if (given("input-ref")) {
        vector<string> words = options["input-ref"].as<vector<string>>();
        if (words.size() != 3) LOG.error("Incorrect number of arguments given to --input-ref (it must be 3 files)");
        for (const string& w : words) must_open(w);
    }
    if (given("input-map")) must_open(options["input-map"].as<string>());
    // A pipe can be read once: named for two inputs, the second reader would
    // wait for ever for the data the first took.
    const vector<named_file> named = named_inputs();
    vector<std::pair<string, string>> given_as;
    for (const named_file& in : named) given_as.emplace_back(in.file, in.option);
    if (const string twice = pipe_named_twice_refusal(given_as); !twice.empty()) LOG.error("The file " + twice);
    // Every input opens; none may be a VCF or BCF, which corvisk does not
    // read, or gzip data that its name does not announce.
    for (const named_file& in : named) file_checks::readable_content(in.file, in.option);
    // The map is read now, before the genotypes, so that a map of another
    // layout stops the run before any panel is read.
    const string map_file = options["input-map"].as<string>();
    genetic_map.load(map_file);
    genetic_map.check_distinct(map_file);

    // Outputs are only tested here: nothing is created or truncated until the
    // run writes them. None may be an input (by file identity, so links and
    // other spellings count), the log or another output.
    size_t n_words = options["output-max"].as<vector<string>>().size();
    if (n_words != 1 && n_words != 2) LOG.error("Incorrect number of arguments given to --output-max");
    const vector<string> inputs = input_files();
    vector<string> outputs = output_files();
    // A character device (/dev/null) takes any number of outputs.
    auto one_output = [](const string& a, const string& b) {
        return (a == b && !is_character_device(a)) || futils::sameFile(a, b);
    };
    if (one_output(outputs[0], outputs[1]))
        LOG.error("--output-max names the same file twice [" + outputs[0] + "]");
    // The reports named after the log.
    outputs.push_back(LOG.name());
    const string prefix = LOG.getPrefix();
    outputs.push_back(prefix + ".ind.mm");
    outputs.push_back(prefix + ".snp.mm");
    if (given("input-ref")) {
        outputs.push_back(prefix + ".snp.strand");
        outputs.push_back(prefix + ".snp.strand.exclude");
    }
    auto clash = [](const string& out, const string& other) {
        LOG.error(out + " is the same file as " + other + ", choose another output file name");
    };
    for (size_t o = 0; o < outputs.size(); o++) {
        const string& out = outputs[o];
        for (const string& in : inputs)
            if (futils::sameFile(out, in)) clash(out, in);
        for (size_t p = 0; p < o; p++)
            if (one_output(out, outputs[p])) clash(outputs[p], out);
        // The log is open already; the others are written at the end of the
        // run (the reports on the way), so each must be writable now.
        if (o == 2) continue;
        const string problem = paths::output_problem(out);
        if (!problem.empty()) LOG.error(out + " " + problem + ", choose another output file name");
        if (!futils::createFile(out)) LOG.error(out + " is impossible to create, check writing permissions");
    }
}

void phaser::verbose_mode() {
    corvisk::verbose_mode();
    LOG.printlnL("\nMODE -phase : PHASING GENOTYPE DATA");
    LOG.printlnC("\nMODE " + lfile::highlight("-phase") + " : PHASING GENOTYPE DATA");
    LOG.println("  * Autosome (chr1 ... chr22)");
    if (clustering) LOG.println("  * Nlog(N) time Hamming distances calculation (CORVISK v3)");
    else LOG.println("  * Quadratic time Hamming distances calculation (CORVISK v2)");
    LOG.println("  * MCMC iteration");
}

void phaser::verbose_options() {
    corvisk::verbose_options();
    int burn = options["burn"].as<int>();
    int prune = options["prune"].as<int>();
    int n_main = options["main"].as<int>();
    LOG.println("  * MCMC: " + sutils::int2str(burn + prune + n_main) + " iterations [" + sutils::int2str(burn) +
                " B + " + sutils::int2str(prune) + " P + " + sutils::int2str(n_main) + " M]");
    LOG.print("  * Model: ");
    LOG.print(sutils::int2str(options["states"].as<int>()) + " states / Windows of ~" +
              sutils::double2str(options["window"].as<double>(), 1) + "Mb ");
    LOG.println("/ Ne = " + sutils::int2str(options["effective-size"].as<int>()));
}
