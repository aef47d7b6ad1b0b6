// End-to-end runs of the program through option validation and the reading
// of a minimal study panel: exact standard output, summary log and exit
// status.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e.hpp"
#include "expected_text.hpp"
#include "input_edits.hpp"

namespace {

using strings = std::vector<std::string>;

const std::string program = PROGRAM_PATH;

using expected::banner;
using expected::error;
using expected::goodbye;

// One study site at 1500 (two individuals), a map point there and one beyond
// every region of the cases (a map needs two points); every case directory
// gets these two files.
void write_inputs(const e2e::TempDir& dir) {
    // Five leading columns and then three genotype probabilities per individual: the six numbers
    // make the two individuals that the expected text reports, the first homozygous for A, the
    // second heterozygous.
    e2e::write_file(dir.file("s.gen"), "snp1 rs1 1500 A G 1 0 0 0 1 0\n");
    e2e::write_file(dir.file("m.txt"), "position rate cM\n1500 1.0 0.5\n9000000 1.0 5.5\n");
}

// What a valid run prints while it reads those files.
const std::string reading =
    expected::map_lines(1) + expected::section("-reading Panel 2 genotypes from -g file", "s.gen") +
    " --detected 2 individuals\n --read 1 SNPs in the analysis interval+buffer region\n" +
    expected::no_sites_removed;
// ... and what set-up prints after it.
const expected::setup_text one_site = expected::study_only_setup(1);

// Sets only what every case needs. The caller adds its own expectations, which suits runs that end
// before the logs exist or whose output is checked in part.
e2e::Case plain(const std::string& name, strings args, int status) {
    e2e::Case c;
    c.name = name;
    c.args = std::move(args);
    c.status = status;
    return c;
}

using expected::logged;
using expected::logged_setup;

// The extra words go after the defaults, and many cases rely on a repeated option taking its last
// value: study({"-int", "0", "6500002"}) holds two intervals, and the refusal shows that the
// second one counts. The fixed seed keeps the banner predictable.
strings study(strings extra) {
    strings args{"-g", "s.gen", "-m", "m.txt", "-o", "r", "-seed", "5", "-int", "1000", "2000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

// Collects all cases first, the regular ones in a table and the odd ones built singly below it,
// then runs each in a directory of its own. Refusals are compared as whole texts, so a change of
// wording in the program has to be made here too.
TEST(Veltrane2EndToEnd, StartUpAndOptionValidation) {
    // The warning belongs in the warnings file and not on standard output; the same zero-iteration
    // setting serves below to show that "-no_warn" keeps that file from being made.
    const std::string zero_iterations =
        "WARNING: You have set the number of MCMC iterations to zero. In this setting, the program "
        "will not perform any imputation, but it will apply filtering and strand alignment options "
        "to your input files.\n";
    // The two unknown words stand apart, one of them at the very end, to show that the scan goes
    // through the whole command line and reports them together, in order, instead of stopping at
    // the first.
    const strings unknown{"-g", "s.gen", "-foo", "-o", "r", "-seed", "5", "-int", "1", "2", "-bar"};
    // Limits are tested in pairs on both sides: an interval up to 6500001 passes and one up to
    // 6500002 is refused, weighting mode 3 passes and 4 is refused. Runs that get through
    // validation expect the reading and set-up text as well; refused ones end with their error and
    // status 1. Options that lack values stand last on the line, where no further word could be
    // taken for the value.
    std::vector<e2e::Case> cases{
        logged_setup("valid run", study({}), 0, reading, one_site, {{"{dir}/r_warnings", ""}}),
        logged("unrecognised options", unknown, 1,
               "\nERROR: The following command-line options were not recognized:\n"
               "1. <-foo>\n2. <-bar>\n\n",
               {{"{dir}/r_warnings", ""}}),
        logged_setup("Ne 0 passes", study({"-Ne", "0"}), 0, reading, one_site),
        logged_setup("Ne 30000 passes", study({"-Ne", "30000"}), 0, reading, one_site),
        logged("Ne without a number is refused", study({"-Ne", "many"}), 1,
               error("ERROR: The value [many] of the command-line option -Ne is not a number.")),
        logged("missing -int", {"-g", "s.gen", "-o", "r", "-seed", "5"}, 1,
               error("ERROR: You must specify a valid interval for imputation using the -int "
                     "argument.")),
        logged_setup("just under the length limit", study({"-int", "0", "6500001"}), 0, reading, one_site),
        logged("over the length limit", study({"-int", "0", "6500002"}), 1,
               "\nERROR: The analysis interval you specified via the -int argument is longer than 7 "
               "Mb (including the buffer region that VELTRANE2 automatically appends to each side of "
               "the interval). By default, VELTRANE2 will not analyze a region that long in a single "
               "run: the approximation of its model may become less effective over long distances, and "
               "a run's memory grows with its region. What one long run and pieces of a region cost in "
               "accuracy, time and memory, as measured, is in the section 'Analyzing whole chromosomes' "
               "of the README (README.md in the source tree).\n\nInstead of analyzing large regions "
               "(e.g., whole chromosomes) in a single VELTRANE2 run, you can break each chromosome into "
               "non-overlapping chunks of ~5 Mb for analysis. VELTRANE2's -int and -buffer options make "
               "this convenient: that section explains how to use them, and its script "
               "scripts/chromosome_in_pieces.sh cuts a region into chunks, runs them and joins their "
               "results in order.\n\nTo analyze a region longer than 7 Mb in one run all the same, "
               "include the -allow_large_regions flag in your command-line call to VELTRANE2.\n"),
        logged("iterations not above burn-in", study({"-iter", "10", "-burnin", "12"}), 1,
               error("ERROR: The total number of MCMC iterations (-iter=10) must exceed the number "
                     "of burn-in iterations (-burnin=12) since the burn-in iterations are included "
                     "in the total count.")),
        logged("thinning step below 1", study({"-thin", "0"}), 1,
               error("ERROR: The thinning interval (-thin=0) must be at least 1.")),
        logged("all copying probabilities without the older path", study({"-show_all_copy_probs"}), 1,
               error("ERROR: The -show_all_copy_probs flag will not work unless you also specify the -use_old_code "
                     "flag.")),
        logged("weighting mode above 3", study({"-weight_vazurid_gt", "4"}), 1,
               error("ERROR: The weighting mode (-weight_vazurid_gt=4) must be 0, 1, 2 or 3, or negative for no "
                     "weighting.")),
        logged_setup("weighting mode 3 passes", study({"-weight_vazurid_gt", "3"}), 0, reading, one_site),
        logged("chrX without sample file", study({"-chrX"}), 1,
               error("ERROR: When performing imputation on chromosome X, you must provide a sample "
                     "file for each -g, -g_ref, and/or -known_haps_g input file.")),
        logged_setup("a warning goes to the warnings file", study({"-iter", "0", "-burnin", "0"}), 0, reading, one_site,
               {{"{dir}/r_warnings", zero_iterations}}, false),
        logged("interval start above its end", study({"-int", "2000", "1000"}), 1,
               error("ERROR: The interval given with the -int argument starts after it ends; give "
                     "the start position first.")),
        logged("value option at the end", study({"-w"}), 1,
               error("ERROR: The command-line option -w must be followed by a value.")),
        logged("-int with one value at the end", study({"-int", "7"}), 1,
               error("ERROR: The command-line option -int must be followed by two values.")),
    };

    // /dev/null as an input and as an output: a character device is no file
    // that an output could overwrite.
    e2e::Case null_device = plain("/dev/null as a list and as the info table",
                                  study({"-exclude_snps_g", "/dev/null", "-i", "/dev/null"}), 0);
    // Two fragments are enough here: the first shows that the device was taken as the list, the
    // second that the run went through to its end.
    null_device.stdout_has = {"--filename=[/dev/null]", goodbye};
    cases.push_back(null_device);

    e2e::Case quiet = logged_setup("no warnings file with -no_warn",
                                   study({"-iter", "0", "-burnin", "0", "-no_warn", "-w", "w"}), 0,
                                   reading, one_site, {}, false);
    // Zero iterations would normally give a warning, so there is something to suppress. Neither
    // the name derived from "-o" nor the one given with "-w" may appear.
    quiet.absent_files = {"{dir}/r_warnings", "{dir}/w"};
    cases.push_back(quiet);

    // The value is just above 30000, which passes in the table. The unknown word -foo is there for
    // the order of the checks: the range message is the entire output, so Ne is judged before
    // unrecognised options are reported and before the banner is printed.
    e2e::Case ne_high = plain("Ne above the range", {"-Ne", "30000.5", "-foo", "-o", "r"}, 1);
    ne_high.stdout_exact = "Ne needs to be set in range (0, 30000)\n";
    ne_high.absent_files = {"{dir}/r_summary", "{dir}/r_warnings"};
    cases.push_back(ne_high);

    // A word with a leading minus is taken as the value of -Ne and fails on its range, unlike the
    // negative seed further down, which is reported as an unrecognised word.
    e2e::Case ne_negative = plain("Ne below the range", {"-Ne", "-3", "-o", "r"}, 1);
    ne_negative.stdout_exact = "Ne needs to be set in range (0, 30000)\n";
    ne_negative.absent_files = {"{dir}/r_summary"};
    cases.push_back(ne_negative);

    // 2147483648 is 2^31, the first value past the limit. 4294967295 is 2^32 - 1, which would fit
    // an unsigned 32-bit number and has to be refused all the same.
    for (const std::string seed : {"2147483648", "4294967295"}) {
        e2e::Case c = plain("seed " + seed + " out of range", study({"-seed", seed}), 1);
        c.stdout_exact = error("ERROR: The -seed value must be a whole number from 0 to 2147483647.");
        // The seed is refused before the summary log is opened, so its message reaches standard
        // output alone.
        c.absent_files = {"{dir}/r_summary"};
        cases.push_back(c);
    }
    // A negative seed is also a word the scan does not recognise; its report
    // (banner first, with the seed as given) ends the run.
    const strings negative_seed{"-g", "s.gen", "-o", "r", "-seed", "-5", "-int", "1", "2"};
    const std::string negative_seed_text =
        banner("-5", negative_seed) +
        "\nERROR: The following command-line options were not recognized:\n1. <-5>\n\n";
    e2e::Case negative = plain("negative seed is an unrecognised word", negative_seed, 1);
    negative.stdout_exact = negative_seed_text;
    // The logs are open by the time unrecognised words are reported, so the summary holds the same
    // text as standard output, banner included.
    negative.files = {{"{dir}/r_summary", negative_seed_text}};
    cases.push_back(negative);
    // The largest value accepted, 2^31 - 1. The run goes to its end, and the banner must show the
    // number unchanged.
    e2e::Case top_seed = plain("largest seed", study({"-seed", "2147483647"}), 0);
    top_seed.stdout_exact =
        banner("2147483647", top_seed.args) + reading + one_site.out + expected::model_tables + goodbye;
    // The expected text has no blocks for the single iterations, so the program's output goes
    // through this filter before the two are compared.
    top_seed.normalize = expected::without_run_blocks;
    cases.push_back(top_seed);

    // The logs are the first outputs opened: one that cannot be created is
    // refused with the reason before anything is written.
    e2e::Case no_log = plain("summary log in a missing directory", study({"-r", "no/such/dir/sum"}), 1);
    no_log.stdout_exact = error("ERROR: The output file [no/such/dir/sum] (from -r) cannot be created: the "
                                "directory [no/such/dir] does not exist.");
    // Only the summary's name is bad, but the warnings file must be missing as well: both names
    // are judged before either file is opened.
    no_log.absent_files = {"{dir}/r_warnings"};
    cases.push_back(no_log);

    e2e::Case no_warnings = plain("warnings file in a missing directory", study({"-w", "no/such/dir/w"}), 1);
    no_warnings.stdout_exact = error("ERROR: The output file [no/such/dir/w] (from -w) cannot be created: the "
                                     "directory [no/such/dir] does not exist.");
    // The mirror image of the case above: a summary log that could have been created must not be
    // left behind when the other name is refused.
    no_warnings.absent_files = {"{dir}/r_summary"};
    cases.push_back(no_warnings);

    // Neither log is named on the command line, so the message shows the first name derived from
    // the prefix, none/r_summary, and gives "-o" as its origin.
    e2e::Case no_prefix_dir = plain("-o in a missing directory", study({"-o", "none/r"}), 1);
    no_prefix_dir.stdout_exact = error("ERROR: The output file [none/r_summary] (from -o) cannot be created: the "
                                       "directory [none] does not exist.");
    cases.push_back(no_prefix_dir);

    // s.gen exists but is a regular file, so the path fails for another reason than a missing
    // directory, and the message carries the system's own wording.
    e2e::Case log_under_file = plain("summary log under a file", study({"-r", "s.gen/sum"}), 1);
    log_under_file.stdout_exact =
        error("ERROR: The output file [s.gen/sum] (from -r) cannot be created (Not a directory).");
    log_under_file.absent_files = {"{dir}/r_warnings"};
    cases.push_back(log_under_file);

    // Help names the option reference and writes no file, whatever else the
    // command line holds.
    const std::string usage =
        "Usage: veltrane2 -g STUDY.gen -h REF.hap -l REF.legend -m MAP -int START END -o OUT [options]\n"
        "Every option is described in docs/options-veltrane2.md; the input and output files in "
        "docs/file-formats.md.\n";
    // Help is asked for alone, with one dash, after a complete set of options and after an unknown
    // word. Status 0 in all four shows that it comes before the checks that would refuse the last
    // one.
    for (const strings& args : {strings{"--help"}, strings{"-help"}, study({"--help"}), strings{"-foo", "-help"}}) {
        e2e::Case help = plain("help with " + args.front(), args, 0);
        help.stdout_exact = usage;
        // Three of the command lines have no "-o", so the log names that do not come from a prefix
        // are looked for along with those built from r.
        help.absent_files = {"{dir}/r_summary", "{dir}/r_warnings", "{dir}/test.veltrane2_summary",
                             "{dir}/test.veltrane2_warnings", "{dir}/r_info", "{dir}/r"};
        cases.push_back(help);
    }

    for (const e2e::Case& c : cases) {
        // A fresh directory for each case, because the checks for absent files would otherwise
        // find the logs of an earlier case.
        e2e::TempDir dir;
        write_inputs(dir);
        e2e::check(program, c, dir);
    }
}

// Without "-r" and "-w" both log names are the whole "-o" value with an ending added, its
// directory included: t/r gives t/r_summary and t/r_warnings.
TEST(Veltrane2EndToEnd, LogNamesDeriveFromTheOutputPrefix) {
    e2e::TempDir dir;
    // The program does not create directories for its outputs and refuses a prefix in a missing
    // one, so t has to exist beforehand.
    ASSERT_EQ(0, mkdir(dir.file("t").c_str(), 0755));
    write_inputs(dir);
    // Runs inside the temporary directory, which is what makes the relative names of inputs and
    // outputs work.
    const e2e::Result r =
        e2e::run({program, "-g", "s.gen", "-m", "m.txt", "-int", "1", "2", "-o", "t/r"}, dir.path());
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(e2e::file_exists(dir.file("t/r_summary")));
    EXPECT_TRUE(e2e::file_exists(dir.file("t/r_warnings")));
    EXPECT_FALSE(e2e::file_exists(dir.file("test.veltrane2_summary")));
    // A time-based seed when none is given, printed in the banner.
    EXPECT_TRUE(e2e::contains(r.out, "The seed for the random number generator is "));
}

// "-o_gz" compresses the imputed genotypes, the phased haplotypes and the
// allele probabilities (".gz" added); the info tables, the logs, the filtered
// sample file and the diplotype ordering stay plain. (Every study individual
// is phase-known here, so no certainty table is written; its own tests
// cover it under "-o_gz".)
TEST(Veltrane2EndToEnd, CompressedOutputsUnderOGz) {
    e2e::TempDir dir;
    edits::write_all(dir, edits::example_data({{"ref.hap", "sim_ref.hap.gz"}, {"ref.legend", "sim_ref.legend"},
                                               {"study.gen", "sim_study.gen"}, {"study.sample", "sim_study.sample"},
                                               {"study.haps", "sim_study_typed.haps"}, {"gmap.txt", "sim.map"}}));
    // Phasing is switched on and sample and known-haplotype files are given, so that the run makes
    // the optional outputs checked below and not just the main table.
    const e2e::Result r =
        e2e::run({program, "-g", "study.gen", "-sample_g", "study.sample", "-known_haps_g", "study.haps", "-h",
                  "ref.hap", "-l", "ref.legend", "-m", "gmap.txt", "-int", "1000000", "1300000", "-iter", "4",
                  "-burnin", "2", "-phase", "-o_gz", "-seed", "7", "-o", "out"},
                 dir.path());
    ASSERT_EQ(0, r.status) << r.out;
    // Existence is asserted before the content is looked at, so a missing file stops the test with
    // its name. The check is on the content: the ending alone would not prove compression.
    for (const std::string name : {"out.gz", "out_haps.gz", "out_allele_probs.gz"}) {
        ASSERT_TRUE(e2e::file_exists(dir.file(name))) << name;
        EXPECT_TRUE(edits::is_gzip(dir.file(name))) << name;
    }
    // These must exist under their plain names and hold uncompressed text even though "-o_gz" was
    // given.
    for (const std::string name : {"out_info", "out_info_by_sample", "out_summary", "out_warnings", "out_samples",
                                   "out_diplotype_ordering"}) {
        ASSERT_TRUE(e2e::file_exists(dir.file(name))) << name;
        EXPECT_FALSE(edits::is_gzip(dir.file(name))) << name;
    }
    // Nothing may be written twice: no plain copy beside a compressed output and no compressed
    // copy beside a plain one.
    for (const std::string name : {"out", "out_haps", "out_info.gz", "out_summary.gz"})
        EXPECT_FALSE(e2e::file_exists(dir.file(name))) << name;
}

// An output that would overwrite an input (the same file by name, by another
// spelling, by a hard or symbolic link, or the same name where neither file
// exists yet) is refused with status 1 before any file is opened: the inputs
// stay as they were and no output, not even a log, is made. The message
// names the option the output's name comes from ("-o" for a name derived
// from it) and the input's option.
TEST(Veltrane2EndToEnd, OutputsThatAreInputsAreRefusedBeforeAnyFileIsMade) {
    // Builds the expected message; the output's option appears in it twice. refusal("x_haps",
    // "-o", "x_haps", "-known_haps_g") gives "ERROR: The output file [x_haps] (from -o) is the
    // input file [x_haps] given as -known_haps_g; choose another -o."
    auto refusal = [](const std::string& output, const std::string& option, const std::string& input,
                      const std::string& input_option) {
        return "ERROR: The output file [" + output + "] (from " + option + ") is the input file [" + input +
               "] given as " + input_option + "; choose another " + option + ".";
    };
    // Joins groups of words into one command line, so that a case can name the shared groups and
    // add only its own options.
    auto with = [](std::initializer_list<strings> parts) {
        strings all;
        for (const strings& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // In this test study is a list of words and hides the function of that name above. The two
    // groups are separate because some cases replace the study or the reference input with their
    // own.
    const strings study{"-g", "study.gen"}, reference{"-h", "ref.hap", "-l", "ref.legend"};
    // Gives an input a second copy under the name an output would take, so that the file is valid
    // input and the refusal can come only from the clash. Capturing by value is needed, as the
    // returned function runs after this one has ended.
    auto copy = [](const char* to, const char* from) { return [=](edits::files& f) { f[to] = f[from]; }; };
    // A hard link is an equal second name of the same file, so comparing or resolving names cannot
    // reveal it; the program has to compare the files themselves. ASSERT_EQ returns from the
    // function it is in, which works here because the inner function returns nothing.
    auto hard_link = [](const char* target, const char* name) {
        return [=](const e2e::TempDir& d) { ASSERT_EQ(0, link(d.file(target).c_str(), d.file(name).c_str())); };
    };
    // A case holds its name, a change to the shared files, its extra arguments, the message and,
    // for links, a step on the finished directory. Most clashes come from derived names: "-o x"
    // also stands for x_haps, x_samples and x_info_by_sample, and "-i y" for y_by_sample. Names
    // with an iteration number are covered too: with "-iter 4" the temporary file of iteration 4
    // is refused before the run starts, not when it gets there.
    const std::vector<edits::bad_case> cases{
        {"-o names the study genotypes", edits::none, with({study, reference, {"-o", "study.gen"}}),
         refusal("study.gen", "-o", "study.gen", "-g")},
        {"the main output under -o_gz is the reference panel",
         [](edits::files& f) { f["x.gz"] = e2e::gzip_bytes(f["ref.hap"]); },
         with({study, {"-h", "x.gz", "-l", "ref.legend", "-o", "x", "-o_gz"}}), refusal("x.gz", "-o", "x.gz", "-h")},
        {"phased haplotypes over the known haplotypes", copy("x_haps", "study.haps"),
         with({study, reference, {"-known_haps_g", "x_haps", "-o", "x", "-phase"}}),
         refusal("x_haps", "-o", "x_haps", "-known_haps_g")},
        {"filtered samples over the sample file", copy("x_samples", "study.sample"),
         with({study, reference, {"-sample_g", "x_samples", "-o", "x"}}),
         refusal("x_samples", "-o", "x_samples", "-sample_g")},
        {"per-sample info over the sample file", copy("x_info_by_sample", "study.sample"),
         with({study, reference, {"-sample_g", "x_info_by_sample", "-o", "x"}}),
         refusal("x_info_by_sample", "-o", "x_info_by_sample", "-sample_g")},
        {"per-sample info of a given -i over the sample file", copy("y_by_sample", "study.sample"),
         with({study, reference, {"-sample_g", "y_by_sample", "-i", "y", "-o", "x"}}),
         refusal("y_by_sample", "-i", "y_by_sample", "-sample_g")},
        {"diplotype ordering over the known haplotypes", copy("x_diplotype_ordering", "study.haps"),
         with({study, reference, {"-known_haps_g", "x_diplotype_ordering", "-o", "x"}}),
         refusal("x_diplotype_ordering", "-o", "x_diplotype_ordering", "-known_haps_g")},
        {"merged reference panel over Panel 1",
         [](edits::files& f) {
             // The merged panel would be written to M.hap, so the second of the two panels given
             // to "-h" is stored under just that name, with its legend beside it.
             f["M.hap"] = f["ref.hap"];
             f["M.legend"] = f["ref.legend"];
         },
         with({{"-h", "ref.hap", "M.hap", "-l", "ref.legend", "M.legend", "-merge_ref_panels_output_ref", "M", "-o",
                "x"}}),
         refusal("M.hap", "-merge_ref_panels_output_ref", "M.hap", "-h")},
        {"merged GEN file over Panel 1", copy("M.gen", "study.gen"),
         with({reference, {"-g_ref", "M.gen", "-merge_ref_panels_output_gen", "M", "-o", "x"}}),
         refusal("M.gen", "-merge_ref_panels_output_gen", "M.gen", "-g_ref")},
        {"summary linked to the map", edits::none, with({study, reference, {"-r", "sum", "-o", "x"}}),
         refusal("sum", "-r", "gmap.txt", "-m"), edits::link_to("gmap.txt", "sum")},
        {"study genotypes linked to the main output", copy("out", "study.gen"),
         with({reference, {"-g", "g.link", "-o", "out"}}), refusal("out", "-o", "g.link", "-g"),
         edits::link_to("out", "g.link")},
        {"info table a hard link of the map", edits::none, with({study, reference, {"-o", "out"}}),
         refusal("out_info", "-o", "gmap.txt", "-m"), hard_link("gmap.txt", "out_info")},
        {"warnings over the sample file by another spelling", edits::none,
         with({study, reference, {"-sample_g", "study.sample", "-w", "./study.sample", "-o", "x"}}),
         refusal("./study.sample", "-w", "study.sample", "-sample_g")},
        {"a list named as the warnings log, which does not exist yet", edits::none,
         with({study, reference, {"-exclude_snps_g", "x_warnings", "-o", "x"}}),
         refusal("x_warnings", "-o", "x_warnings", "-exclude_snps_g")},
        {"genotype counts of a stored iteration over a list", [](edits::files& f) { f["x_gtcounts_iter4"] = ""; },
         with({study, reference, {"-counts_per_iter", "-iter", "4", "-burnin", "2", "-exclude_snps_g",
                                  "x_gtcounts_iter4", "-o", "x"}}),
         refusal("x_gtcounts_iter4", "-o", "x_gtcounts_iter4", "-exclude_snps_g")},
        {"temporary sample file over a list", [](edits::files& f) { f["pre_tmpsamp_iter4.gz"] = ""; },
         with({study, reference, {"-phase", "-mem_save_str", "pre", "-iter", "4", "-burnin", "2", "-include_snps",
                                  "pre_tmpsamp_iter4.gz", "-o", "x"}}),
         refusal("pre_tmpsamp_iter4.gz", "-mem_save_str", "pre_tmpsamp_iter4.gz", "-include_snps")},
        {"hap-sample output prefix spelt another way over the replayed files",
         [](edits::files& f) { f["hs_hapsamp1.gz"] = ""; },
         with({reference, {"-hap_samp_in_g", "hs", "-hap_samp_out_g", "./hs", "-o", "x"}}),
         refusal("./hs_hapsamp1.gz", "-hap_samp_out_g", "hs_hapsamp1.gz", "-hap_samp_in_g")},
        {"-o names a hap-sample file a later iteration reads", [](edits::files& f) { f["hs_hapsamp1.gz"] = ""; },
         with({reference, {"-hap_samp_in_g", "hs", "-o", "hs_hapsamp2"}}),
         refusal("hs_hapsamp2", "-o", "hs_hapsamp2", "-hap_samp_in_g")},
        {"the last iteration's hap-sample file over a list", [](edits::files& f) { f["hs_hapsamp3.gz"] = ""; },
         with({study, reference, {"-iter", "3", "-burnin", "1", "-hap_samp_out_g", "hs", "-exclude_snps_g",
                                  "hs_hapsamp3.gz", "-o", "x"}}),
         refusal("hs_hapsamp3.gz", "-hap_samp_out_g", "hs_hapsamp3.gz", "-exclude_snps_g")},
        {"-o names a hap-sample file that -stage_two found",
         [](edits::files& f) {
             // With "-stage_two" the replayed files are found by a name made of the study file and
             // the interval of the shared arguments, 1000000 to 1100000. Iteration 1 is compressed
             // and iteration 3 plain, with none for 2, and "-o" names the plain one. The message
             // gives -hap_samp_in_g as the input's option although the command line does not
             // contain it.
             f["study.gen_pos1000000-1100000_hapsamp1.gz"] = "";
             f["study.gen_pos1000000-1100000_hapsamp3"] = "";
         },
         with({study, reference, {"-stage_two", "-iter", "3", "-burnin", "1", "-o",
                                  "study.gen_pos1000000-1100000_hapsamp3"}}),
         refusal("study.gen_pos1000000-1100000_hapsamp3", "-o", "study.gen_pos1000000-1100000_hapsamp3",
                 "-hap_samp_in_g")},
    };
    // The map, the interval and the seed are shared by all cases, which is why the cases with a
    // link to gmap.txt do not name "-m" themselves. A new case can use any file listed here under
    // its short name.
    edits::run_bad_cases(program,
                         edits::example_data({{"ref.hap", "sim_ref.hap.gz"},
                                              {"ref.legend", "sim_ref.legend"},
                                              {"study.gen", "sim_study.gen"},
                                              {"study.sample", "sim_study.sample"},
                                              {"study.haps", "sim_study_typed.haps"},
                                              {"gmap.txt", "sim.map"}}),
                         {"-m", "gmap.txt", "-int", "1000000", "1100000", "-seed", "7"}, cases, true);
}
