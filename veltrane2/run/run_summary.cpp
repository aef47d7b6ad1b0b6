// The three blocks that describe a run at its start: what the panels hold,
// every input and output file, and the run parameters. Each block goes to
// standard output and then, identically, to the summary log.
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "data.h"
#include "documentation.h"

namespace {

// An option that was not set holds the literal text "NULL", so that is the one value tested here.
// An empty string counts as given.
bool given(const std::string& value) { return value != "NULL"; }

// An empty line, the title framed by two rules as wide as it, an empty line.
std::string heading(const std::string& title) {
    // Callers pass titles with a space at each end, and these count towards the width: " Input
    // files " has 13 characters and gets rules of 13 dashes.
    const std::string rule(title.size(), '-');
    return "\n" + rule + "\n" + title + "\n" + rule + "\n\n";
}

// One labelled line when `shown`.
void line(std::ostringstream& text, bool shown, const std::string& label, const std::string& value) {
    // `value` is built by the caller even when `shown` is false. Arguments must therefore be valid
    // to evaluate in either case; the condition does not protect an index inside them.
    if (shown) text << label << value << '\n';
}

}  // namespace

// Derives each panel's contents from the options alone. Panel 0 is the first haplotype file; Panel
// 1 is the second one or, failing that, the reference genotypes; Panel 2 is the study data. A
// panel with no source gets no line.
void data::print_nomenclature() {
    const parameters& p = params;
    const std::size_t n_h = p.h.size();
    std::ostringstream text;
    text << heading(" Nomenclature and data structure ");
    line(text, n_h >= 1, "     Panel 0: ", "phased reference haplotypes");
    if (n_h >= 2)
        text << "     Panel 1: phased reference haplotypes\n";
    else if (given(p.g_ref))
        text << "     Panel 1: unphased reference genotypes\n";
    // Study genotypes take precedence over known haplotypes. When both are given, the known
    // haplotypes appear just as a note on unphased genotypes, and with `haploid_g` not at all.
    if (given(p.g)) {
        if (p.haploid_g)
            text << "     Panel 2: phased study haplotypes\n";
        else
            text << "     Panel 2: unphased study genotypes"
                 << (given(p.known_haps_g) ? " (some with known phase from -known_haps_g)" : "") << '\n';
    } else if (given(p.known_haps_g)) {
        // Without a genotype file, the known haplotypes are themselves the study panel.
        text << "     Panel 2: phased study haplotypes\n";
    }
    text << "\nFor optimal results, each successive panel (0,1,2) should contain a subset of the SNPs"
            " in the previous panel. When the data structure deviates from this ideal configuration,"
            " VELTRANE2 tries to use as much of the available information as possible; see "
         << readme_veltrane2 << " for details.\n";
    say(text.str());
}

