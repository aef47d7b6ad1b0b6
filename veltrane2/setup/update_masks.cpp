// Update flags and masks, phase-known individuals and hole-filling panels.
#include "setup/update_masks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "data.h"

namespace {

bool given(const std::string& file) { return file != "NULL"; }

bool any(const std::vector<bool>& v) { return std::find(v.begin(), v.end(), true) != v.end(); }

bool bit(const std::vector<bool>& v, std::size_t i) { return i < v.size() && v[i]; }

// One genotype panel's scan at one site: row g of the site's calls and
// probabilities (0 Panel 1, 1 Panel 2) and its known-phase bits.
struct genotype_panel_rules {
    bool by_probability;  // -prob_g / -prob_g_ref
    bool known_haps;      // -known_haps_g / -known_haps_g_ref
    std::size_t row;

    void scan(const snp& s, const std::vector<bool>& known, std::vector<bool>& to_update,
              std::vector<bool>& phase_known) const {
        static const std::vector<std::uint8_t> no_calls;
        static const std::vector<float> no_probs;
        const auto& calls = row < s.gen_calls.size() ? s.gen_calls[row] : no_calls;
        const auto& probs = row < s.gen_probs.size() ? s.gen_probs[row] : no_probs;
        for (std::size_t i = 0; i < to_update.size(); ++i) {
            // A site without a call for the individual counts as missing.
            const int call = i < calls.size() ? calls[i] : 3;
            const bool known_here = bit(known, i);
            if (!known_here && (call == 1 || call == 3)) to_update[i] = true;
            if (known_haps && known_here && !phase_known[i]) {
                const bool heterozygous =
                    by_probability ? 3 * i + 1 < probs.size() && probs[3 * i + 1] > 0.9999999999 : call == 1;
                if (heterozygous) phase_known[i] = true;
            }
        }
    }
};

bool is_male(const data& run, std::size_t panel_row, std::size_t i) {
    return panel_row < run.sex.size() && i < run.sex[panel_row].size() && run.sex[panel_row][i] == 1;
}

void study_panel(data& run) {
    const parameters& p = run.params;
    const std::size_t n = static_cast<std::size_t>(std::max(run.n_inds_panel2, 0));
    run.to_update_panel2.assign(n, false);
    run.phase_known_panel2.assign(n, false);
    run.update_panel2 = false;
    if (given(p.hap_samp_in_g)) {
        run.phase_known_panel2.assign(n, true);
        return;
    }
    // -pgs writes every individual's leave-one-out probabilities at the typed
    // sites, which only the sweeps of an updated individual compute; one
    // without a heterozygous or missing call would be written as certain
    // to carry no allele 1.
    if (p.prob_g || p.pgs) run.to_update_panel2.assign(n, true);
    if (p.haploid_g)
        run.phase_known_panel2.assign(n, true);
    else if (run.chrx_haploid_males)
        for (std::size_t i = 0; i < n; ++i) run.phase_known_panel2[i] = is_male(run, 1, i);

    const genotype_panel_rules rules{p.prob_g, given(p.known_haps_g), 1};
    for (const auto& [position, s] : run.snps)
        if (s.type == run.type_bound - 1)
            rules.scan(s, s.p2_phase_known, run.to_update_panel2, run.phase_known_panel2);
    run.update_panel2 = any(run.to_update_panel2);
}

void second_panel(data& run, bool& holes_found) {
    const parameters& p = run.params;
    const bool haplotype_panel = p.h.size() >= 2;
    const std::size_t m = static_cast<std::size_t>(
        std::max(haplotype_panel ? run.n_haps_panel1 : run.n_inds_panel1, 0));
    run.to_update_panel1.assign(m, false);
    run.phase_known_panel1.assign(m, false);
    run.update_panel1 = false;
    if (!given(p.g_ref) && !given(p.known_haps_g_ref)) return;
    if (given(p.hap_samp_in_g_ref)) {
        run.phase_known_panel1.assign(m, true);
        return;
    }
    if (p.prob_g_ref) run.to_update_panel1.assign(m, true);
    if (haplotype_panel)
        run.phase_known_panel1.assign(m, true);
    else if (run.chrx_haploid_males)
        for (std::size_t i = 0; i < m; ++i) run.phase_known_panel1[i] = is_male(run, 0, i);

    const genotype_panel_rules rules{p.prob_g_ref, given(p.known_haps_g_ref), 0};
    for (const auto& [position, s] : run.snps) {
        if (s.type <= 0 || s.type == run.type_bound || s.p1_masked) continue;
        if (run.fill_target_panel == 1 && s.ref_masked) {
            holes_found = true;
            continue;
        }
        rules.scan(s, s.p1_phase_known, run.to_update_panel1, run.phase_known_panel1);
    }
    run.update_panel1 = any(run.to_update_panel1);
}

void reference_panel(data& run, bool& holes_found) {
    const parameters& p = run.params;
    const std::size_t n = static_cast<std::size_t>(std::max(run.n_haps_panel0, 0));
    run.to_update_panel0.assign(n, false);
    run.update_panel0 = false;
    const bool samples_in = given(p.hap_samp_in_h);
    if (!(p.h.empty() || (samples_in && run.fill_target_panel != 0))) {
        for (const auto& [position, s] : run.snps) {
            if (s.type == run.type_bound) continue;
            if (run.fill_target_panel == 0 && s.ref_masked) {
                holes_found = true;
                if (samples_in) break;
                continue;
            }
            const std::size_t known = std::min(n, s.ref_input_haps.size());
            for (std::size_t h = 0; h < known; ++h)
                if (s.ref_input_haps[h] == 2) run.to_update_panel0[h] = true;
        }
        run.update_panel0 = any(run.to_update_panel0);
    }
    if (!run.update_panel0) run.reference_only_run = false;
}

// Without hole filling in force, a hole site keeps only its study data.
void holes_to_study_only(data& run) {
    for (auto& [position, s] : run.snps) {
        if (!s.ref_masked) continue;
        s.ref_masked = false;
        s.type = s.hap_type = 3;
        s.p0_a0 = s.p0_a1 = s.p0_strand = "*";
        s.p1_a0 = s.p1_a1 = s.p1_strand = "*";
        s.p0_freq = s.p1_freq = -1.0;
        if (!s.gen_calls.empty()) s.gen_calls[0].clear();
        if (!s.gen_probs.empty()) s.gen_probs[0].clear();
        if (s.haps.size() > 1) s.haps[1].clear();
        s.ref_input_haps.clear();
        if (!s.haps.empty()) s.haps[0].clear();
    }
}

}  // namespace

