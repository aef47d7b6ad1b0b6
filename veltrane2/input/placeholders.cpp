// Placeholders for sites a reference panel lacks ("-fill_holes"): every
// study-only site, and every site whose reference codes are all missing, gets
// an entry for the reference panel that is filled during the run: all codes
// missing (or no-call genotypes), with allele labels and a frequency taken
// from another panel.
#include "data.h"

namespace {

const std::string absent = "*";

bool pair_is(const std::string& x, const std::string& y, const char* p, const char* q) {
    return (x == p && y == q) || (x == q && y == p);
}

// The labels and frequency of a source panel as the target panel should
// receive them: turned to the other strand (and the other allele order) when
// the source strand is "-" or when the two pairs are strand complements of
// each other.
struct source_labels {
    std::string a, b;
    double freq;
};

source_labels turned_if_needed(source_labels s, const std::string& strand, bool target_has,
                               const std::string& t0, const std::string& t1) {
    bool turn = strand == "-";
    if (!turn && target_has) {
        const std::string x = allele_comb(s.a, s.b), y = allele_comb(t0, t1);
        turn = pair_is(x, y, "AC", "GT") || pair_is(x, y, "AG", "CT");
    }
    if (turn) {
        s = {flip(s.b), flip(s.a), s.freq};
        // An unknown frequency stays unknown.
        if (s.freq >= 0) s.freq = 1.0 - s.freq;
    }
    return s;
}

// Label transfer to a target panel that lacks the site: its labels and
// frequency become the source's.
void transfer_to_absent(source_labels s, const std::string& strand, std::string& t0,
                        std::string& t1, double& t_freq) {
    s = turned_if_needed(s, strand, false, t0, t1);
    t0 = s.a;
    t1 = s.b;
    t_freq = s.freq;
}

// Label transfer to a target panel that has the site: only its frequency,
// from the source's as its labels name the alleles.
void transfer_frequency(source_labels s, const std::string& strand, const std::string& t0,
                        const std::string& t1, double& t_freq) {
    s = turned_if_needed(s, strand, true, t0, t1);
    if (t0 == s.a && t1 == s.b)
        t_freq = s.freq;
    else if (t0 == s.b && t1 == s.a)
        t_freq = s.freq >= 0 ? 1.0 - s.freq : s.freq;
    else
        t_freq = -1.0;
}

}  // namespace

void data::initialize_missing_ref_panel_snp_info() {
    const parameters& p = params;
    const bool has_h = !p.h.empty();
    const bool has_g_ref = p.g_ref != "NULL";
    if (!has_h && !has_g_ref) return;
    enum { one_haplotype_panel, genotype_reference_only, two_reference_panels } kind;
    if (has_h && (has_g_ref || p.h.size() >= 2))
        kind = two_reference_panels;
    else if (has_h)
        kind = one_haplotype_panel;
    else
        kind = genotype_reference_only;

    const std::vector<std::uint8_t> panel0_haps(static_cast<std::size_t>(n_haps_panel0), 2);
    const std::vector<std::uint8_t> panel1_haps(static_cast<std::size_t>(n_haps_panel1), 2);
    const std::vector<std::uint8_t> panel1_calls(static_cast<std::size_t>(n_inds_panel1), 3);
    const std::vector<float> panel1_probs(3 * static_cast<std::size_t>(n_inds_panel1), 0.0f);

    for (auto& [position, s] : snps) {
        if (!s.ref_masked && s.type != 3) continue;
        const source_labels study{s.p2_a0, s.p2_a1, s.p2_freq};
        switch (kind) {
            case one_haplotype_panel:
                if (s.p0_a0 == absent) {
                    s.ref_input_haps = panel0_haps;
                    s.haps[0] = panel0_haps;
                    s.type = s.hap_type = 2;
                    s.ref_masked = true;
                    transfer_to_absent(study, s.p2_strand, s.p0_a0, s.p0_a1, s.p0_freq);
                } else {
                    transfer_frequency(study, s.p2_strand, s.p0_a0, s.p0_a1, s.p0_freq);
                }
                break;
            case genotype_reference_only:
                if (s.p1_a0 == absent) {
                    if (p.prob_g_ref)
                        s.gen_probs[0] = panel1_probs;
                    else
                        s.gen_calls[0] = panel1_calls;
                    s.haps[1] = panel1_haps;
                    s.type = s.hap_type = 2;
                    s.ref_masked = true;
                    s.p1_strand = absent;
                    transfer_to_absent(study, s.p2_strand, s.p1_a0, s.p1_a1, s.p1_freq);
                } else {
                    if (s.p1_strand == "-") {
                        const std::string a0 = flip(s.p1_a1), a1 = flip(s.p1_a0);
                        s.p1_a0 = a0;
                        s.p1_a1 = a1;
                    }
                    transfer_frequency(study, s.p2_strand, s.p1_a0, s.p1_a1, s.p1_freq);
                }
                break;
            case two_reference_panels: {
                const source_labels panel1{s.p1_a0, s.p1_a1, s.p1_freq};
                if (s.p1_a0 == absent || s.p1_a1 == absent) {
                    // A masked Panel 0 entry that Panel 1 cannot fill is dropped.
                    if (s.ref_masked) {
                        s.p0_a0 = s.p0_a1 = absent;
                        s.p0_freq = -1.0;
                        s.ref_input_haps.clear();
                        s.haps[0].clear();
                        s.ref_masked = false;
                    }
                } else if (s.p0_a0 == absent) {
                    s.ref_input_haps = panel0_haps;
                    s.haps[0] = panel0_haps;
                    s.ref_masked = true;
                    s.type = s.hap_type = s.p2_a0 == absent || s.p2_a1 == absent ? 1 : 2;
                    transfer_to_absent(panel1, s.p1_strand, s.p0_a0, s.p0_a1, s.p0_freq);
                } else {
                    transfer_frequency(panel1, s.p1_strand, s.p0_a0, s.p0_a1, s.p0_freq);
                }
                break;
            }
        }
    }
}
