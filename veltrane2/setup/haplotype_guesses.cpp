// Initial haplotype guesses of the three panels.
#include "setup/haplotype_guesses.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data.h"
#include "input/individual_rows.h"

namespace {

// An option that was not given holds the text "NULL", not an empty string.
bool given(const std::string& file) { return file != "NULL"; }

// The guesses take their random numbers here, so adding, dropping or reordering a call changes the
// guesses that follow it.
double draw() { return Random::Raw(); }

// An index past the end reads as false, so a site without flags has no known individuals.
bool bit(const std::vector<bool>& v, std::size_t i) { return i < v.size() && v[i]; }

// The frequency a panel's guesses use at one site: slightly negative values
// (rounding) become 0; a value that is not a number or clearly negative ends
// the run.
double checked_frequency(data& run, double& freq, long position, int panel) {
    // NaN needs its own test because it compares false with everything. A value of -1e-12 passes
    // and is stored back as 0 through the reference, while -0.01 ends the run.
    if (std::isnan(freq) || freq < -1e-10)
        run.fail("ERROR: The allele frequency of the SNP at position " + run.stringify(position) +
                 " is undefined in Panel " + run.stringify(panel) +
                 "; this implies that something is wrong with your input files. Please contact the "
                 "authors for further assistance.");
    if (freq < 0) freq = 0.0;
    return freq;
}

// One genotype panel: at every visited site a new row of haplotype alleles,
// known individuals copied, the others guessed from their calls or
// probabilities.
void guess_genotype_panel(data& run, std::size_t row) {
    // Row 0 is Panel 1 and row 1 is Panel 2; the same number indexes gen_calls and gen_probs,
    // while haps is indexed by panel, one higher.
    const bool study = row == 1;
    const parameters& p = run.params;
    const int panel = study ? 2 : 1;
    const std::size_t n_haps = static_cast<std::size_t>(std::max(study ? run.n_haps_panel2 : run.n_haps_panel1, 0));
    const std::size_t n_inds = static_cast<std::size_t>(std::max(study ? run.n_inds_panel2 : run.n_inds_panel1, 0));
    const bool by_probability = study ? p.prob_g : p.prob_g_ref;
    std::vector<hap_slots> slots(n_inds);
    // Looked up once, since an individual's haplotype slots are the same at each site. A negative
    // second slot marks a haploid individual.
    for (std::size_t i = 0; i < n_inds; ++i) slots[i] = individual_rows(run, row, i);
    auto fits = [&](long slot) { return slot >= 0 && static_cast<std::size_t>(slot) < n_haps; };

    std::vector<std::uint8_t> fresh;
    for (auto& [position, s] : run.snps) {
        // With a type_bound of 3, the study panel visits type 2 and Panel 1 visits types 1 and 2,
        // less its masked sites.
        const bool visited = study ? s.type == run.type_bound - 1
                                   : s.type > 0 && s.type < run.type_bound && !s.p1_masked;
        if (!visited) continue;
        double& freq = study ? s.p2_freq : s.p1_freq;
        const double f = checked_frequency(run, freq, position, panel);
        if (s.haps.size() < 3) s.haps.resize(3);
        std::vector<std::uint8_t>& current = s.haps[static_cast<std::size_t>(panel)];
        // These stand in when a site holds no data for this row, so its individuals are handled as
        // missing.
        static const std::vector<std::uint8_t> no_calls;
        static const std::vector<float> no_probs;
        const auto& calls = row < s.gen_calls.size() ? s.gen_calls[row] : no_calls;
        const auto& probs = row < s.gen_probs.size() ? s.gen_probs[row] : no_probs;
        const std::vector<bool>& known = study ? s.p2_phase_known : s.p1_phase_known;

        // After the swap at the end of the previous site, this buffer holds that site's old
        // alleles, so it must be reset before use.
        fresh.assign(n_haps, 0);
        for (std::size_t i = 0; i < n_inds; ++i) {
            const hap_slots h = slots[i];
            const bool haploid = h.second < 0;
            // Known individuals take no draws. Their alleles must be copied because the whole row
            // is replaced below; a slot the old row doesn't reach stays 0.
            if (bit(known, i) || (study && bit(s.p2_init_set, i))) {
                for (const long slot : {h.first, h.second})
                    if (fits(slot) && static_cast<std::size_t>(slot) < current.size())
                        fresh[static_cast<std::size_t>(slot)] = current[static_cast<std::size_t>(slot)];
                continue;
            }
            std::uint8_t a = 0, b = 0;
            if (by_probability) {
                // A missing triple is passed as three zeros, which gives the pair 0/0. A missing
                // call is passed as 3 instead, which draws alleles from the frequency.
                static const float none[3] = {0.0f, 0.0f, 0.0f};
                guess_from_probabilities(3 * i + 2 < probs.size() ? &probs[3 * i] : none, f, haploid, a, b);
            } else {
                guess_from_call(i < calls.size() ? calls[i] : 3, f, haploid, a, b);
            }
            if (fits(h.first)) fresh[static_cast<std::size_t>(h.first)] = a;
            if (!haploid && fits(h.second)) fresh[static_cast<std::size_t>(h.second)] = b;
        }
        current.swap(fresh);
    }
}

void guess_reference_panel(data& run) {
    const std::size_t n_haps = static_cast<std::size_t>(std::max(run.n_haps_panel0, 0));
    for (auto& [position, s] : run.snps) {
        if (s.type == run.type_bound) continue;
        // Checked even where no allele is missing, so an undefined frequency ends the run at any
        // site visited here.
        const double f = checked_frequency(run, s.p0_freq, position, 0);
        if (s.haps.size() < 3) s.haps.resize(3);
        std::vector<std::uint8_t> fresh(n_haps, 0);
        for (std::size_t h = 0; h < n_haps; ++h) {
            // The value 2 means missing, and haplotypes past the end of the input count as missing
            // too. Only these take a draw; other values are copied as 0 or 1.
            const int x = h < s.ref_input_haps.size() ? s.ref_input_haps[h] : 2;
            fresh[h] = x == 2 ? (f >= draw() ? 1 : 0) : (x != 0 ? 1 : 0);
        }
        s.haps[0].swap(fresh);
    }
}

}  // namespace