void set_update_masks(data& run) {
    parameters& p = run.params;
    bool holes_found = false;
    study_panel(run);
    second_panel(run, holes_found);
    reference_panel(run, holes_found);
    if (!holes_found) run.fill_source_panel = run.fill_target_panel = -1;

    if (!run.update_panel0 && !run.update_panel1 && !run.update_panel2 && !given(p.hap_samp_in_g) &&
        !given(p.hap_samp_in_g_ref) && !given(p.hap_samp_in_h)) {
        // Monte Carlo imputation ("-mc_vazuri") writes the share of stored
        // iterations that drew each genotype: one iteration would write a
        // single draw as a certain call.
        if (!p.mc_vazuri && p.iter > 0) {
            p.iter = 1;
            p.burnin = 0;
        }
        run.phase_known_panel2.assign(run.phase_known_panel2.size(), true);
        run.phase_known_panel1.assign(run.phase_known_panel1.size(), true);
    }
    if (p.use_prephased_g && run.update_panel2)
        run.fail("ERROR: The -use_prephased_g option requires that all of your input genotypes be "
                 "completely phased with no missing values.");
    if (p.fill_holes && (run.fill_source_panel == -1 || run.fill_target_panel == -1)) {
        p.fill_holes = false;
        holes_to_study_only(run);
    }
    // Panel 0 as read is needed only to update its haplotypes (their
    // observed alleles, their guesses and the counts of their holes). With
    // none to update, its working copy (haps[0]) holds the same alleles and
    // is all the run reads: the copy as read goes, a byte per reference
    // haplotype and site off the peak. With some to update, a site the
    // reader left without a copy (a panel read without missing alleles,
    // whose holes come from hole filling) gets one now: its working copy is
    // still the alleles as read.
    if (!run.update_panel0) {
        for (auto& [position, s] : run.snps) std::vector<std::uint8_t>().swap(s.ref_input_haps);
    } else {
        for (auto& [position, s] : run.snps)
            if (s.ref_input_haps.empty() && !s.haps.empty()) s.ref_input_haps = s.haps[0];
    }
}