void data::print_files() {
    const parameters& p = params;
    const std::size_t n_h = p.h.size();
    // Printed as it stands: the brackets tell the user that an iteration number and an optional
    // ".gz" complete the name.
    const std::string sampled = "_hapsamp[iter][.gz]";
    std::ostringstream text;
    text << heading(" Input files ");
    // Previously sampled haplotypes stand in for the Panel 0 haplotype and legend files, so those
    // two lines are dropped when `hap_samp_in_h` is given. The other Panel 0 lines each depend on
    // their own option.
    const bool panel0_files = n_h >= 1 && !given(p.hap_samp_in_h);
    // The size is tested again inside the argument because `p.h[0]` would be evaluated even for a
    // hidden line, which is out of range when the list is empty.
    line(text, panel0_files, "         Panel 0 haplotypes: ", n_h >= 1 ? p.h[0] : "");
    // Legends are a separate list with its own length, so its size is checked rather than that of
    // `p.h`.
    line(text, panel0_files, "         Panel 0 hap legend: ", p.l.size() >= 1 ? p.l[0] : "");
    line(text, given(p.exclude_snps_h), "      Panel 0 excluded SNPs: ", p.exclude_snps_h);
    line(text, given(p.sample_h), "        Panel 0 sample file: ", p.sample_h);
    line(text, given(p.exclude_samples_h), "   Panel 0 excluded samples: ", p.exclude_samples_h);
    line(text, given(p.hap_samp_in_h), "       Panel 0 sampled haps: ", p.hap_samp_in_h + sampled);
    line(text, given(p.hap_init_h), "       Panel 0 initial haps: ", p.hap_init_h);
    line(text, n_h >= 2, "         Panel 1 haplotypes: ", n_h >= 2 ? p.h[1] : "");
    line(text, n_h >= 2, "         Panel 1 hap legend: ", p.l.size() >= 2 ? p.l[1] : "");
    // Same precedence as in print_nomenclature: a second haplotype file takes the place of the
    // reference genotypes as Panel 1.
    line(text, n_h < 2 && given(p.g_ref), "          Panel 1 genotypes: ", p.g_ref);
    line(text, given(p.strand_g_ref), "        Panel 1 strand info: ", p.strand_g_ref);
    line(text, given(p.exclude_snps_g_ref), "      Panel 1 excluded SNPs: ", p.exclude_snps_g_ref);
    line(text, given(p.sample_g_ref), "        Panel 1 sample file: ", p.sample_g_ref);
    line(text, given(p.exclude_samples_g_ref), "   Panel 1 excluded samples: ", p.exclude_samples_g_ref);
    line(text, given(p.hap_samp_in_g_ref), "       Panel 1 sampled haps: ", p.hap_samp_in_g_ref + sampled);
    line(text, given(p.hap_init_g_ref), "       Panel 1 initial haps: ", p.hap_init_g_ref);
    line(text, given(p.g), "          Panel 2 genotypes: ", p.g);
    line(text, given(p.strand_g), "        Panel 2 strand info: ", p.strand_g);
    line(text, given(p.exclude_snps_g), "      Panel 2 excluded SNPs: ", p.exclude_snps_g);
    line(text, given(p.sample_g), "        Panel 2 sample file: ", p.sample_g);
    line(text, given(p.exclude_samples_g), "   Panel 2 excluded samples: ", p.exclude_samples_g);
    line(text, given(p.hap_samp_in_g), "       Panel 2 sampled haps: ", p.hap_samp_in_g + sampled);
    line(text, given(p.hap_init_g), "       Panel 2 initial haps: ", p.hap_init_g);
    line(text, given(p.known_haps_g), "         Panel 2 known haps: ", p.known_haps_g);
    line(text, given(p.sample_known_haps_g), " Panel 2 known haps samples: ", p.sample_known_haps_g);
    line(text, given(p.include_snps), "    included ref panel SNPs: ", p.include_snps);
    line(text, given(p.m), "                genetic map: ", p.m);

    // Applies to just some of the names below. With `o` = "out" and `o_gz` set, the main output is
    // "out.gz" and the phased haplotypes "out_haps.gz", but the filtered samples stay
    // "out_samples".
    const std::string gz = p.o_gz ? ".gz" : "";
    const std::string& o = p.o;
    text << heading(" Output files ");
    line(text, given(o), "                main output: ", o + gz);
    line(text, given(p.i), "                SNP QC info: ", p.i);
    line(text, p.sample_qc_info, "             sample QC info: ", p.i + "_by_sample");
    line(text, given(p.r), "                run summary: ", p.r);
    line(text, given(p.w), "                warning log: ", p.w);
    // Triggered by an input option, the study sample file, while the name comes from the main
    // output.
    line(text, given(p.sample_g), "   Panel 2 filtered samples: ", o + "_samples");
    line(text, p.phase, "        Panel 2 phased haps: ", o + "_haps" + gz);
    line(text, p.phase && !p.use_prephased_g, "   Panel 2 phase confidence: ", o + "_haps_confidence" + gz);
    // Sampled haplotypes have their own prefixes and end in ".gz" whatever `o_gz` says.
    line(text, given(p.hap_samp_out_h), "       Panel 0 sampled haps: ", p.hap_samp_out_h + "_hapsamp[iter].gz");
    line(text, given(p.hap_samp_out_g_ref), "       Panel 1 sampled haps: ",
         p.hap_samp_out_g_ref + "_hapsamp[iter].gz");
    line(text, given(p.hap_samp_out_g), "       Panel 2 sampled haps: ", p.hap_samp_out_g + "_hapsamp[iter].gz");
    line(text, p.show_diploid_copy_states, "       Panel 2 diploid copy states: ",
         o + "_diploid_copy_states_type2snps_iter[iter].gz");
    // Type 1 variants need a Panel 1, from either source; type 0 variants need Panel 0 haplotypes.
    // With two haplotype files both lines appear.
    line(text, p.show_haploid_copy_states && (n_h >= 2 || given(p.g_ref)),
         "       Panel 2 haploid copy states at type 1 variants: ",
         o + "_haploid_copy_states_type1snps_iter[iter].gz");
    line(text, p.show_haploid_copy_states && n_h >= 1, "       Panel 2 haploid copy states at type 0 variants: ",
         o + "_haploid_copy_states_type0snps_iter[iter].gz");
    line(text, p.counts_per_iter, "       Panel 2 gtype counts: ", o + "_gtcounts_iter[iter]" + gz);
    line(text, p.counts_wt_per_iter, "    Panel 2 wt gtype counts: ", o + "_gtcounts_wt_iter[iter]" + gz);
    line(text, given(p.known_haps_g) && !p.use_prephased_g, " Panel 2 diplotype ordering: ",
         o + "_diplotype_ordering");
    line(text, p.print_allele_probs, "       Panel 2 allele probs: ", o + "_allele_probs");
    say(text.str());
}