// Homozygous calls take no draw, a het takes one to choose its phase, and any other call is
// missing and takes one draw per allele. For a haploid individual the caller stores only a, so a
// het call leaves it with 0 or 1 at random.
void guess_from_call(int call, double f, bool haploid, std::uint8_t& a, std::uint8_t& b) {
    switch (call) {
        case 0: a = b = 0; break;
        case 2: a = b = 1; break;
        case 1: {
            const bool first_is_one = draw() > 0.5;
            a = first_is_one ? 1 : 0;
            b = first_is_one ? 0 : 1;
            break;
        }
        default:
            a = f >= draw() ? 1 : 0;
            b = haploid ? 0 : (f >= draw() ? 1 : 0);
    }
}

// Weights the genotype probabilities by Hardy-Weinberg proportions and samples one genotype. With
// f = 0.2 and probabilities 0.1, 0.8, 0.1 the products are 0.064, 0.256 and 0.004, so w0 is about
// 0.198 and w0 + w1 about 0.988: a draw of 0.1 gives 0/0, 0.5 a het and 0.99 gives 1/1.
void guess_from_probabilities(const float* p, double f, bool, std::uint8_t& a, std::uint8_t& b) {
    const double h0 = (1 - f) * (1 - f), h1 = 2 * f * (1 - f), h2 = f * f;
    const double x0 = p[0] * h0, x1 = p[1] * h1, x2 = p[2] * h2;
    const double total = x0 + x1 + x2;
    // Drawn before the total is tested, so an individual without information still uses up one
    // random number.
    const double u = draw();
    a = b = 0;
    // All three products zero: the weights are undefined and the pair stays 0/0.
    if (!(total > 0)) return;
    const double w0 = x0 / total, w1 = x1 / total;
    if (u > w0 + w1) {
        a = b = 1;
    } else if (u > w0) {
        const bool first_is_one = draw() > 0.5;
        a = first_is_one ? 1 : 0;
        b = first_is_one ? 0 : 1;
    }
}

// The panels share one random sequence, so their order here, Panel 2, Panel 1, then Panel 0, is
// part of the result. Frequencies must already be set at the visited sites, and known alleles must
// already be in haps, since the guesses copy them from there.
void make_initial_haplotype_guesses(data& run) {
    const parameters& p = run.params;
    // Haplotypes replayed from hap-sample files are kept as read: no guess
    // re-phases them.
    const bool study_replayed = given(p.hap_samp_in_g), panel1_replayed = given(p.hap_samp_in_g_ref);
    if (run.update_panel2 || (given(p.g) && !study_replayed && (p.haploid_g || p.chrX))) {
        std::string text =
            "\n-making initial haplotype guesses for Panel 2 by phasing hets at random and imputing "
            "missing genotypes from allele freqs\n";
        if (given(p.hap_init_g))
            text += " --initial haplotype alleles from the -hap_init_g file will not be changed here\n";
        if (given(p.known_haps_g))
            text += " --known haplotype alleles from the -known_haps_g file will not be changed\n";
        if (p.haploid_g || p.chrX) text += " --known haplotype alleles from the -g file will not be changed\n";
        run.say(text);
        guess_genotype_panel(run, 1);
    } else if (given(p.g) && !study_replayed) {
        // A study panel that needs no updates (every call homozygous and
        // present, or its phase known) still needs its alleles in the rows
        // the copying model reads; these guesses take no draws.
        guess_genotype_panel(run, 1);
    }
    // Follows the Panel 2 rule except that only chrX, not haploid_g, brings in a panel that needs
    // no updates under this message.
    if (run.update_panel1 || (given(p.g_ref) && !panel1_replayed && p.chrX)) {
        std::string text =
            "\n-making initial haplotype guesses for Panel 1 by phasing hets at random and imputing "
            "missing genotypes from allele freqs\n";
        if (given(p.known_haps_g_ref))
            text += " --known haplotype alleles from the -known_haps_g_ref file will not be changed\n";
        if (p.chrX) text += " --known haplotype alleles from the -g_ref file will not be changed\n";
        run.say(text);
        guess_genotype_panel(run, 0);
    } else if (given(p.g_ref) && !panel1_replayed) {
        guess_genotype_panel(run, 0);  // the same for Panel 1
    }
    // When Panel 0 needs no update, its haplotype rows are left exactly as they stand.
    if (run.update_panel0) {
        run.say("\n-some Panel 0 alleles are missing; now imputing from allele freqs\n");
        guess_reference_panel(run);
    }
    // With no iteration to run, the guesses themselves become the hap-sample
    // output of iteration -1 once the hap-sample writer exists.
}
