// The phasing mode end to end: its option and file checks, and runs on a small
// PLINK fileset through the whole schedule.
#include "corvisk_test_util.hpp"
#include "e2e.hpp"
#include "io/checker/genotype_checker.h"
#include "io/readers/genotype_reader.h"
#include "modules/builder.h"
#include "objects/genhap_set.h"

#include <algorithm>
#include <memory>

// A macro rather than a constant, so that the compiler joins it to the string literals written
// next to it; the map cases of InputFaults put it in the middle of their expected messages.
#define COLS "a genetic map line holds 3 columns: position (bp), rate (cM/Mb), genetic position (cM)"

namespace {

// The hint that ends both "wrong order" errors, for a BIM file and for a genetic map. The expected
// message for a negative map position leaves it out.
#define FALLS_BACK                                                                                    \
    "(positions that fall back may mean that the file holds more than one chromosome: convert one "   \
    "chromosome per file, as docs/vcf.md shows)"

// Both prefixes are matched as part of the text, so a message that came out as a warning instead
// of an error, or the reverse, fails its case.
const std::string ERROR_PREFIX = "ERROR: ";
const std::string WARNING_PREFIX = "WARNING: ";

// The options of a run on the small input, followed by `extra`.
std::vector<std::string> small_run(std::vector<std::string> extra, const std::string& input = "small") {
    // The file names are relative, so the command has to be run from the directory that holds the
    // input. One word after -B stands for its .bed, .bim and .fam files. The fixed seed makes
    // single-threaded runs repeatable.
    std::vector<std::string> args = {"-B", input, "-M", input + ".map", "-O", "out", "-L", "run", "--seed", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The log of the last run in `dir`.
std::string run_log(const e2e::TempDir& dir) {
    // The runs of this file share the log name "run", so read this before the next run starts in
    // the same directory.
    return e2e::read_file(dir.file("run.log"));
}

}  // namespace

// Runs the program once per row of a table and compares exit status and console text. Many
// rejected values sit at the edge of the allowed range, and the accepted side is run too: 4 states
// fail and 5 pass, a threshold of 0.5 fails and 1 passes, -1 burn-in iterations fail and 0 pass.
TEST(phaser, OptionErrorsAndWarnings) {
    e2e::TempDir dir;
    cvtest::write_small_input(dir);
    // The closing newline makes the expected text reach the end of its line, so a message with
    // extra words after it doesn't match.
    auto error = [](std::string message) { return ERROR_PREFIX + message + "\n"; };
    auto warning = [](std::string message) { return WARNING_PREFIX + message + "\n"; };
    // This error spans two lines. Both are expected word for word, on the console and in the log.
    const std::string too_few =
        "2*nsamples < cluster_size (c1).\nNote we suggest only using --fast when sample size > 10,000";
    // Fragments listed separately may be found anywhere in the output, while a warning and an
    // error added into one string must follow each other directly. So prune_zero_clustering also
    // checks that the warning comes first and that nothing is printed between the two.
    // cluster_burn_zero and cluster_main_negative show that these periods are range-checked even
    // when clustering is off.
    std::vector<e2e::Case> cases = {
        {"fast_early", small_run({"--fast", "--early-stopping"}), 1,
         {error("--early-stopping is not compatible with --fast")}},
        {"fast_cluster_size", small_run({"--fast", "--cluster-size", "50"}), 1,
         {error("--cluster-size is not compatible with --fast")}},
        {"cluster_size_one", small_run({"--cluster-size", "1"}), 1,
         {error("You must specify a --cluster-size value greater than 1")}},
        {"cluster_burn_zero", small_run({"--cluster_burn", "0"}), 1, {error("You must use cluster_burn > 0")}},
        {"cluster_main_negative", small_run({"--cluster_main", "-2"}), 1, {error("You must use cluster_main > 0")}},
        // The reclustering periods draw a warning only when clustering is on
        // (the rows below the table check that they draw none when it is off).
        {"prune_zero", small_run({"--prune", "0"}), 1, {error("You must use at least 1 pruning iteration")}},
        {"prune_zero_clustering", small_run({"--prune", "0", "--cluster-size", "3"}), 1,
         {warning("cluster_prune > prune, check parameters") + error("You must use at least 1 pruning iteration")}},
        {"main_zero", small_run({"--main", "0"}), 1, {error("You must use at least 1 main iteration")}},
        {"main_zero_fast", small_run({"--main", "0", "--fast"}), 1,
         {warning("cluster_main > main, check parameters") + error("You must use at least 1 main iteration")}},
        {"burn_negative", small_run({"--burn", "-1"}), 1, {error("You must use at least 0 burn-in iteration")}},
        {"thread_zero", small_run({"-T", "0"}), 1, {error("You must use at least 1 thread")}},
        {"ne_zero", small_run({"--effective-size", "0"}), 1,
         {warning("Small effective size, check parameters.") + error("You must specify a positive effective size")}},
        {"rho_one", small_run({"--rho", "1"}), 1, {error("You must specify a rho value comprised between 0 and 1")}},
        {"thr_half", small_run({"--input-thr", "0.5"}), 1,
         {error("You must specify a --input-thr value above 0.5 and at most 1")}},
        {"window_small", small_run({"-W", "0.05"}), 1, {error("You must specify a window size of at least 0.1 Mb")}},
        {"states_four", small_run({"-S", "4"}), 1,
         {error("You must use at least 5 states (the HMM needs more than 4 conditioning haplotypes)")}},
        // Clusters of max(cluster size, states) haplotypes among 12: the
        // first clustering stops the run, on one thread or on several.
        {"fast_too_few", small_run({"--fast", "-S", "12", "-W", "0.5", "--effective-size", "800"}), 1,
         {"  * Nlog(N) time Hamming distances calculation (CORVISK v3)\n",
          "  * Model: 12 states / Windows of ~0.5Mb / Ne = 800\n", error(too_few)}},
        {"fast_too_few_threads", small_run({"--fast", "-T", "3"}), 1, {error(too_few)}},
        {"states_above_haplotypes", small_run({"--cluster-size", "2", "-S", "12"}), 1, {error(too_few)}},
        // Accepted values: the warnings only, and the run goes through.
        {"warnings_only", small_run({"--burn", "0", "--main", "600", "--cluster_prune", "9", "-W", "12",
                                     "--effective-size", "50", "--input-thr", "1", "--cluster-size", "3", "-S", "5"}),
         0,
         {warning("cluster_burn > burn, check parameters"), warning("cluster_prune > prune, check parameters"),
          warning("High number of main iteration, check parameters"), warning("Small effective size, check parameters."),
          warning("Long window size may decrease accuracy. No more than 10 Mb is advised.")}},
        // Without clustering the same periods draw no warning.
        {"periods_without_clustering", small_run({"--burn", "0", "--cluster_prune", "9", "--cluster_main", "30",
                                                  "--prune", "1", "--main", "1"}),
         0},
    };
    // The cases share one directory and one log name, so the log has to be examined inside the
    // loop, before the next case replaces it.
    for (auto& c : cases) {
        e2e::Result r = e2e::check(PROGRAM_PATH, c, dir);
        // Either option turns clustering on. The search compares whole words, so --cluster_prune
        // or --cluster_main, spelt with an underscore, doesn't count as --cluster-size.
        const bool clustering = std::find(c.args.begin(), c.args.end(), "--fast") != c.args.end() ||
                                std::find(c.args.begin(), c.args.end(), "--cluster-size") != c.args.end();
        // The shared start "cluster_" catches the burn, prune and main period warnings with one
        // search.
        if (!clustering) {
            EXPECT_FALSE(e2e::contains(r.out, WARNING_PREFIX + "cluster_")) << c.name;
        }
        // Cases that succeed have no error to look for in the log.
        if (c.status == 1) {
            // The same error closes the log.
            std::string log = run_log(dir);
            // Takes the error text out of the last expected fragment. The search runs from the end
            // because a warning may stand in front: "WARNING: cluster_prune > prune, check
            // parameters\nERROR: You must use at least 1 pruning iteration\n" leaves "You must use
            // at least 1 pruning iteration\n". A new case with status 1 must therefore keep its
            // error in its last fragment; without the prefix there, rfind returns npos and the sum
            // wraps round to a meaningless offset.
            std::string last = c.stdout_has.back().substr(c.stdout_has.back().rfind(ERROR_PREFIX) + ERROR_PREFIX.size());
            EXPECT_TRUE(e2e::contains(log, "ERROR: " + last)) << c.name;
        }
    }
}

// Covers the checks on the number of file arguments, on whether inputs open and on whether outputs
// can be created. Each case must stop with status 1 and name the option or file at fault.
TEST(phaser, FileErrors) {
    e2e::TempDir dir;
    cvtest::write_small_input(dir);
    // Empty files are enough here, since the check only has to open them. With the .bed and .fam
    // present, the missing .bim is the one file that can be reported.
    e2e::write_file(dir.file("nobim.bed"), "");
    e2e::write_file(dir.file("nobim.fam"), "");
    auto error = [](std::string message) { return ERROR_PREFIX + message + "\n"; };
    // Kept apart from the case arguments so that a case shows only what it is about. map_missing
    // can't use it, as it needs another -M.
    std::vector<std::string> map = {"-M", "small.map", "-L", "run"};
    // Appending -M after the case's own words also ends the word list of a preceding -O, -B, -G or
    // -R, which is what lets a case pass too many or too few words.
    auto with_map = [&map](std::vector<std::string> args) {
        args.insert(args.end(), map.begin(), map.end());
        return args;
    };
    // One word after -B or -O is a prefix, while three words after -B, or two after -O, are taken
    // as file names; -R has no prefix form. Where a case needs one file to be missing, the others
    // exist: small.map fills the GEN place so that none.sample is the one reported. The same-file
    // cases spell a path in another way, "./small.bim" or the full path under {dir}, so comparing
    // names as plain text would not pass them.
    std::vector<e2e::Case> cases = {
        {"no_input", with_map({"-O", "out"}), 1,
         {error("You must specify at least one unphased input file with --input-bed or --input-gen (one of the two "
                "is required)")}},
        {"two_inputs", with_map({"-B", "small", "-G", "small", "-O", "out"}), 1,
         {error("You must specify no more than one unphased input file with --input-bed or --input-gen")}},
        {"no_output", with_map({"-B", "small"}), 1,
         {error("You must specify the phased output files with --output-max (-O); it is required")}},
        {"bed_two_words", with_map({"-B", "a", "b", "-O", "out"}), 1,
         {error("Incorrect number of arguments given to --input-bed (it must be 3 files)")}},
        {"bed_missing", with_map({"-B", "none", "-O", "out"}), 1,
         {error("none.bed is impossible to open, check file existence or reading permissions")}},
        {"bim_missing", with_map({"-B", "nobim", "-O", "out"}), 1,
         {error("nobim.bim is impossible to open, check file existence or reading permissions")}},
        {"bed_three_words", with_map({"-B", "small.bed", "small.bim", "other.fam", "-O", "out"}), 1,
         {error("other.fam is impossible to open, check file existence or reading permissions")}},
        {"gen_three_words", with_map({"-G", "a", "b", "c", "-O", "out"}), 1,
         {error("Incorrect number of arguments given to --input-gen (it must be 2 files)")}},
        {"gen_missing_sample", with_map({"-G", "small.map", "none.sample", "-O", "out"}), 1,
         {error("none.sample is impossible to open, check file existence or reading permissions")}},
        {"ref_one_word", with_map({"-B", "small", "-R", "ref", "-O", "out"}), 1,
         {error("Incorrect number of arguments given to --input-ref (it must be 3 files)")}},
        {"map_missing", {"-B", "small", "-M", "none.map", "-O", "out", "-L", "run"}, 1,
         {error("none.map is impossible to open, check file existence or reading permissions")}},
        {"output_three_words", with_map({"-B", "small", "-O", "a", "b", "c"}), 1,
         {error("Incorrect number of arguments given to --output-max")}},
        {"output_not_creatable", with_map({"-B", "small", "-O", "no/dir/out"}), 1,
         {error("no/dir/out.haps cannot be created: the directory [no/dir] does not exist, choose another output "
                "file name")}},
        {"sample_not_creatable", with_map({"-B", "small", "-O", "out.haps", "no/dir/out.sample"}), 1,
         {error("no/dir/out.sample cannot be created: the directory [no/dir] does not exist, choose another output "
                "file name")}},
        // An output may not overwrite an input, the log or the other output.
        {"output_is_input", with_map({"-B", "small", "-O", "out.haps", "./small.bim"}), 1,
         {error("./small.bim is the same file as small.bim, choose another output file name")}},
        {"output_is_map", with_map({"-B", "small", "-O", "{dir}/small.map", "out.sample"}), 1,
         {error("{dir}/small.map is the same file as small.map, choose another output file name")}},
        {"output_is_log", with_map({"-B", "small", "-O", "run.log", "out.sample"}), 1,
         {error("run.log is the same file as run.log, choose another output file name")}},
        {"output_twice", with_map({"-B", "small", "-O", "same", "same"}), 1,
         {error("--output-max names the same file twice [same]")}},
    };
    // No case may leave outputs behind, and as they all run in one directory, a single look after
    // the loop covers the whole table.
    for (auto& c : cases) e2e::check(PROGRAM_PATH, c, dir);
    // The checks create no output file.
    EXPECT_FALSE(e2e::file_exists(dir.file("out.haps")));
    // The prefix "out" stands for two files, so both have to be absent.
    EXPECT_FALSE(e2e::file_exists(dir.file("out.sample")));
}

// The outputs are tested for being creatable before the inputs are read, and that test must not
// truncate a file that is already there. A run that then fails on its map shows whether the old
// contents survived.
TEST(phaser, CheckingOutputsNeverDestroysExistingFiles) {
    e2e::TempDir dir;
    cvtest::write_small_input(dir);
    // The marker texts are unlike anything a run writes, so both truncation and overwriting show
    // up in the comparisons below.
    e2e::write_file(dir.file("out.haps"), "previous haplotypes\n");
    e2e::write_file(dir.file("out.sample"), "previous samples\n");
    // A run that fails after the checks leaves both outputs as they were.
    e2e::write_file(dir.file("bad.map"), "header\n100 0.5 0.2\n50 0.5 0.1\n");
    // The map goes down from position 100 to 50, a fault found only when its contents are read,
    // after the output checks have passed.
    e2e::Result r = e2e::run({PROGRAM_PATH, "-B", "small", "-M", "bad.map", "-O", "out", "-L", "run"}, dir.path());
    // Without the failure the outputs would rightly have been replaced, and the two comparisons
    // would say nothing about the checks.
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("previous haplotypes\n", e2e::read_file(dir.file("out.haps")));
    EXPECT_EQ("previous samples\n", e2e::read_file(dir.file("out.sample")));
}

// Makes faulty copies of a valid fileset and of its map, one fault in each, and pairs each with
// valid partners so that the expected error has a single cause.
TEST(phaser, InputFaults) {
    e2e::TempDir dir;
    cvtest::write_small_input(dir);
    // The three files are held as strings, so a variant is made by editing bytes and the originals
    // stay usable for the cases that need a valid fileset.
    std::string bed = e2e::read_file(dir.file("small.bed"));
    std::string bim = e2e::read_file(dir.file("small.bim"));
    std::string fam = e2e::read_file(dir.file("small.fam"));
    // Writes a complete fileset under one prefix, as -B with one word looks for all three names.
    auto fileset = [&dir](const std::string& name, const std::string& b, const std::string& m, const std::string& f) {
        e2e::write_file(dir.file(name + ".bed"), b);
        e2e::write_file(dir.file(name + ".bim"), m);
        e2e::write_file(dir.file(name + ".fam"), f);
    };
    // 6 individuals take 2 bytes per variant, so 11 variants need 3 + 11 x 2 = 25 bytes; the added
    // character makes 26.
    fileset("long", bed + "x", bim, fam);
    // Two bytes are less than the 3-byte header, so the file is refused for its format and not for
    // its size.
    fileset("short", bed.substr(0, 2), bim, fam);
    std::string bim7 = bim;
    bim7.insert(bim7.find('\n', bim7.find('\n') + 1), " extra");
    fileset("seven", bed, bim7, fam);
    std::string bim_down = bim;
    // The third variant drops from 1300000 to 1000001. That is still above the first variant but
    // below the second, at 1150000, so the order must be checked against the line just before.
    // Both numbers have 7 digits, so the replacement keeps the line length.
    bim_down.replace(bim_down.find("1300000"), 7, "1000001");
    fileset("down", bed, bim_down, fam);
    // Three individuals: six haplotypes leave four candidates to each.
    std::string fam3 = fam.substr(0, fam.find("fam3"));
    // A BED file starts with two magic bytes and a mode byte, here 0x01 for SNP-major order. They
    // are written out because the body below is rebuilt variant by variant.
    std::string bed3 = "\x6C\x1B\x01";
    // Each variant has 2 bytes in the original, with four individuals of 2 bits each in the first,
    // lowest bits first. Three individuals need only that byte: variant 2, for instance, takes
    // byte 3 + 2 x 2 = 7. The mask 0x3F keeps the low 6 bits and clears the fourth individual,
    // leaving zero padding.
    for (int s = 0; s < 11; s++) bed3 += (char)(bed[3 + 2 * s] & 0x3F);
    fileset("three", bed3, bim, fam3);
    e2e::write_file(dir.file("down.map"), "h\n1000000 1 0.5\n2000000 1 1.5\n1500000 1 2.0\n");
    e2e::write_file(dir.file("one.map"), "h\n1000000 1 0.5\n");
    // Two lines but a single distinct position, which gives no interval to interpolate over; the
    // message differs from the one for a map with one line.
    e2e::write_file(dir.file("flat.map"), "h\n1000000 1 0.5\n1000000 1 0.7\n");
    e2e::write_file(dir.file("cols.map"), "h\n1000000 1\n");
    e2e::write_file(dir.file("negative.map"), "h\n-1000 1 0.5\n2500000 1 2.0\n");

    // Takes the map name in full, unlike small_run, since input and map are faulty independently
    // of each other here. No seed is needed, as every case ends in an error.
    auto run = [](std::string input, std::string map, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-B", input, "-M", map, "-O", "out", "-L", "run"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Same form as in the tests above: prefix, message, end of line.
    auto error = [](std::string message) { return ERROR_PREFIX + message + "\n"; };
    // Sizes, line numbers and offending values are spelt out, so the cases check that the user is
    // led to the right place. no_variant_left starts its window at 3000000, beyond the last
    // variant at 2500000. too_few_haplotypes has 3 x 2 = 6 haplotypes, and the 4 left beside an
    // individual's own two are one short of 5.
    std::vector<e2e::Case> cases = {
        {"bed_too_long", run("long", "small.map"), 1,
         {error("The BED file [long.bed] holds 26 bytes, but the 11 SNPs of [long.bim] and the 6 individuals of "
                "[long.fam] need 3 + 11 x 2 = 25 bytes in SNP-major mode (a block of ceil(6 / 4) bytes per SNP): the "
                "three files do not belong together (a line too many or too few in [long.bim] or [long.fam], or "
                "another BED file)")}},
        {"bed_too_short", run("short", "small.map"), 1, {error("Binary file format unsupported")}},
        {"bim_seven_tokens", run("seven", "small.map"), 1, {error("Wrong number of fields: 7 found, 6 expected in [seven.bim], line 2 (a BIM line holds 6 fields: "
                "chromosome, variant identifier, genetic position, base-pair position, allele 1, allele 2)")}},
        {"bim_decreasing", run("down", "small.map"), 1,
         {error("Wrong ordering in physical positions curr_pos=1000001 prev_pos=1150000 in [down.bim], line 3 "
                FALLS_BACK)}},
        {"map_out_of_order", run("small", "down.map"), 1,
         {error("Wrong order in your genetic map file 2000000bp / 1.50000cM > 1500000bp / 2.00000cM in [down.map], "
                "line 4 " FALLS_BACK)}},
        {"map_columns", run("small", "cols.map"), 1,
         {error("Wrong number of fields: 2 found, 3 expected in [cols.map], line 2 (" COLS
                "; found [1000000 1])")}},
        // A negative first position is named; no internal start value stands
        // for a point before it, and no second chromosome is suspected.
        {"map_negative_first_position", run("small", "negative.map"), 1,
         {error("The position -1000 is negative in [negative.map], line 2 (" COLS ")")}},
        {"map_one_point", run("small", "one.map"), 1,
         {error("The genetic map [one.map] must hold at least 2 distinct positions (it has 1 data line(s) after its "
                "header; " COLS ")")}},
        {"map_one_position", run("small", "flat.map"), 1,
         {error("The genetic map [flat.map] must hold at least 2 distinct positions: all its 2 lines have the "
                "position 1000000 (" COLS ")")}},
        {"no_variant_left", run("small", "small.map", {"--input-from", "3000000"}), 1,
         {error("No SNP to phase: the input holds none inside the position window and the SNP lists")}},
        {"too_few_haplotypes", run("three", "small.map"), 1,
         {error("Too few haplotypes to phase: 6 in all, while each individual needs at least 5 besides its own two")}},
    };
    // The cases don't depend on each other: the faulty files were all written beforehand under
    // names of their own.
    for (auto& c : cases) e2e::check(PROGRAM_PATH, c, dir);
}

// Leaves the iteration counts and model options out, so the expected log also pins their defaults:
// 7 + 8 + 20 = 35 iterations, 100 states, 2 Mb windows and one thread.
TEST(phaser, RunsTheWholeScheduleOnASmallFileset) {
    e2e::TempDir dir;
    cvtest::write_small_input(dir);
    e2e::Result r = e2e::run(
        {PROGRAM_PATH, "-B", "small", "-M", "small.map", "-O", "out", "-L", "run", "--seed", "3", "--input-from", "0"},
        dir.path());
    // Stops here on failure and prints the console output, which explains more than a row of
    // missing log lines.
    ASSERT_EQ(0, r.status) << r.out;
    std::string log = run_log(dir);
    // The log names the version that the banner shows.
    EXPECT_EQ(0u, log.find("Mode    : Phaser\nOptions : -B small -M small.map -O out -L run --seed 3 --input-from 0\n"
                           "Version : v3.r100\nDate    : "))
        << log;
    // The banner goes to the console, so the version is looked for there as well as in the log
    // header.
    EXPECT_TRUE(e2e::contains(r.out, "\n  * Version : v3.r100\n"));
    // Each string is a run of consecutive log lines, so order and blank lines within a block are
    // checked, but not the order of the blocks. The 11 variants divide into 2 whose positions the
    // map sets and 9 that are interpolated.
    for (std::string line :
         {"\nMODE -phase : PHASING GENOTYPE DATA\n  * Autosome (chr1 ... chr22)\n"
          "  * Quadratic time Hamming distances calculation (CORVISK v2)\n  * MCMC iteration\n",
          "\nParameters :\n  * Seed : 3\n  * Input  window: [0 -> 1000000000[\n  * Parallelisation: 1 threads\n"
          "  * MCMC: 35 iterations [7 B + 8 P + 20 M]\n  * Model: 100 states / Windows of ~2.0Mb / Ne = 15000\n",
          "\nReading SNPs in [small.bim] in Plink BIM format\n  * 11 SNPs included\n",
          "\nReading individuals in [small.fam] in Plink FAM format\n  * 6 individuals included\n",
          "\nReading genotypes in [small.bed] in Plink BED format\n  * Plink binary file SNP-major mode\n",
          "\nReading genetic map in [small.map]\n  * 2 genetic positions found\n  * #set=2 / #interpolated=9\n"
          "  * Physical map [1.00 Mb -> 2.50 Mb] / Genetic map [0.50 cM -> 2.00 cM]\n",
          "\nRunning time: "})
        EXPECT_TRUE(e2e::contains(log, line));
    // The mode title reaches both the log and the console.
    EXPECT_TRUE(e2e::contains(r.out, "\nMODE -phase : PHASING GENOTYPE DATA\n"));
    EXPECT_TRUE(e2e::contains(r.out, "  * LOGfile : [run.log]\n"));
    // The last iteration on the console shows that the schedule ran to its end.
    EXPECT_TRUE(e2e::contains(r.out, "\nMain iteration [20/20]\n"));
}

// Reads the log for the stage titles a schedule must produce and for those it must not, such as
// one iteration past the end of a stage.
TEST(phaser, StageCountsFollowTheOptionsAndModes) {
    e2e::TempDir dir;
    cvtest::write_small_input(dir);
    // Both studies are written in advance, and each case picks one through its input prefix.
    cvtest::write_stretched_study(dir, 1);
    // A case that leaves out the last member gets the small input. Entries in "lacks" such as
    // "]Burn-in" catch a title printed straight after the previous one without a line break. In
    // the clustering case a period of 3 rebuilds the clusters at burn-in iterations 1, 4 and 7,
    // and a period of 15 at main iterations 1 and 16; the iterations next to these are listed as
    // having no rebuild.
    struct {
        std::vector<std::string> extra;
        std::vector<std::string> has, lacks;
        std::string input = "small";
    } cases[] = {
        // The default schedule: 7 burn-in, 8 pruning and 20 main iterations.
        // Each title follows its pass on a line of its own, once.
        {{},
         {"  * MCMC: 35 iterations [7 B + 8 P + 20 M]", "\n\nBurn-in iteration [1/7]\n\nBurn-in iteration [2/7]\n",
          "\n\nBurn-in iteration [7/7]\n\nPruning iteration [1/8]\n", "\n\nPruning iteration [8/8]\n\nPruning graphs\n",
          "\n\nMain iteration [1/20]\n\nMain iteration [2/20]\n", "\n\nMain iteration [20/20]\n"},
         {"Burn-in iteration [8/", "Pruning iteration [9/", "Main iteration [21/", "]Burn-in", "]Pruning", "]Main"}},
        // Several threads: on the 200-individual study, as the 6 individuals
        // of the small one can be left with too few conditioning haplotypes
        // when the threads' random draws come in another order.
        {{"--burn", "0", "--prune", "2", "--main", "3", "-T", "4"},
         {"  * MCMC: 5 iterations [0 B + 2 P + 3 M]", "  * Parallelisation: 4 threads", "Pruning iteration [2/2]",
          "Main iteration [3/3]"},
         {"Burn-in iteration", "Main iteration [4/"},
         "stretched"},
        // Clustering: the map is partitioned and the clusters rebuilt in the
        // first iteration of every stage and then at its period. One thread:
        // with several, the cluster draws come in a varying order and a
        // cluster of two may leave too few conditioning haplotypes.
        {{"--cluster-size", "2", "-S", "5", "--cluster_burn", "3", "--prune", "2", "--cluster_main", "15", "-T", "1"},
         {"  * Nlog(N) time Hamming distances calculation (CORVISK v3)",
          "\n\nPartition of the map into windows\nBuilding 1 haplotypeCluster objects\n\n"
          "Clustering in window ... \n\nBurn-in iteration [1/7]\n",
          "\n\nPartition of the map into windows\nBuilding 1 haplotypeCluster objects\n\n"
          "Clustering in window ... \n\nBurn-in iteration [4/7]\n",
          "\nClustering in window ... \n\nBurn-in iteration [7/7]\n",
          "\nClustering in window ... \n\nPruning iteration [1/2]\n",
          "\nClustering in window ... \n\nPruning iteration [2/2]\n",
          "\nClustering in window ... \n\nMain iteration [1/20]\n",
          "\nClustering in window ... \n\nMain iteration [16/20]\n"},
         {"\nClustering in window ... \n\nBurn-in iteration [2/7]\n",
          "\nClustering in window ... \n\nBurn-in iteration [6/7]\n",
          "\nClustering in window ... \n\nMain iteration [2/20]\n",
          "\nClustering in window ... \n\nMain iteration [15/20]\n", "]Partition"}},
    };
    for (auto& c : cases) {
        // The lambda is called on the spot to put the program path in front of the options, as
        // e2e::run expects the whole command line.
        e2e::Result r = e2e::run([&] {
            std::vector<std::string> argv = {PROGRAM_PATH};
            for (auto& a : small_run(c.extra, c.input)) argv.push_back(a);
            return argv;
        }(), dir.path());
        EXPECT_EQ(0, r.status) << r.out;
        std::string log = run_log(dir);
        // The expected texts hold the line breaks around a title, so they also fix what is logged
        // directly before it.
        for (auto& s : c.has) EXPECT_TRUE(e2e::contains(log, s));
        // A text found here is reported with the failure, since the position alone would not tell
        // which one it was.
        for (auto& s : c.lacks) EXPECT_EQ(std::string::npos, log.find(s)) << s;
    }
}

// On several threads, in both modes (the clustering mode builds the clusters
// of its windows on the threads too).
TEST(phaser, RunsOnTheExampleStudy) {
    e2e::TempDir dir;
    // The data is read from the source tree by full path, while "out" and "run" are relative and
    // so land in the temporary directory.
    const std::string data = std::string(SOURCE_DIR) + "/example/data/";
    // The first set of options names its type because a bare inner brace list gives the loop no
    // element type to deduce.
    for (std::vector<std::string> mode : {std::vector<std::string>{"-T", "2"},
                                          {"-T", "3", "--cluster-size", "10", "-S", "20", "-W", "0.5"}}) {
        std::vector<std::string> argv = {PROGRAM_PATH, "-B", data + "sim_study", "-M", data + "sim.map", "-O", "out",
                                         "-L", "run", "--burn", "1", "--prune", "1", "--main", "1"};
        // The mode's options come last, after the short schedule of one iteration per stage that
        // both modes share.
        argv.insert(argv.end(), mode.begin(), mode.end());
        e2e::Result r = e2e::run(argv, dir.path());
        ASSERT_EQ(0, r.status) << r.out;
        std::string log = run_log(dir);
        // The plain mode has two words and the clustering one eight, so the length tells them
        // apart. Adding an option to the plain mode would break this test of the mode.
        const bool clustering = mode.size() > 2;
        // Reclustering logs before the title of its pass.
        const std::string last_pass =
            clustering ? "\nClustering in window ... \n\nMain iteration [1/1]\n" : "\n\nMain iteration [1/1]\n";
        // The vector type is spelt out because the list mixes literals with a std::string, from
        // which no common element type can be deduced.
        for (std::string line :
             std::vector<std::string>{"  * 500 SNPs included\n", "  * 60 individuals included\n", "  * #set=",
                                      " / Genetic map [", last_pass})
            EXPECT_TRUE(e2e::contains(log, line));
        // Works in both directions: the line must be there with clustering and must be absent
        // without it.
        EXPECT_EQ(clustering, log.find("\nBuilding 2 haplotypeCluster objects\n") != std::string::npos);
        const std::string haps = e2e::read_file(dir.file("out.haps"));
        // The haplotype file has one line per variant, each closed by a newline, so the count
        // equals the 500 SNPs.
        EXPECT_EQ(500, std::count(haps.begin(), haps.end(), '\n'));
    }
}

// Builds the same graphs inside the test process, using the program's own classes, and requires
// the run's log to hold the identical summary. The pruning summary is then compared with it by its
// number of transitions.
TEST(phaser, LogsTheGraphSummaryAfterBuildingAndAfterPruning) {
    e2e::TempDir dir;
    cvtest::write_small_input(dir);
    // The options are only the iteration counts; the graphs are summed up before any iteration
    // starts, so these don't affect the first summary.
    e2e::Result r = e2e::run([] {
        std::vector<std::string> argv = {PROGRAM_PATH};
        for (auto& a : small_run({"--burn", "1", "--prune", "3", "--main", "1"})) argv.push_back(a);
        return argv;
    }(), dir.path());
    std::string log = run_log(dir);

    // The line after building, as the haplotype set sums up the graphs built
    // from the same fileset (checked as the run checks it) here.
    filter_reader filter;
    // The same position window that a run uses by default, so that both keep the same variants.
    filter.initialise(0, 1000000000);
    genotype_reader reader(filter);
    // The summary is written through the global LOG, so the test opens it on a file of its own,
    // direct.log, which leaves run.log untouched.
    LOG.open(dir.file("direct"));
    // Keeps the readers' messages off the test console; undone below so that later tests in the
    // process can print.
    LOG.muteC();
    reader.readGenotypeBed(dir.file("small.bed"), dir.file("small.bim"), dir.file("small.fam"));
    // Owns the variant set that the reader exposes as a plain pointer. Locals are destroyed in
    // reverse order, so it outlives the haplotype set that is handed the pointer below.
    std::unique_ptr<snp_set> snps(reader.snps);
    genotype_checker(reader).checkGenotypeData();  // the run fills monomorphic variants first
    builder B(reader, 1);
    // The graphs have to be built before the haplotype set is initialised from them.
    B.build();
    genhap_set GH;
    GH.initialise(B.graphs, snps.get());
    GH.summarise();
    LOG.unmuteC();
    // Closed before it is read back, so that buffered text has reached the file.
    LOG.close();
    std::string direct = e2e::read_file(dir.file("direct.log"));
    // Takes everything from the last summary line to the end of the log, which works only while
    // the summary is the last thing logged. If the line were absent, substr would throw and fail
    // the test.
    std::string summary = direct.substr(direct.rfind("  * 6 graphs"));
    // The headings on both sides leave no room for a difference: the summary must follow the
    // building title and be followed directly by the sampling title.
    EXPECT_TRUE(e2e::contains(log, "\nBuilding graphs ... \n\n" + summary + "\nSampling haplotypes\n\n"));

    ASSERT_EQ(0, r.status) << r.out;
    // The leading newline and the start of the summary tie the match to the title with its graph
    // line, not to some other mention of pruning.
    size_t pruned = log.find("\nPruning graphs\n\n  * 6 graphs / ");
    ASSERT_NE(std::string::npos, pruned) << log;
    // Reads the number in front of the word: it finds the end of the number, goes back to the
    // space before it and converts what lies between. In "... / 345 transitions" it yields 345.
    auto transitions = [](const std::string& text, size_t from) {
        size_t end = text.find(" transitions\n", from);
        size_t start = text.rfind(' ', end - 1) + 1;
        return std::stol(text.substr(start, end - start));
    };
    // Equality is allowed because pruning may find nothing to remove on six individuals; the test
    // on the example study asks for a real decrease.
    EXPECT_LE(transitions(log, pruned), transitions(summary, 0));
    // The graphs have to be pruned before the main stage samples from them.
    EXPECT_LT(pruned, log.find("\nMain iteration [1/1]"));
}

// On a realistic study pruning removes transitions: the line after pruning
// counts fewer than the line after building.
TEST(phaser, PruningLeavesFewerTransitions) {
    e2e::TempDir dir;
    const std::string data = std::string(SOURCE_DIR) + "/example/data/";
    // Two pruning iterations on 60 individuals and 500 variants give the pruning step something to
    // remove.
    e2e::Result r = e2e::run({PROGRAM_PATH, "-B", data + "sim_study", "-M", data + "sim.map", "-O", "out", "-L",
                              "run", "--seed", "5", "--burn", "1", "--prune", "2", "--main", "1", "-T", "2"},
                             dir.path());
    ASSERT_EQ(0, r.status) << r.out;
    std::string log = run_log(dir);
    // Returns -1 when the heading is missing. The explicit test is needed because an ASSERT macro
    // returns nothing and so can't be used in a function with a result; the L suffix gives both
    // returns the same type, as a deduced return type requires.
    auto transitions_after = [&log](const std::string& heading) {
        size_t at = log.find(heading + "\n\n  * ");
        EXPECT_NE(std::string::npos, at) << heading;
        if (at == std::string::npos) return -1L;
        size_t end = log.find(" transitions\n", at);
        size_t start = log.rfind(' ', end - 1) + 1;
        return std::stol(log.substr(start, end - start));
    };
    // The trailing space belongs to the logged title, and the blank line is added by the lambda.
    long built = transitions_after("\nBuilding graphs ... ");
    long pruned = transitions_after("\nPruning graphs");
    // Rules out the -1 of a missing heading, which would otherwise pass the comparison below as a
    // smaller count.
    EXPECT_GT(pruned, 0);
    EXPECT_LT(pruned, built);
}
