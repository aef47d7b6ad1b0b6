// The panel hierarchy of the finished site table: a study site may use
// Panel 0 data only where Panel 1 has the site too (when the run has a
// Panel 1), and Panel 1 data only where Panel 0 has it (when the run has a
// Panel 0). One walk over the table removes or converts the sites that break
// it, applies the SNP inclusion list to reference-only sites and drops the
// input probabilities that no output needs.
#include "data.h"

namespace {

// A panel's allele 0 label holds this when the panel has no data at a site. The walk below tests
// presence by that label alone, so a panel taken away from a site must have its label set back to
// it.
const std::string absent = "*";

// The index depends on the container: gen_calls and gen_probs hold Panel 1 at 0 and Panel 2 at 1,
// while haps is indexed by the panel number itself. Containers too short to have the entry are
// left as they are.
template <typename Vectors>
void clear_entry(Vectors& per_panel, std::size_t i) {
    if (per_panel.size() > i) per_panel[i].clear();
}

}  // namespace

// Each site is visited once. Types 0 and 1 face the inclusion list, type 2 only loses unneeded
// probabilities, and type 3 is sorted by which panels carry it; that may change its type, so the
// rules of the new type are applied before the walk moves on.
void data::apply_site_hierarchy() {
    const parameters& p = params;
    say("\n-removing SNPs that violate the hierarchical data requirements\n");
    const bool has_panel0 = !p.h.empty();
    // With one entry in p.h and g_ref at "NULL", only has_panel0 holds, and a site without Panel 1
    // data then breaks no rule.
    const bool has_panel1 = p.g_ref != "NULL" || p.h.size() >= 2;
    const bool use_panel1 = p.use_panel1_for_type0_imputation;
    long to0 = 0, to3 = 0, stage2 = 0, p1only = 0, notlisted = 0, donut = 0;

    // Reference-only sites of an output type must be on a non-empty inclusion list.
    auto keeps_reference_site = [&](long position, const snp& s) {
        // Sites of a type that is not written pass unlisted, since the list limits the output and
        // not the sites available to the run.
        if (!output_types[static_cast<std::size_t>(s.type)]) return true;
        const auto& ids = reading.included_snp_ids;
        if (ids.empty() || site_listed(ids, s.snp_id, s.rs_id, position)) return true;
        ++notlisted;
        return false;
    };
    // Study triples are kept only for the types whose outputs use them.
    auto trim_triples = [&](snp& s) {
        // pgs_types starts at type 2, so type 2 reads entry 0 and type 3 entry 1; a lower type
        // would index before its start. Only the probabilities go, the calls in gen_calls stay.
        if (reading.input_prob_flag && !p.pgs_types[static_cast<std::size_t>(s.type - 2)])
            clear_entry(s.gen_probs, 1);
    };

    for (auto it = snps.begin(); it != snps.end();) {
        const long position = it->first;
        snp& s = it->second;
        bool keep = true;
        if (s.type == 0 || s.type == 1) {
            keep = keeps_reference_site(position, s);
        } else if (s.type == 2) {
            trim_triples(s);
        } else if (s.type == 3) {
            // For example, a site with Panel 0 and Panel 2 data in a run that has a Panel 1 gives
            // p0 and p2 but not p1, and reaches the last of the three branches below.
            const bool p0 = s.p0_a0 != absent, p1 = s.p1_a0 != absent, p2 = s.p2_a0 != absent;
            if (!p0 && !p1) {
                if (p.stage_two) {
                    keep = false;
                    ++stage2;
                }
            } else if (p1 && !p0 && has_panel0) {
                // Without Panel 2 data nothing would be left of the site once Panel 1 is taken
                // away, so it goes entirely.
                if (!p2) {
                    keep = false;
                    ++p1only;
                } else {
                    ++to3;
                    if (output_types[3]) {
                        // Labels, frequency, calls, probabilities and haplotypes are reset
                        // together, so that no later step finds Panel 1 data at a site whose
                        // labels deny it.
                        s.p1_a0 = s.p1_a1 = s.p1_strand = absent;
                        s.p1_freq = -1.0;
                        clear_entry(s.gen_calls, 0);
                        clear_entry(s.gen_probs, 0);
                        clear_entry(s.haps, 1);
                    } else {
                        keep = false;
                    }
                }
            } else if (p0 && !p1 && has_panel1) {
                // The order of these branches is a preference: keep the site for inference if the
                // options allow it, else impute it as type 0 if that type is written, else fall
                // back to type 3.
                if (use_panel1 && p.keep_donut_snps) {
                    // Kept as a scaffold site; Panel 1 is masked here.
                    ++donut;
                    // mcmc_accuracy passes over type 2 sites with this flag, so they do not enter
                    // the concordance tables.
                    s.p1_masked = true;
                    s.type = s.hap_type = 2;
                    // Panel 1 takes over the labels and frequency of Panel 0, which also makes the
                    // site count as present in Panel 1 for a test against the absent label.
                    s.p1_a0 = s.p0_a0;
                    s.p1_a1 = s.p0_a1;
                    s.p1_freq = s.p0_freq;
                    s.p1_strand = "+";
                    if (s.haps.size() < 3) s.haps.resize(3);
                    // The row gets one zero per Panel 1 haplotype, so it has full length although
                    // the panel has no alleles here; the resize above makes sure that entry 1
                    // exists.
                    s.haps[1].assign(static_cast<std::size_t>(n_haps_panel1), 0);
                } else if (p.pgs && output_types[0]) {
                    ++to0;
                    s.p2_a0 = s.p2_a1 = s.p2_strand = absent;
                    s.p2_freq = -1.0;
                    clear_entry(s.gen_calls, 1);
                    clear_entry(s.gen_probs, 1);
                    clear_entry(s.haps, 2);
                    s.p2_phase_known.clear();
                    s.p2_in_known_haps.clear();
                    s.p2_init_set.clear();
                    s.type = 0;
                    // From here type and hap_type can differ: the site is type 0 for genotypes,
                    // but type 1 for haplotypes when Panel 1 helps to impute type 0.
                    s.hap_type = use_panel1 ? 1 : 0;
                } else {
                    ++to3;
                    if (output_types[3]) {
                        s.p0_a0 = s.p0_a1 = absent;
                        s.p0_freq = -1.0;
                        s.ref_input_haps.clear();
                        clear_entry(s.haps, 0);
                    } else {
                        keep = false;
                    }
                }
            }
            // The type may have changed above, so it is read afresh: a site just turned into type
            // 0 must still be on a non-empty inclusion list, and a scaffold site is trimmed as
            // type 2.
            if (keep) {
                if (s.type == 3 && !output_types[3])
                    keep = false;
                else if (s.type == 0 || s.type == 1)
                    keep = keeps_reference_site(position, s);
                else
                    trim_triples(s);
            }
        }
        // erase returns the iterator after the removed site; the reference s is dead from then on.
        it = keep ? std::next(it) : snps.erase(it);
    }

    std::string report;
    if (to0 == 0 && to3 == 0 && stage2 == 0 && p1only == 0) {
        report = " --no SNPs removed\n";
    } else {
        if (to0 != 0)
            report += " --converted " + stringify(to0) +
                      " genotyped SNPs with ref panel data to type 0 (these will be imputed)\n";
        if (to3 != 0)
            report += " --converted " + stringify(to3) +
                      " genotyped SNPs with ref panel data to type 3 (these will not inform the "
                      "imputation)\n";
        if (stage2 != 0)
            report += " --removed " + stringify(stage2) +
                      " type 3 SNPs to avoid conflicts with Stage 1 imputation output\n";
        if (p1only != 0)
            report += " --removed " + stringify(p1only) +
                      " SNPs with genotypes in Panel 1 but not Panel 0 or Panel 2\n";
    }
    if (!reading.included_snp_ids.empty()) {
        report += "\n-applying SNP inclusion list\n";
        if (notlisted > 0)
            report += " --removed " + stringify(notlisted) +
                      " reference-panel-only SNPs (type 0 or type 1) that were not on the inclusion "
                      "list\n";
    }
    if (donut > 0)
        report += " --found " + stringify(donut) +
                  " SNPs with data in Panel 0 and Panel 2 but not Panel 1; these will be used for "
                  "inference, but the quality may diminish if there are too many of these SNPs\n";
    say(report);
}
