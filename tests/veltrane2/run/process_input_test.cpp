/*
 * Checks how a run object turns scanned options into working settings: the region, output types,
 * panel files, warnings, errors and the memory-saving directory. The validation struct does its
 * work in the constructor: it scans the words, copies the record into the run, opens the warnings
 * log, calls process_input with standard output captured, and records a thrown run_end as a
 * failure. The tests then read the adjusted run.params, other fields of the run, the printed text
 * and the warnings. Input names such as s.gen are mere words here, since no test creates those
 * files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data.h"
#include "e2e.hpp"
#include "run/command_line.h"

namespace {

using strings = std::vector<std::string>;

// One validation: the options of `args` copied into a run object, whose
// warnings go to a file of a private directory (`only`: the run object of a
// validation alone).
struct validation {
    explicit validation(const strings& args, bool only = false) {
        std::vector<const char*> argv{"veltrane2"};
        for (const auto& a : args) argv.push_back(a.c_str());
        parameters p;
        scan_command_line(static_cast<int>(argv.size()), argv.data(), p);
        // process_input adjusts this copy, so the tests find the settled values in run.params, not
        // the words as scanned.
        run.params = p;
        run.validation_only = only;
        // The log has to be open before process_input, which writes its warnings there.
        run.warnings_log.open(dir.file("warnings"));
        testing::internal::CaptureStdout();
        try {
            run.process_input();
        } catch (const run_end& end) {
            failed = true;
            status = end.status;
        }
        out = testing::internal::GetCapturedStdout();
        // Closing flushes the buffered warnings; reading the file before this could miss some of
        // them.
        run.warnings_log.close();
        warnings = e2e::read_file(dir.file("warnings"));
    }
    // Declared before run, so it is built first and destroyed last: the directory object outlives
    // the log that run keeps open inside it.
    e2e::TempDir dir;
    data run;
    bool failed = false;
    int status = 0;
    std::string out;
    std::string warnings;
};

// Supplies a study file and a valid interval, so that the extra words alone decide whether a
// validation passes.
strings with_study(strings extra) {
    strings args{"-g", "s.gen", "-int", "1000", "2000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Errors are printed after a newline and followed by an empty line; tests compare the whole output
// with this layout.
std::string error_layout(const std::string& message) { return "\n" + message + "\n\n"; }

}  // namespace

TEST(ProcessInput, RegionIsTheIntervalWidenedByTheBufferAndTruncated) {
    validation zero({"-g", "s.gen", "-int", "0", "0"});
    ASSERT_FALSE(zero.failed) << zero.out;
    // The default buffer of 250 is in kilobases: 0 - 250 * 1000 = -250000. The start is not
    // clamped at zero.
    EXPECT_EQ(-250000, zero.run.region_start);
    EXPECT_EQ(250000, zero.run.region_end);
    EXPECT_EQ(0, zero.run.interval_start);

    validation odd({"-g", "s.gen", "-int", "1000.7", "2000.2", "-buffer", "1.5"});
    ASSERT_FALSE(odd.failed) << odd.out;
    EXPECT_EQ(1000, odd.run.interval_start);
    EXPECT_EQ(2000, odd.run.interval_end);
    // The buffer is applied before truncation: 1000.7 - 1500 = -499.3. Starting from the truncated
    // 1000 would give -500 instead. The end is worked out likewise, 2000.2 + 1500 = 3500.2, cut to
    // 3500.
    EXPECT_EQ(-499, odd.run.region_start);  // -499.3 toward zero
    EXPECT_EQ(3500, odd.run.region_end);
    EXPECT_TRUE(odd.out.empty());
}

TEST(ProcessInput, RegionLengthLimitAndInvalidIntervals) {
    const std::string invalid =
        "ERROR: You must specify a valid interval for imputation using the -int argument.";
    struct row {
        strings args;
        std::string message;  // empty: passes
    };
    // The first two rows sit on either side of the limit: 6500001 plus two buffers of 250000 is
    // 7000001 and passes, while one more base needs -allow_large_regions. NaN compares false with
    // every number, so a test for a negative start alone would not catch it. 1e30 is refused as an
    // interval even with large regions allowed, whereas an oversized buffer gets a message of its
    // own.
    const std::vector<row> rows{
        {{"-g", "s.gen", "-int", "0", "6500001"}, ""},  // 7,000,001 bp with the buffer
        {{"-g", "s.gen", "-int", "0", "6500002", "-allow_large_regions"}, ""},
        {{"-g", "s.gen"}, invalid},
        {{"-g", "s.gen", "-int", "-1", "5"}, invalid},
        {{"-g", "s.gen", "-int", "nan", "5"}, invalid},
        {{"-g", "s.gen", "-int", "0", "1e30", "-allow_large_regions"}, invalid},
        {{"-g", "s.gen", "-int", "5000", "4999"},
         "ERROR: The interval given with the -int argument starts after it ends; give the start "
         "position first."},
        {{"-g", "s.gen", "-int", "10", "20", "-buffer", "1e20"},
         "ERROR: The analysis region given by the -int and -buffer arguments is out of range."},
    };
    for (const row& r : rows) {
        validation v(r.args);
        SCOPED_TRACE(r.message);
        EXPECT_EQ(!r.message.empty(), v.failed);
        // A passing row must print nothing at all.
        EXPECT_EQ(r.message.empty() ? "" : error_layout(r.message), v.out);
    }

    validation over({"-g", "s.gen", "-int", "0", "6500002"});
    ASSERT_TRUE(over.failed);
    EXPECT_EQ(1, over.status);
    // The long message is checked in pieces: its opening at offset 0, two paragraph joins, and its
    // closing sentence.
    EXPECT_EQ(0u, over.out.find("\nERROR: The analysis interval you specified via the -int "
                                "argument is longer than 7 Mb (including"));
    EXPECT_TRUE(e2e::contains(over.out, "(README.md in the source tree).\n\nInstead of "));
    EXPECT_TRUE(e2e::contains(over.out, "joins their results in order.\n\nTo analyze a region longer"));
    const std::string tail = "-allow_large_regions flag in your command-line call to VELTRANE2.\n";
    // The last match must start exactly one tail length before the end, so text after the closing
    // sentence would fail.
    EXPECT_EQ(over.out.size() - tail.size(), over.out.rfind(tail));
}

TEST(ProcessInput, ImpossibleCombinationsStopTheRun) {
    struct row {
        strings args;
        std::string message;
    };
    // Some rows fail through a setting that another option turned on: -merge_ref_panels sets
    // -use_panel1_for_type0_imputation, and a merged-panel run without study data sets
    // -suppress_imputation_output. The two -use_prephased_g rows with -pgs differ only in the
    // reference panel; without one the self-check is off and another message applies. Equal
    // iteration and burn-in counts of 10 are refused, although 0 and 0 pass in the zero-iteration
    // test below.
    const std::vector<row> rows{
        {with_study({"-print_allele_probs"}),
         "ERROR: The -print_allele_probs flag will not work unless you also specify a -known_haps_g "
         "file."},
        {with_study({"-h", "a", "b", "-l", "a"}),
         "ERROR: The number of haplotypes (-h) files must match the number of legend (-l) files on "
         "the command line."},
        {with_study({"-counts_per_iter", "-counts_wt_per_iter"}),
         "ERROR: You cannot use the -counts_per_iter and -counts_wt_per_iter flags at the same time."},
        {with_study({"-iter", "10", "-burnin", "10"}),
         "ERROR: The total number of MCMC iterations (-iter=10) must exceed the number of burn-in "
         "iterations (-burnin=10) since the burn-in iterations are included in the total count."},
        {with_study({"-hap_samp_dir", "/no/such/dir"}),
         "ERROR: The -hap_samp_dir you provided [/no/such/dir] does not exist. Please check the name, "
         "create the directory if necessary, and try again."},
        {with_study({"-stage_one", "-stage_two"}),
         "ERROR: You cannot use the -stage_one and -stage_two flags at the same time."},
        {with_study({"-chrX", "-sample_g", "s.sample", "-show_all_copy_probs", "-use_old_code"}),
         "ERROR: The -show_all_copy_probs flag does not work with -chrX outside the pseudo-autosomal region "
         "(without -Xpar)."},
        {with_study({"-stage_one", "-h", "a", "-l", "a", "-g_ref", "r.gen", "-merge_ref_panels"}),
         "ERROR: The -use_panel1_for_type0_imputation flag (also set by -merge_ref_panels) does not work with "
         "-stage_one when there are two reference panels."},
        {with_study({"-stage_one", "-h", "a", "b", "-l", "a", "b", "-use_panel1_for_type0_imputation"}),
         "ERROR: The -use_panel1_for_type0_imputation flag (also set by -merge_ref_panels) does not work with "
         "-stage_one when there are two reference panels."},
        {with_study({"-h", "a", "b", "-l", "a", "b", "-use_panel1_for_type0_imputation", "-os", "0", "2"}),
         "ERROR: With -use_panel1_for_type0_imputation (also set by -merge_ref_panels) the type 0 sites are imputed "
         "through Panel 1, so -os must list type 1 when it lists type 0."},
        {with_study({"-suppress_imputation_output", "-counts_wt_per_iter"}),
         "ERROR: The -counts_wt_per_iter flag shows imputation results, which a run with -suppress_imputation_output "
         "(also set by a merged-panel run without Panel 2 data) does not keep."},
        {{"-h", "a", "b", "-l", "a", "b", "-merge_ref_panels_output_gen", "m", "-int", "1", "2",
          "-show_ref_copy_probs"},
         "ERROR: The -show_ref_copy_probs flag shows imputation results, which a run with -suppress_imputation_output "
         "(also set by a merged-panel run without Panel 2 data) does not keep."},
        {with_study({"-haploid_g", "-prob_g"}),
         "ERROR: The -prob_g flag does not work with the -haploid_g flag: haploid study individuals are read from "
         "their genotype calls, which -prob_g does not keep."},
        {with_study({"-mc_vazuri", "-pgs"}),
         "ERROR: The -pgs flag does not work with the -mc_vazuri flag, which counts draws only at untyped sites "
         "and at missing genotypes (-pgs_miss)."},
        {with_study({"-mc_vazuri", "-prob_g", "-pgs_prob"}),
         "ERROR: The -pgs_prob flag does not work with the -mc_vazuri flag, which counts draws only at untyped "
         "sites and at missing genotypes (-pgs_miss)."},
        {with_study({"-h", "a", "b", "-l", "a", "b", "-merge_ref_panels_output_ref", "m"}),
         "ERROR: The merged reference panel (-merge_ref_panels_output_ref or -merge_ref_panels_output_gen) is "
         "written only in place of the imputation results; with Panel 2 data, add -suppress_imputation_output."},
        {{"-int", "1", "2", "-h", "a", "-l", "a"},
         "ERROR: You must supply Panel 2 data (-g file or -known_haps_g file) to run VELTRANE2 with "
         "the current command line options."},
        {with_study({"-distances", "d", "-distances_by_hap", "e"}),
         "ERROR: You cannot use the -distances and -distances_by_hap options at the same time."},
        {with_study({"-distances", "d", "-g_ref", "r.gen"}),
         "ERROR: The -distances option is not designed to work with a reference panel."},
        {with_study({"-distances_by_hap", "d"}),
         "ERROR: The -distances_by_hap option can only work in conjunction with a -known_haps_g "
         "file."},
        {with_study({"-show_diploid_copy_states", "-show_haploid_copy_states"}),
         "ERROR: You cannot use -show_diploid_copy_states and -show_haploid_copy_states at the same "
         "time."},
        {with_study({"-restrict_buffer_to_scaffold"}),
         "ERROR: The -restrict_buffer_to_scaffold option can only work in conjunction with a "
         "-known_haps_g file."},
        {with_study({"-h", "a", "-l", "a", "-use_prephased_g", "-pgs"}),
         "ERROR: The -pgs flag does not currently work with the -use_prephased_g flag. Please see the "
         "section on -pgs in README.md#imputed-genotypes for suggested alternatives."},
        {with_study({"-use_prephased_g", "-pgs"}),  // no reference: self-check off
         "ERROR: The -pgs flag does not work with the -use_prephased_g flag when the self-check "
         "functionality is turned off."},
        {with_study({"-k_hap", "1", "2", "3"}),
         "ERROR: Too many -k_hap values (3) were supplied on the command line."},
        {with_study({"-chrX"}),
         "ERROR: When performing imputation on chromosome X, you must provide a sample file for each "
         "-g, -g_ref, and/or -known_haps_g input file."},
        {with_study({"-chrX", "-sample_g", "s.sample", "-haploid_g"}),
         "ERROR: You cannot use -haploid_g at the same time as -chrX. If you are using chrX data with "
         "all males, you should supply a -sample_g file to specify this."},
        {with_study({"-pgs_prob"}),
         "ERROR: You cannot use the -pgs_prob flag without also activating the -prob_g flag."},
        {with_study({"-pgs_prob", "-prob_g", "-pgs"}),
         "ERROR: The -pgs_prob flag is not compatible with the -pgs flag."},
        {with_study({"-pgs_miss", "-prob_g"}),
         "ERROR: The -pgs_miss flag is not compatible with the -prob_g flag."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        validation v(r.args);
        EXPECT_TRUE(v.failed);
        EXPECT_EQ(1, v.status);
        // Compares the complete output, so a row that set off a second message would fail. When
        // adding a row, break only the rule it is meant to show.
        EXPECT_EQ(error_layout(r.message), v.out);
    }
}

TEST(ProcessInput, FileOptionsMoveBetweenPanels) {
    // With phased study haplotypes as the only study input, the sample file moves to the field for
    // those haplotypes and its old field goes back to "NULL".
    validation known({"-known_haps_g", "k.haps", "-sample_g", "s.sample", "-int", "1", "2"});
    EXPECT_EQ("s.sample", known.run.params.sample_known_haps_g);
    EXPECT_EQ("NULL", known.run.params.sample_g);

    // Stage one without -g treats the -g_ref panel as the study: its file, sample file and
    // -prob_g_ref setting move across and the old fields are cleared. The sample inclusion list
    // stays in its reference field.
    validation stage({"-stage_one", "-g_ref", "r.gen", "-sample_g_ref", "r.sample", "-prob_g_ref",
                      "-include_samples_g_ref", "inc", "-h", "a", "-l", "a", "-int", "1", "2"});
    ASSERT_FALSE(stage.failed) << stage.out;
    const parameters& s = stage.run.params;
    EXPECT_EQ("r.gen", s.g);
    EXPECT_EQ("NULL", s.g_ref);
    EXPECT_EQ("r.sample", s.sample_g);
    EXPECT_TRUE(s.prob_g);
    EXPECT_FALSE(s.prob_g_ref);
    EXPECT_EQ("inc", s.include_samples_g_ref);
    // Built from the input name and the interval: "r.gen" with 1 and 2 gives "r.gen_pos1-2".
    EXPECT_EQ("r.gen_pos1-2", s.hap_samp_out_g);  // first stage output name
    EXPECT_EQ("a_pos1-2", s.hap_samp_out_h);

    // Three -h files push out -g_ref, and this happens without a warning.
    validation three(with_study({"-h", "a", "b", "c", "-l", "a", "b", "c", "-g_ref", "r.gen"}));
    ASSERT_FALSE(three.failed) << three.out;
    EXPECT_EQ("NULL", three.run.params.g_ref);
    EXPECT_TRUE(three.warnings.empty());

    // With no -h given, the reference sample prefix moves to hap_samp_in_h and also becomes the
    // single entry of h; both -g_ref fields end as "NULL".
    validation samples(with_study({"-hap_samp_in_g_ref", "X"}));
    ASSERT_FALSE(samples.failed) << samples.out;
    EXPECT_EQ("X", samples.run.params.hap_samp_in_h);
    EXPECT_EQ(strings{"X"}, samples.run.params.h);
    EXPECT_EQ("NULL", samples.run.params.g_ref);
    EXPECT_EQ("NULL", samples.run.params.hap_samp_in_g_ref);

    // The sample prefix takes the place of -g and displaces -known_haps_g. The strand file and
    // -align_by_maf_g are dropped with a warning each, but -pgs is switched off silently, as the
    // exact comparison of the warnings shows.
    validation study_samples({"-hap_samp_in_g", "p2", "-known_haps_g", "k", "-strand_g", "st",
                              "-align_by_maf_g", "-pgs", "-int", "1", "2"});
    ASSERT_FALSE(study_samples.failed) << study_samples.out;
    EXPECT_EQ("p2", study_samples.run.params.g);
    EXPECT_EQ("NULL", study_samples.run.params.known_haps_g);
    EXPECT_EQ("NULL", study_samples.run.params.strand_g);
    EXPECT_FALSE(study_samples.run.params.pgs || study_samples.run.params.align_by_maf_g);
    EXPECT_EQ(
        "WARNING: By default, you cannot use a strand file for Panel 2 (-strand_g) when using the "
        "-hap_samp_in_g option. If you really want to do this, you should use the "
        "-allow_hap_samp_in_filters flag.\n"
        "WARNING: By default, you cannot use the -align_by_maf_g flag when using the -hap_samp_in_g "
        "option. If you really want to do this, you should use the -allow_hap_samp_in_filters flag.\n",
        study_samples.warnings);
    EXPECT_EQ(2, study_samples.run.n_warnings);
}

TEST(ProcessInput, OutputTypesAndDerivedFlags) {
    struct row {
        strings args;
        // The expected list after validation, not the one typed in.
        std::vector<int> os;
        int type_bound;
    };
    // Without -os the types are 0, 2 and 3 with one reference panel, and 2 and 3 with none. Type 1
    // is dropped until -g_ref adds a second panel, and "3 1" comes back sorted as 1, 3. -pgs adds
    // type 2 to a list holding only 0. A list with nothing usable, such as 9, stays empty and is
    // not refilled with the defaults.
    const std::vector<row> rows{
        {with_study({"-h", "a", "-l", "a"}), {0, 2, 3}, 3},
        {with_study({}), {2, 3}, 4},
        {with_study({"-h", "a", "-l", "a", "-os", "3", "-os", "1"}), {3}, 3},
        {with_study({"-h", "a", "-l", "a", "-g_ref", "r", "-os", "3", "1"}), {1, 3}, 3},
        {with_study({"-h", "a", "-l", "a", "-prephase_g"}), {2}, 3},
        {with_study({"-h", "a", "-l", "a", "-os", "0", "-pgs"}), {0, 2}, 3},
        {with_study({"-os", "9", "-1"}), {}, 4},
    };
    for (const row& r : rows) {
        std::string joined;
        for (const auto& a : r.args) joined += " " + a;
        SCOPED_TRACE(joined);
        validation v(r.args);
        ASSERT_FALSE(v.failed) << v.out;
        EXPECT_EQ(r.os, v.run.params.os);
        EXPECT_EQ(r.type_bound, v.run.type_bound);
        // output_types repeats the list as one truth value per type, and the two must agree for
        // all four types.
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(std::find(r.os.begin(), r.os.end(), t) != r.os.end(), v.run.output_types[t]);
    }

    // One flag sets several others: phasing, and the buffer in both output settings. The
    // self-check keeps its default 0.2 because a reference panel is present; the next case,
    // without a panel, gets 0.
    validation prephase(with_study({"-h", "a", "-l", "a", "-prephase_g"}));
    EXPECT_TRUE(prephase.run.params.phase);
    EXPECT_TRUE(prephase.run.params.include_buffer_in_output_haps_only);
    EXPECT_TRUE(prephase.run.params.include_buffer_in_output);
    EXPECT_TRUE(prephase.run.params.pgs_types[0]);
    EXPECT_FALSE(prephase.run.params.pgs_types[1]);
    EXPECT_EQ(0.2, prephase.run.params.selfcheck);

    validation alone(with_study({}));
    EXPECT_EQ(0, alone.run.params.selfcheck);  // no reference panel
    EXPECT_FALSE(alone.run.has_reference);
    EXPECT_TRUE(alone.run.params.pgs_types[1]);

    validation both(with_study({"-h", "a", "-l", "a", "-pgs", "-pgs_miss"}));
    ASSERT_FALSE(both.failed) << both.out;
    // The clash of -pgs and -pgs_miss is settled in favour of -pgs with a warning; it does not
    // stop the run.
    EXPECT_FALSE(both.run.params.pgs_miss);
    EXPECT_EQ(
        "WARNING: You have invoked both the -pgs and -pgs_miss flags simultaneously, but VELTRANE "
        "can only use one of these options at a time. The program will now behave as if you had "
        "invoked only the -pgs flag (i.e., it will impute all genotypes at typed SNPs).\n",
        both.warnings);

    // No study file is given, yet this passes because the imputation output is suppressed. The
    // combinations test shows a run without study data being refused when nothing suppresses it.
    validation ref_only({"-h", "a", "-l", "a", "-pgs_miss", "-suppress_imputation_output", "-int",
                         "1", "2"});
    ASSERT_FALSE(ref_only.failed) << ref_only.out;
    EXPECT_TRUE(ref_only.run.reference_only_run);

    validation missing(with_study({"-h", "a", "-l", "a", "-pgs_miss"}));
    EXPECT_TRUE(missing.run.vazuri_missing_typed);
    EXPECT_FALSE(missing.run.reference_only_run);

    validation chrx(with_study({"-chrX", "-sample_g", "s.sample", "-prob_g", "-h", "a", "-l", "a"}));
    ASSERT_FALSE(chrx.failed) << chrx.out;
    // Adding -prob_g makes the run treat everyone as diploid, with a warning and without either
    // kind of quality output. The males case below leaves -prob_g out and gets haploid males.
    EXPECT_TRUE(chrx.run.chrx_all_diploid);
    EXPECT_FALSE(chrx.run.chrx_haploid_males);
    EXPECT_FALSE(chrx.run.params.snp_qc_info || chrx.run.params.sample_qc_info);
    EXPECT_EQ(0u, chrx.warnings.find("WARNING: You have activated -chrX in conjunction with"));

    validation males(with_study({"-chrX", "-sample_g", "s.sample"}));
    EXPECT_TRUE(males.run.chrx_haploid_males);
    // With -Xpar no sample file is needed, although -chrX alone is refused without one, and males
    // are not handled as haploid.
    validation par(with_study({"-chrX", "-Xpar"}));
    ASSERT_FALSE(par.failed) << par.out;
    EXPECT_FALSE(par.run.chrx_haploid_males);
}

TEST(ProcessInput, MergingAndReferenceOptionsAdjustQuietlyOrWithAWarning) {
    validation merge({"-h", "a", "b", "-l", "a", "b", "-merge_ref_panels_output_ref", "m",
                      "-int", "1", "2"});
    ASSERT_FALSE(merge.failed) << merge.out;
    const parameters& m = merge.run.params;
    // A single output option switches on this whole group of settings, none of which was typed in.
    EXPECT_TRUE(m.merge_ref_panels && m.suppress_imputation_output && m.fill_holes &&
                m.keep_donut_snps && m.use_panel1_for_type0_imputation && m.keep_buffer_ref_snps);
    EXPECT_EQ((std::vector<int>{500, 500}), m.k_hap);  // hole filling doubles a single value
    // With study data the merged panel needs the imputation results left out.
    validation study(with_study({"-h", "a", "b", "-l", "a", "b", "-merge_ref_panels_output_gen", "m",
                                 "-suppress_imputation_output"}));
    // Without -suppress_imputation_output this same set of options is refused, as the combinations
    // test shows.
    ASSERT_FALSE(study.failed) << study.out;
    EXPECT_TRUE(study.run.params.merge_ref_panels);

    validation single(with_study({"-h", "a", "-l", "a", "-merge_ref_panels", "-keep_donut_snps"}));
    ASSERT_FALSE(single.failed) << single.out;
    // With only one panel both flags are cleared and the run goes on, with one warning for each.
    EXPECT_FALSE(single.run.params.merge_ref_panels || single.run.params.keep_donut_snps);
    EXPECT_EQ(
        "WARNING: It does not make sense to use -merge_ref_panels unless there are two reference "
        "panels, so this flag will be ignored.\n"
        "WARNING: It does not make sense to use -keep_donut_snps unless there are two reference "
        "panels, so this flag will be ignored.\n",
        single.warnings);

    // With no reference panel at all these two flags are cleared without a warning, so a silent
    // change is the expected result here.
    validation type0(with_study({"-use_panel1_for_type0_imputation", "-fill_holes"}));
    EXPECT_FALSE(type0.run.params.use_panel1_for_type0_imputation || type0.run.params.fill_holes);
    EXPECT_TRUE(type0.warnings.empty());

    // In stage one a single panel is enough to keep this flag, and it brings the buffer sites
    // along in both the reference and the output. With two panels the same combination is refused.
    validation stage(with_study({"-stage_one", "-h", "a", "-l", "a",
                                 "-use_panel1_for_type0_imputation"}));
    EXPECT_TRUE(stage.run.params.use_panel1_for_type0_imputation);
    EXPECT_TRUE(stage.run.params.keep_buffer_ref_snps);
    EXPECT_TRUE(stage.run.params.include_buffer_in_output);
}

TEST(ProcessInput, ZeroIterationsWarnUnlessWarningsAreOff) {
    const std::string zero =
        "WARNING: You have set the number of MCMC iterations to zero. In this setting, the program "
        "will not perform any imputation, but it will apply filtering and strand alignment options "
        "to your input files.\n";
    validation on(with_study({"-iter", "0", "-burnin", "0"}));
    ASSERT_FALSE(on.failed) << on.out;
    EXPECT_EQ(zero, on.warnings);
    EXPECT_EQ(1, on.run.n_warnings);

    validation off(with_study({"-iter", "0", "-burnin", "0", "-no_warn", "-mem_save_str", "x"}));
    ASSERT_FALSE(off.failed) << off.out;
    EXPECT_TRUE(off.warnings.empty());
    // A silenced warning is not counted either, so n_warnings reflects what was written and not
    // how many rules applied.
    EXPECT_EQ(0, off.run.n_warnings);
    EXPECT_EQ("NULL", off.run.params.mem_save_str);  // the adjustment happens all the same
    EXPECT_TRUE(off.run.params.mem_save_2);

    // With no iteration no sample is drawn: -phase reads the starting
    // haplotypes from memory, never from temporary files nobody wrote.
    validation phase(with_study({"-iter", "0", "-burnin", "0", "-phase", "-mem_save"}));
    ASSERT_FALSE(phase.failed) << phase.out;
    EXPECT_FALSE(phase.run.tmp_sample_files);
}

// A prefix given by the user is left as it is and no directory is created for it, so mem_save_dir
// stays empty. The removal flag, true by default, is turned off so that the user's own location is
// not treated as the program's to delete. Leaving out -mem_save costs only a warning.
TEST(ProcessInput, UserMemorySavingPrefixIsKeptAndNotRemoved) {
    validation v(with_study({"-phase", "-mem_save_str", "/scratch/x"}));
    ASSERT_FALSE(v.failed) << v.out;
    EXPECT_TRUE(v.run.tmp_sample_files);
    EXPECT_EQ("/scratch/x", v.run.params.mem_save_str);
    EXPECT_FALSE(v.run.params.remove_mem_save_dir);
    EXPECT_TRUE(v.run.mem_save_dir.empty());
    EXPECT_EQ(0u, v.warnings.find("WARNING: You supplied a -mem_save_str but not the -mem_save"));
}

// The memory-saving directory is made with mkdir(2), never a shell: a name
// taken from "-o" is used literally, the directory is private, and a second
// run beside an existing one gets a directory of its own.
TEST(ProcessInput, MemorySavingDirectoryIsPrivateLiteralAndUnique) {
    e2e::TempDir scratch;
    // The last part of the temporary path serves as a name unlikely to be taken already, both
    // under /tmp and in the working directory.
    const std::string unique = scratch.path().substr(scratch.path().rfind('/') + 1);
    // Handed to a shell, this text would run touch and create a file called by the unique name in
    // the working directory. The final check of this test looks for that file.
    const std::string prefix = "q;touch " + unique + " $(id)";
    const strings args = with_study({"-phase", "-mem_save", "-o", "out/" + prefix + ".gz"});

    validation first(args);
    ASSERT_FALSE(first.failed) << first.out;
    // The directory name comes from the last part of -o: the leading "out/" and the ending ".gz"
    // are both cut off.
    const std::string expected_dir = "/tmp/" + prefix + "_tmp_files/";
    EXPECT_EQ(expected_dir, first.run.mem_save_dir);
    EXPECT_EQ(expected_dir + "sampled_haps", first.run.params.mem_save_str);
    // The keyword struct is needed because stat is also the name of the function called below.
    struct stat status;
    ASSERT_EQ(0, stat(expected_dir.c_str(), &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask leaves just the permission bits; 0700 gives access to the owner alone.
    EXPECT_EQ(0700u, status.st_mode & 0777u);
    EXPECT_TRUE(first.run.params.mem_save_1 && first.run.params.mem_save_2);

    // The first directory still exists at this point, which forces the second run to pick another
    // name: the same stem with something added after "_tmp_files_".
    validation second(args);
    ASSERT_FALSE(second.failed) << second.out;
    EXPECT_NE(first.run.mem_save_dir, second.run.mem_save_dir);
    EXPECT_EQ(0u, second.run.mem_save_dir.find("/tmp/" + prefix + "_tmp_files_"));
    ASSERT_EQ(0, stat(second.run.mem_save_dir.c_str(), &status));
    EXPECT_EQ(0700u, status.st_mode & 0777u);
    EXPECT_EQ(second.run.mem_save_dir + "sampled_haps", second.run.params.mem_save_str);

    // rmdir succeeds only on an empty directory, so besides tidying /tmp this shows that
    // validation put no files there.
    EXPECT_EQ(0, rmdir(first.run.mem_save_dir.c_str()));
    EXPECT_EQ(0, rmdir(second.run.mem_save_dir.c_str()));
    EXPECT_FALSE(e2e::file_exists(unique));

}

// The entry point validates a copy of the options first, to know every
// file of the run before it opens any: that copy makes the same
// adjustments, but writes no message or warning and creates no directory.
TEST(ProcessInput, AValidationAloneWritesAndCreatesNothing) {
    e2e::TempDir scratch;
    const std::string prefix = scratch.path().substr(scratch.path().rfind('/') + 1);
    // The final argument sets validation_only. Among these options -keep_donut_snps is the one to
    // be adjusted, and -phase with -mem_save would make a directory in an ordinary run.
    validation v(with_study({"-phase", "-mem_save", "-keep_donut_snps", "-o", "out/" + prefix}), true);
    ASSERT_FALSE(v.failed);
    EXPECT_EQ("", v.out);
    EXPECT_EQ("", v.warnings);
    EXPECT_EQ(0, v.run.n_warnings);
    EXPECT_FALSE(v.run.params.keep_donut_snps);  // adjusted all the same
    EXPECT_TRUE(v.run.tmp_sample_files);
    // The prefix is filled in from the directory that was made; with none made it stays "NULL",
    // even though tmp_sample_files already says that such files will be used.
    EXPECT_EQ("NULL", v.run.params.mem_save_str);
    EXPECT_TRUE(v.run.mem_save_dir.empty());
    EXPECT_FALSE(e2e::file_exists("/tmp/" + prefix + "_tmp_files"));

    // A refusal still ends in run_end with status 1, but prints nothing, so the caller learns of
    // it from the status alone.
    validation refused(with_study({"-thin", "0"}), true);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("", refused.out);
}

TEST(ProcessInput, MemorySavingDirectoryThatCannotBeMadeIsAnError) {
    data run;
    // Failure is reported as an empty string. mkdir creates one level only, so a missing parent is
    // enough to cause it.
    EXPECT_EQ("", run.make_private_directory("/no/such/parent/dir_tmp_files/"));

    const std::string long_name(300, 'n');  // longer than a file name may be
    // Adding something to the name cannot help when it is already too long, so the search for a
    // free name must give up. The error names the directory tried first.
    validation v(with_study({"-phase", "-mem_save", "-o", long_name}));
    EXPECT_TRUE(v.failed);
    EXPECT_EQ(error_layout("ERROR: Failed to create -mem_save directory [/tmp/" + long_name +
                           "_tmp_files/]."),
              v.out);
}

TEST(ProcessInput, SecondStageFindsTheFirstStageSampleFiles) {
    e2e::TempDir files;
    const std::string study = files.file("s.gen");
    const std::string reference = files.file("r.gen");
    // The directory, the study file's own name without its path, and the interval; the names of
    // the sample files start with this.
    const std::string b = files.path() + "/out/s.gen_pos1000-2000";
    ASSERT_EQ(0, mkdir(files.file("out").c_str(), 0755));
    // Sample 1 is compressed and sample 30 is not, so either form must be accepted. 30 is the
    // default -iter and therefore the last sample; the ones between are absent, and the set is
    // still found.
    e2e::write_file(b + "_hapsamp1.gz", "");
    e2e::write_file(b + "_hapsamp30", "");
    e2e::write_file(files.file("out/r.gen_pos1000-2000_hapsamp1"), "");  // last one missing

    validation v({"-g", study, "-g_ref", reference, "-int", "1000", "2000", "-stage_two",
                  "-hap_samp_dir", files.file("out"), "-strand_g", "st"});
    ASSERT_FALSE(v.failed) << v.out;
    EXPECT_EQ(files.file("out") + "/", v.run.params.hap_samp_dir);
    EXPECT_EQ(b, v.run.params.hap_samp_in_g);
    // The reference has its first sample but not its last, so its prefix is not taken up.
    EXPECT_EQ("NULL", v.run.params.hap_samp_in_g_ref);
    EXPECT_EQ(study, v.run.params.g);  // the input name is not moved into -g here
    // Found samples count as -hap_samp_in_g, which rules out the strand file and accounts for the
    // one warning.
    EXPECT_EQ("NULL", v.run.params.strand_g);
    EXPECT_EQ(1, v.run.n_warnings);

    validation first({"-g", study, "-int", "1000", "2000", "-stage_one", "-hap_samp_dir",
                      files.file("out") + "/"});
    ASSERT_FALSE(first.failed) << first.out;
    // The directory comes with its slash this time and no second one is added. Stage one writes
    // under the very prefix that stage two searched for above, and the two stages depend on that
    // match.
    EXPECT_EQ(b, first.run.params.hap_samp_out_g);
    EXPECT_TRUE(first.run.write_hap_samples);
}
