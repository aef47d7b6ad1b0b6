// Option validation: fixes the analysis region, rejects impossible option
// combinations, switches off options that cannot apply (some with a
// warning), moves file names between panels, derives the hap-sample names of
// the two-stage mode, builds the output-type mask and creates the
// memory-saving directory. The steps run in a fixed order; later steps see
// the options as the earlier ones left them.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "data.h"
#include "documentation.h"
#include "input/file_names.h"

namespace {

const std::string null_name = "NULL";

std::string number_text(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

bool given(const std::string& option) { return option != null_name; }

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool contains(const std::vector<int>& list, int value) {
    for (int v : list)
        if (v == value) return true;
    return false;
}

// Positions far beyond any chromosome; keeps every region bound and its
// length inside a long.
constexpr double largest_position = 4.0e18;

const char* const filter_advice =
    " If you really want to do this, you should use the -allow_hap_samp_in_filters flag.";

}  // namespace

void data::process_input() {
    parameters& p = params;
    auto panel2_data = [&] { return given(p.g) || given(p.known_haps_g) || given(p.hap_samp_in_g); };
    auto two_reference_panels = [&] {
        return p.h.size() >= 2 || (p.h.size() == 1 && given(p.g_ref));
    };

    // 1-2. Interval and region. A bound that is not a number, or one so large
    // that the region cannot be held in base pairs, is no valid interval.
    const double lo = p.int_lo, hi = p.int_hi;
    if (!(lo >= 0) || !(hi >= 0) || lo > largest_position || hi > largest_position)
        fail("ERROR: You must specify a valid interval for imputation using the -int argument.");
    if (lo > hi)
        fail("ERROR: The interval given with the -int argument starts after it ends; "
             "give the start position first.");
    const double start = lo - 1000 * p.buffer, end = hi + 1000 * p.buffer;
    if (!(std::fabs(start) <= largest_position) || !(std::fabs(end) <= largest_position))
        fail("ERROR: The analysis region given by the -int and -buffer arguments is out of range.");
    interval_start = static_cast<long>(lo);
    interval_end = static_cast<long>(hi);
    region_start = static_cast<long>(start);
    region_end = static_cast<long>(end);

    // 3. Region length.
    if (!p.allow_large_regions && region_end - region_start > 7000001)
        fail_text(
            "ERROR: The analysis interval you specified via the -int argument is longer than 7 Mb "
            "(including the buffer region that VELTRANE2 automatically appends to each side of the "
            "interval). By default, VELTRANE2 will not analyze a region that long in a single run: the "
            "approximation of its model may become less effective over long distances, and a run's "
            "memory grows with its region. What one long run and pieces of a region cost in accuracy, "
            "time and memory, as measured, is in the section 'Analyzing whole chromosomes' of the README "
            "(README.md in the source tree).\n\n"
            "Instead of analyzing large regions (e.g., whole chromosomes) in a single VELTRANE2 run, "
            "you can break each chromosome into non-overlapping chunks of ~5 Mb for analysis. "
            "VELTRANE2's -int and -buffer options make this convenient: that section explains how to use "
            "them, and its script scripts/chromosome_in_pieces.sh cuts a region into chunks, runs them "
            "and joins their results in order.\n\n"
            "To analyze a region longer than 7 Mb in one run all the same, include the "
            "-allow_large_regions flag in your command-line call to VELTRANE2.\n");

    // 4. The sample file belongs to the known haplotypes when there is no -g.
    if (!given(p.g) && given(p.known_haps_g) && given(p.sample_g) && !given(p.sample_known_haps_g)) {
        p.sample_known_haps_g = p.sample_g;
        p.sample_g = null_name;
    }

    // 5. First stage without study data: Panel 1 becomes the study panel.
    if (p.stage_one && !panel2_data() && given(p.g_ref)) {
        auto move_text = [](std::string& from, std::string& to) {
            to = from;
            from = null_name;
        };
        auto move_flag = [](bool& from, bool& to) {
            to = from;
            from = false;
        };
        move_text(p.g_ref, p.g);
        move_text(p.strand_g_ref, p.strand_g);
        move_flag(p.align_by_maf_g_ref, p.align_by_maf_g);
        move_text(p.exclude_snps_g_ref, p.exclude_snps_g);
        move_text(p.hap_init_g_ref, p.hap_init_g);
        move_text(p.sample_g_ref, p.sample_g);
        move_text(p.exclude_samples_g_ref, p.exclude_samples_g);
        move_text(p.hap_samp_out_g_ref, p.hap_samp_out_g);
        move_text(p.hap_samp_in_g_ref, p.hap_samp_in_g);
        move_flag(p.prob_g_ref, p.prob_g);
    }

    // 6. A second -h file is Panel 1.
    if (p.h.size() >= 2) {
        p.g_ref = null_name;
        p.known_haps_g_ref = null_name;
    }

    // 7.
    if (p.print_allele_probs && !given(p.known_haps_g))
        fail("ERROR: The -print_allele_probs flag will not work unless you also specify a "
             "-known_haps_g file.");
    if (given(p.known_haps_g) && p.phase) p.print_allele_probs = true;
    // Only the older sampling path computes the pair posteriors that file is
    // made of; without it the run would write empty files.
    if (p.show_all_copy_probs && !p.use_old_code)
        fail("ERROR: The -show_all_copy_probs flag will not work unless you also specify the -use_old_code flag.");

    // 8-9.
    if (p.h.size() != p.l.size())
        fail("ERROR: The number of haplotypes (-h) files must match the number of legend (-l) files "
             "on the command line.");
    if (p.counts_per_iter && p.counts_wt_per_iter)
        fail("ERROR: You cannot use the -counts_per_iter and -counts_wt_per_iter flags at the same "
             "time.");

    // 10. Iterations.
    if (p.iter <= p.burnin) {
        if (p.iter != 0 || p.burnin != 0)
            fail("ERROR: The total number of MCMC iterations (-iter=" + stringify(p.iter) +
                 ") must exceed the number of burn-in iterations (-burnin=" + stringify(p.burnin) +
                 ") since the burn-in iterations are included in the total count.");
        warning("WARNING: You have set the number of MCMC iterations to zero. In this setting, the "
                "program will not perform any imputation, but it will apply filtering and strand "
                "alignment options to your input files.");
    }
    // Probabilities are printed with -outdp decimals: with none, every
    // value below 1 would be written as 0 (a file of "0 0 0" triples, which
    // GEN readers take as missing); a double holds no more than 17
    // significant digits, so more would only print noise (and hundreds of
    // digits per value).
    if (p.outdp < 1 || p.outdp > 17)
        fail("ERROR: The number of decimals of the output probabilities (-outdp=" + stringify(p.outdp) +
             ") must be from 1 to 17: with none every probability below 1 is written as 0, and a double holds "
             "no more than 17 digits.");
    // A call needs its largest probability to reach the threshold: at 0 or
    // below even a missing genotype would be called, above 1 nothing would.
    if (!(p.call_thresh > 0 && p.call_thresh <= 1))
        fail("ERROR: The calling threshold (-call_thresh=" + number_text(p.call_thresh) +
             ") must lie above 0 and at most 1: a genotype is called when its largest probability reaches it.");
    // Stored iterations are every -thin-th after the burn-in: a step below 1
    // would never advance.
    if (p.thin < 1)
        fail("ERROR: The thinning interval (-thin=" + stringify(p.thin) + ") must be at least 1.");
    // Weighting modes are 0 to 3 (a negative value weights nothing); a larger
    // one would otherwise stop the run only at its first stored iteration,
    // after the whole burn-in.
    if (p.weight_vazurid_gt > 3)
        fail("ERROR: The weighting mode (-weight_vazurid_gt=" + stringify(p.weight_vazurid_gt) +
             ") must be 0, 1, 2 or 3, or negative for no weighting.");

    // 11-13. Hap-sample inputs take the place of the panels' data files.
    if (given(p.hap_samp_in_g)) {
        p.g = p.hap_samp_in_g;
        p.known_haps_g = null_name;
        p.sample_known_haps_g = null_name;
    }
    if (given(p.hap_samp_in_g_ref)) {
        if (p.h.empty() && !given(p.hap_samp_in_h)) {
            p.g_ref = null_name;
            p.hap_samp_in_h = p.hap_samp_in_g_ref;
            p.hap_samp_in_g_ref = null_name;
        }
        if (p.h.size() < 2)
            p.g_ref = p.hap_samp_in_g_ref;
        else
            p.h[1] = p.hap_samp_in_g_ref;
        p.known_haps_g_ref = null_name;
        p.sample_known_haps_g_ref = null_name;
    }
    if (given(p.hap_samp_in_h)) {
        if (p.h.empty()) p.h.emplace_back();
        p.h[0] = p.hap_samp_in_h;
    }

    // 14.
    if (given(p.hap_samp_dir)) {
        if (!file_exists(p.hap_samp_dir))
            fail("ERROR: The -hap_samp_dir you provided [" + p.hap_samp_dir +
                 "] does not exist. Please check the name, create the directory if necessary, and "
                 "try again.");
        if (p.hap_samp_dir.back() != '/') p.hap_samp_dir += "/";
    }

    // 15.
    if (p.stage_one && p.stage_two)
        fail("ERROR: You cannot use the -stage_one and -stage_two flags at the same time.");

    // 16. Merging reference panels.
    if (given(p.merge_ref_panels_output_gen) || given(p.merge_ref_panels_output_ref)) {
        p.merge_ref_panels = true;
        if (!panel2_data()) p.suppress_imputation_output = true;
    }
    if (p.merge_ref_panels && !two_reference_panels()) {
        p.merge_ref_panels = false;
        p.merge_ref_panels_output_gen = null_name;
        p.merge_ref_panels_output_ref = null_name;
        warning("WARNING: It does not make sense to use -merge_ref_panels unless there are two "
                "reference panels, so this flag will be ignored.");
    }
    // The merged panel is written only in place of the imputation results;
    // a run that writes those would leave the requested files unwritten.
    if (p.merge_ref_panels && !p.suppress_imputation_output &&
        (given(p.merge_ref_panels_output_gen) || given(p.merge_ref_panels_output_ref)))
        fail("ERROR: The merged reference panel (-merge_ref_panels_output_ref or -merge_ref_panels_output_gen) is "
             "written only in place of the imputation results; with Panel 2 data, add "
             "-suppress_imputation_output.");
    if (p.merge_ref_panels) {
        p.fill_holes = true;
        p.keep_donut_snps = true;
        p.use_panel1_for_type0_imputation = true;
        p.keep_buffer_ref_snps = true;
    }

    // 17.
    if (!panel2_data() && !p.suppress_imputation_output)
        fail("ERROR: You must supply Panel 2 data (-g file or -known_haps_g file) to run VELTRANE2 "
             "with the current command line options.");
    // These files show the stored results and posteriors of the study, which
    // a run without imputation output never keeps: they would read as
    // certain allele-0 calls and flat copying weights.
    if (p.suppress_imputation_output && (p.counts_per_iter || p.counts_wt_per_iter || p.show_ref_copy_probs))
        fail(std::string("ERROR: The ") +
             (p.counts_per_iter      ? "-counts_per_iter"
              : p.counts_wt_per_iter ? "-counts_wt_per_iter"
                                     : "-show_ref_copy_probs") +
             " flag shows imputation results, which a run with -suppress_imputation_output (also set by a merged-panel "
             "run without Panel 2 data) does not keep.");

    // 18.
    if (p.keep_donut_snps) {
        if (p.stage_one) {
            p.keep_donut_snps = false;
            warning("WARNING: It does not make sense to use -keep_donut_snps when -stage_one is "
                    "active, so -keep_donut_snps will be ignored.");
        } else if (!two_reference_panels()) {
            p.keep_donut_snps = false;
            warning("WARNING: It does not make sense to use -keep_donut_snps unless there are two "
                    "reference panels, so this flag will be ignored.");
        }
    }

    // 19-21.
    if (given(p.distances) && given(p.distances_by_hap))
        fail("ERROR: You cannot use the -distances and -distances_by_hap options at the same time.");
    if (given(p.distances) && (!p.h.empty() || given(p.g_ref)))
        fail("ERROR: The -distances option is not designed to work with a reference panel.");
    if (given(p.distances_by_hap)) {
        if (!given(p.known_haps_g))
            fail("ERROR: The -distances_by_hap option can only work in conjunction with a "
                 "-known_haps_g file.");
        p.choose_diploid_family = true;
    }
    if (p.show_diploid_copy_states && p.show_haploid_copy_states)
        fail("ERROR: You cannot use -show_diploid_copy_states and -show_haploid_copy_states at the "
             "same time.");
    if (p.choose_states_from_scaffold && !given(p.known_haps_g))
        fail("ERROR: The -choose_states_from_scaffold option can only work in conjunction with a "
             "-known_haps_g file.");
    if (p.restrict_buffer_to_scaffold && !given(p.known_haps_g))
        fail("ERROR: The -restrict_buffer_to_scaffold option can only work in conjunction with a "
             "-known_haps_g file.");

    // 22-23. Two-stage runs: hap-sample names built from the data files.
    const std::string region_tag =
        "_pos" + stringify(interval_start) + "-" + stringify(interval_end);
    auto stage_name = [&](const std::string& source) {
        return given(p.hap_samp_dir) ? p.hap_samp_dir + base_name(source) + region_tag
                                     : source + region_tag;
    };
    if (p.stage_one) {
        if (!given(p.hap_samp_out_h) && !p.h.empty()) p.hap_samp_out_h = stage_name(p.h[0]);
        if (!given(p.hap_samp_out_g_ref)) {
            if (given(p.g_ref))
                p.hap_samp_out_g_ref = stage_name(p.g_ref);
            else if (given(p.known_haps_g_ref))
                p.hap_samp_out_g_ref = stage_name(p.known_haps_g_ref);
            else if (p.h.size() >= 2)
                p.hap_samp_out_g_ref = stage_name(p.h[1]);
        }
        if (!given(p.hap_samp_out_g)) {
            if (given(p.g))
                p.hap_samp_out_g = stage_name(p.g);
            else if (given(p.known_haps_g))
                p.hap_samp_out_g = stage_name(p.known_haps_g);
        }
    }
    if (p.stage_two) {
        auto earlier_samples = [&](const std::string& source, std::string& input) {
            const std::string b = stage_name(source);
            const std::string last = b + "_hapsamp" + stringify(p.iter);
            if ((file_exists(b + "_hapsamp1") || file_exists(b + "_hapsamp1.gz")) &&
                (file_exists(last) || file_exists(last + ".gz")))
                input = b;
        };
        if (!p.h.empty() && !given(p.hap_samp_in_h)) earlier_samples(p.h[0], p.hap_samp_in_h);
        if (given(p.g_ref) && !given(p.hap_samp_in_g_ref))
            earlier_samples(p.g_ref, p.hap_samp_in_g_ref);
        if (given(p.g) && !given(p.hap_samp_in_g)) earlier_samples(p.g, p.hap_samp_in_g);
    }

    // 24. Filters do not apply to hap-sample inputs unless asked for.
    if (!p.allow_hap_samp_in_filters) {
        auto drop_file = [&](std::string& option, const std::string& message) {
            if (!given(option)) return;
            option = null_name;
            warning(message + filter_advice);
        };
        auto drop_flag = [&](bool& option, const std::string& message) {
            if (!option) return;
            option = false;
            warning(message + filter_advice);
        };
        if (given(p.hap_samp_in_g)) {
            drop_file(p.strand_g,
                      "WARNING: By default, you cannot use a strand file for Panel 2 (-strand_g) "
                      "when using the -hap_samp_in_g option.");
            drop_flag(p.align_by_maf_g,
                      "WARNING: By default, you cannot use the -align_by_maf_g flag when using the "
                      "-hap_samp_in_g option.");
            drop_file(p.exclude_snps_g,
                      "WARNING: By default, you cannot use a SNP exclusion file for Panel 2 "
                      "(-exclude_snps_g) when using the -hap_samp_in_g option.");
            drop_file(p.sample_g,
                      "WARNING: By default, you cannot use a sample file for Panel 2 (-sample_g) "
                      "when using the -hap_samp_in_g option.");
            drop_file(p.exclude_samples_g,
                      "WARNING: By default, you cannot use a sample exclusion file for Panel 2 "
                      "(-exclude_samples_g) when using the -hap_samp_in_g option.");
        }
        if (given(p.hap_samp_in_g_ref)) {
            drop_file(p.strand_g_ref,
                      "WARNING: By default, you cannot use a strand (-strand_g_ref) file for Panel 1 "
                      "when using the -hap_samp_in_g_ref option.");
            drop_flag(p.align_by_maf_g_ref,
                      "WARNING: By default, you cannot use the -align_by_maf_g_ref flag when using "
                      "the -hap_samp_in_g_ref option.");
            drop_file(p.exclude_snps_g_ref,
                      "WARNING: By default, you cannot use a SNP exclusion file for Panel 1 "
                      "(-exclude_snps_g_ref) when using the -hap_samp_in_g_ref option.");
            drop_file(p.sample_g_ref,
                      "WARNING: By default, you cannot use a sample file for Panel 1 (-sample_g_ref) "
                      "when using the -hap_samp_in_g_ref option.");
            drop_file(p.exclude_samples_g_ref,
                      "WARNING: By default, you cannot use a sample exclusion file for Panel 1 "
                      "(-exclude_samples_g_ref) when using the -hap_samp_in_g_ref option.");
        }
        if (given(p.hap_samp_in_h)) {
            drop_file(p.exclude_snps_h,
                      "WARNING: By default, you cannot use a SNP exclusion file for Panel 0 "
                      "(-exclude_snps_h) when using the -hap_samp_in_h option.");
            drop_file(p.sample_h,
                      "WARNING: By default, you cannot use a sample file for Panel 0 (-sample_h) "
                      "when using the -hap_samp_in_h option.");
            drop_file(p.exclude_samples_h,
                      "WARNING: By default, you cannot use a sample exclusion file for Panel 0 "
                      "(-exclude_samples_h) when using the -hap_samp_in_h option.");
        }
    }

    // 25-26.
    if (given(p.hap_samp_in_g)) p.pgs = p.pgs_miss = p.pgs_prob = p.prob_g = false;
    if (!given(p.g_ref) || given(p.hap_samp_in_g_ref)) p.prob_g_ref = false;
    if ((p.h.empty() && !given(p.g_ref)) || p.mc_vazuri || p.prob_g) p.selfcheck = 0;

    // 27.
    if (p.use_prephased_g && p.pgs) {
        if (p.selfcheck < 1e-10)
            fail("ERROR: The -pgs flag does not work with the -use_prephased_g flag when the "
                 "self-check functionality is turned off.");
        fail("ERROR: The -pgs flag does not currently work with the -use_prephased_g flag. Please "
             "see the section on -pgs in " + std::string(readme_imputed_genotypes) + " for suggested alternatives.");
    }

    // 28-32.
    if (p.prephase_g) {
        p.phase = true;
        if (!p.include_buffer_in_output) p.include_buffer_in_output_haps_only = true;
    }
    if (p.h.empty() && !given(p.g_ref)) p.fill_holes = false;
    if (p.use_panel1_for_type0_imputation) {
        const bool single_source = p.h.size() == 1 || (p.h.empty() && given(p.g_ref));
        if (two_reference_panels()) {
            // Stays on. A first stage gives the Panel-0-only sites to the
            // study panel instead, so Panel 1 would have no alleles there to
            // copy into.
            if (p.stage_one)
                fail("ERROR: The -use_panel1_for_type0_imputation flag (also set by -merge_ref_panels) does not work "
                     "with -stage_one when there are two reference panels.");
        } else if (p.stage_one && single_source) {
            // stays on
        } else {
            p.use_panel1_for_type0_imputation = false;
        }
        if (p.use_panel1_for_type0_imputation && p.stage_one) {
            p.keep_buffer_ref_snps = true;
            if (!p.include_buffer_in_output) p.include_buffer_in_output_haps_only = true;
        }
    }
    if (p.include_buffer_in_output_haps_only) p.include_buffer_in_output = true;
    if (p.fill_holes && given(p.hap_samp_in_g_ref) && p.h.empty()) p.fill_holes = false;
    if (p.fill_holes && p.k_hap.size() == 1) p.k_hap.push_back(p.k_hap[0]);

    // 33.
    if (p.k_hap.empty()) fail("ERROR: No valid -k_hap value was supplied on the command line.");
    if (p.k_hap.size() > 2)
        fail("ERROR: Too many -k_hap values (" + stringify(static_cast<int>(p.k_hap.size())) +
             ") were supplied on the command line.");

    // 34. Chromosome X.
    chrx_all_diploid = p.chrX && !p.Xpar && (p.prob_g || p.prob_g_ref);
    if (chrx_all_diploid)
        warning("WARNING: You have activated -chrX in conjunction with -prob_g, -prob_g_ref, or "
                "both. In this setting, VELTRANE2 will treat every individual in a _g or _g_ref file "
                "as diploid, even if that individual is marked as 'male' in the sample file. Some "
                "kinds of chrX input files may not work in this setting; please contact the authors "
                "if you have questions about this.");
    chrx_haploid_males = false;
    if (p.chrX && !p.Xpar) {
        chrx_haploid_males = !chrx_all_diploid;
        if ((given(p.g) && !given(p.sample_g)) ||
            (given(p.known_haps_g) && !given(p.sample_known_haps_g)) ||
            (given(p.g_ref) && !given(p.sample_g_ref)))
            fail("ERROR: When performing imputation on chromosome X, you must provide a sample file "
                 "for each -g, -g_ref, and/or -known_haps_g input file.");
        if (p.haploid_g)
            fail("ERROR: You cannot use -haploid_g at the same time as -chrX. If you are using chrX "
                 "data with all males, you should supply a -sample_g file to specify this.");
    }
    // The copying probabilities are not written on chromosome X with haploid
    // males: such a run would write empty files.
    if (p.show_all_copy_probs && chrx_haploid_males)
        fail("ERROR: The -show_all_copy_probs flag does not work with -chrX outside the pseudo-autosomal "
             "region (without -Xpar).");

    // 35. The -pgs family.
    if (p.pgs_prob && !p.prob_g)
        fail("ERROR: You cannot use the -pgs_prob flag without also activating the -prob_g flag.");
    if (p.pgs && p.pgs_miss) {
        p.pgs_miss = false;
        warning("WARNING: You have invoked both the -pgs and -pgs_miss flags simultaneously, but "
                "VELTRANE can only use one of these options at a time. The program will now behave "
                "as if you had invoked only the -pgs flag (i.e., it will impute all genotypes at "
                "typed SNPs).");
    }
    if (p.pgs_prob && p.pgs) fail("ERROR: The -pgs_prob flag is not compatible with the -pgs flag.");
    if (p.pgs_prob && p.pgs_miss)
        fail("ERROR: The -pgs_prob flag is not compatible with the -pgs_miss flag.");
    if (p.pgs_miss && p.prob_g) fail("ERROR: The -pgs_miss flag is not compatible with the -prob_g flag.");
    // Monte Carlo counts are kept at untyped sites and missing calls only; the
    // typed-site values these flags ask for would all read as certain 0 0.
    if (p.mc_vazuri && (p.pgs || p.pgs_prob))
        fail(std::string("ERROR: The ") + (p.pgs ? "-pgs" : "-pgs_prob") +
             " flag does not work with the -mc_vazuri flag, which counts draws only at untyped sites and at "
             "missing genotypes (-pgs_miss).");
    // Haploid study individuals are observed through their calls, which
    // -prob_g does not keep: their data would be ignored.
    if (p.haploid_g && p.prob_g)
        fail("ERROR: The -prob_g flag does not work with the -haploid_g flag: haploid study individuals are read "
             "from their genotype calls, which -prob_g does not keep.");
    if (p.prob_g) p.snp_qc_info = p.sample_qc_info = false;

    // 36.
    has_reference = !p.h.empty() || given(p.g_ref);
    type_bound = has_reference ? 3 : 4;

    // 37. Output types.
    const std::vector<int> typed = p.os;
    const std::vector<int> listed = typed.empty() ? std::vector<int>{0, 1, 2, 3} : typed;
    bool mask[4];
    for (int t = 0; t < 4; ++t) mask[t] = contains(listed, t);
    if (p.h.empty()) mask[0] = false;
    if (!given(p.g_ref) && p.h.size() < 2) mask[1] = false;
    if (given(p.g) && (p.pgs || p.pgs_miss || p.pgs_prob)) mask[type_bound - 1] = true;
    if (p.prephase_g) {
        mask[0] = mask[0] && contains(typed, 0);
        mask[1] = mask[1] && contains(typed, 1);
        mask[type_bound - 1] = true;
        if (type_bound == 3) mask[3] = mask[3] && contains(typed, 3);
    }
    p.os.clear();
    output_types.assign(4, false);
    for (int t = 0; t < 4; ++t) {
        if (!mask[t]) continue;
        p.os.push_back(t);
        output_types[t] = true;
    }

    // With -use_panel1_for_type0_imputation the reference-only sites are
    // imputed by the pass from Panel 1, which runs only for a type 1 output;
    // without it they would all read as certain 0 0.
    if (p.use_panel1_for_type0_imputation && !p.stage_one && output_types[0] && !output_types[1])
        fail("ERROR: With -use_panel1_for_type0_imputation (also set by -merge_ref_panels) the type 0 sites are "
             "imputed through Panel 1, so -os must list type 1 when it lists type 0.");

    // 38-43.
    if (!output_types[2]) p.snp_qc_info = false;
    reference_only_run = p.pgs_miss && output_types[0] && p.h.size() == 1 && !given(p.g_ref) &&
                         !given(p.g) && !given(p.known_haps_g);
    vazuri_missing_typed = p.pgs_miss && output_types[type_bound - 1] &&
                           (given(p.g) || given(p.known_haps_g));
    p.pgs_types = {false, false};
    if (output_types[type_bound - 1] && !p.pgs) p.pgs_types[type_bound - 3] = true;
    if (type_bound == 3 && output_types[3]) p.pgs_types[1] = true;
    if (p.prob_g) p.pgs_types[type_bound - 3] = true;
    if (p.prob_g_ref) p.prob_g_ref_used = true;
    write_hap_samples =
        given(p.hap_samp_out_g) || given(p.hap_samp_out_g_ref) || given(p.hap_samp_out_h);

    // 44. Memory saving.
    if (p.mem_save) p.mem_save_1 = p.mem_save_2 = true;
    if (given(p.mem_save_str) && !p.mem_save_2) {
        p.mem_save_2 = true;
        warning("WARNING: You supplied a -mem_save_str but not the -mem_save (or -mem_save_2) flag. "
                "The program will assume that you intended to turn on the memory-saving "
                "functionality, which decreases RAM usage at the expense of speed.");
    }
    // With no iteration to run no sample is drawn, and the phasing reads the
    // starting haplotypes from memory.
    tmp_sample_files = p.mem_save_2 && p.phase && p.iter > 0;
    if (given(p.mem_save_str) && !tmp_sample_files) {
        p.mem_save_str = null_name;
        warning("WARNING: You supplied a -mem_save_str, but the program does not need this kind of "
                "file under the current command-line settings. This option will be ignored.");
    }

    // 45. The temporary directory.
    if (tmp_sample_files && !validation_only) {
        if (given(p.mem_save_str)) {
            p.remove_mem_save_dir = false;  // the user's prefix; nothing of ours to remove
        } else {
            std::string b = base_name(p.o);
            if (b.size() > 3 && b.compare(b.size() - 3, 3, ".gz") == 0) b.resize(b.size() - 3);
            const std::string wanted = "/tmp/" + b + "_tmp_files/";
            mem_save_dir = make_private_directory(wanted);
            if (mem_save_dir.empty()) fail("ERROR: Failed to create -mem_save directory [" + wanted + "].");
            p.mem_save_str = mem_save_dir + "sampled_haps";
        }
    }
}

std::string data::make_private_directory(const std::string& wanted) {
    // The directory is created directly (mode 0700), never through a shell,
    // so nothing in "-o" can reach a command line. When the name is taken
    // (another run, or anything else), a fresh unique directory next to it is
    // used instead, so two runs never share or delete each other's files.
    std::string path = wanted;
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (mkdir(path.c_str(), 0700) == 0) return path + "/";
    if (errno != EEXIST) return "";
    std::vector<char> name(path.begin(), path.end());
    const std::string suffix = "_XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return "";
    return std::string(name.data()) + "/";
}