void data::print_params() {
    const parameters& p = params;
    const std::size_t n_h = p.h.size();
    const bool g_ref = given(p.g_ref), g = given(p.g);
    std::ostringstream text;
    text << heading(" Run parameters ");
    if (n_h >= 1) {
        text << "        reference haplotypes: " << n_haps_panel0 << " [Panel 0]";
        if (n_h >= 2) text << "; " << n_haps_panel1 << " [Panel 1]";
        text << '\n';
    }
    if (g_ref) text << "        reference diplotypes: " << n_inds_panel1 << " [Panel 1]\n";
    if (g || given(p.known_haps_g)) text << "           study individuals: " << n_inds_panel2 << " [Panel 2]\n";
    // `fixed` with precision 0 keeps a large floating-point bound from turning into exponent form:
    // 20000000 would otherwise print as 2e+07. The setting stays on `text`, so a fractional buffer
    // or Ne is also rounded to a whole number, until the precision changes below.
    text << std::fixed << std::setprecision(0) << "           sequence interval: [" << interval_start << ","
         << std::setprecision(0) << interval_end << "]\n";
    text << "                      buffer: " << p.buffer << " kb\n";
    text << "                          Ne: " << p.Ne << '\n';
    // Three decimals from here on, so 0.9 prints as 0.900. Integers are unaffected.
    text << std::setprecision(3) << "           input call thresh: " << p.call_thresh << '\n';
    text << "     burn-in MCMC iterations: " << p.burnin << '\n';
    // An interval of 1 keeps every iteration, so there is nothing to report.
    if (p.thin > 1) text << "      MCMC thinning interval: " << p.thin << '\n';
    // `stored_iterations` must be filled before this call. The temporary-file methods read back
    // the same list.
    text << "       total MCMC iterations: " << p.iter << " (" << stored_iterations.size() << " used for inference)\n";
    // `n_states` is indexed by task (1 phasing, 0 imputation), then target panel, then source
    // panel. Phasing copies within a panel, so its last two indices are equal.
    if (g_ref || g) {
        text << "      HMM states for phasing: ";
        if (g_ref) text << n_states[1][1][1] << " [Panel 1]; ";
        if (g) text << n_states[1][2][2] << " [Panel 2]";
        text << '\n';
    }
    if (n_h >= 1 || g_ref) {
        text << "   HMM states for imputation: ";
        // With no haplotype file the reference genotypes are the sole source, held under source
        // index 1.
        if (n_h == 0) {
            text << n_states[0][2][1] << " [Panel 1->2]";
        } else {
            text << n_states[0][2][0] << " [Panel 0->2]";
            // The same element as in the branch above, but labelled "0+1" because Panel 0 exists
            // here too. With one haplotype file and no reference genotypes, just the Panel 0
            // figure is printed.
            if (n_h >= 2 || g_ref) text << "; " << n_states[0][2][1] << " [Panel 0+1->2]";
        }
        text << '\n';
    }
    // A negative panel number means that none was chosen. The test must come first, since both
    // numbers are used as indices.
    if (p.fill_holes && fill_source_panel >= 0 && fill_target_panel >= 0)
        text << " HMM states for hole-filling: " << n_states[0][fill_target_panel][fill_source_panel] << " [Panel "
             << fill_source_panel << "->" << fill_target_panel << "]\n";
    if (!p.active_flags.empty()) {
        text << "                active flags:";
        for (const std::string& flag : p.active_flags) text << " <" << flag << '>';
        text << '\n';
    }
    // The manipulators above changed `text` alone, so the two streams still have to be set
    // separately afterwards.
    say(text.str());
    // Later messages inherit this formatting on both streams.
    std::cout << std::fixed << std::setprecision(3);
    summary_log << std::fixed << std::setprecision(3);
}
