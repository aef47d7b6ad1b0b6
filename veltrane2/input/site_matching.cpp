// Allele labels and the matching of a record from one panel to the sites
// already in the table at its position: the strand complement, the unordered
// allele pair, the compatible-site search and the panel-wise record copy.
#include <utility>

#include "data.h"

namespace {

// The label of a panel that has no data at a site. The search below tests for it to see whether a
// panel has already joined a site, and copy_snp writes it back when it drops a panel.
const std::string absent = "*";

// (a0, a1) names the pair (q0, q1) in either order.
bool same_pair(const std::string& a0, const std::string& a1, const std::string& q0,
               const std::string& q1) {
    return (a0 == q0 && a1 == q1) || (a0 == q1 && a1 == q0);
}

// ... in either order, on either strand.
bool compatible_pair(const std::string& a0, const std::string& a1, const std::string& q0,
                     const std::string& q1) {
    // Study alleles T and C fit a record with A and G, because their complements are A and G.
    return same_pair(a0, a1, q0, q1) || same_pair(a0, a1, flip(q0), flip(q1));
}

}  // namespace

// Gives both orders of two different single bases one key, in alphabetical order: G, A and A, G
// both yield "AG". Other labels are joined as they come.
std::string allele_comb(const std::string& a0, const std::string& a1) {
    const std::string pair = a0 + a1;
    if (pair == "TA") return "AT";
    if (pair == "GC") return "CG";
    if (pair == "CA") return "AC";
    if (pair == "GA") return "AG";
    if (pair == "TC") return "CT";
    if (pair == "TG") return "GT";
    return pair;
}

// Returns 1 with found set to the matching site, or 0. A 0 may still leave found pointing at a
// site that was matched and then rejected, so callers should use found only after a 1. The sites
// themselves are not changed; an ambiguous position is only added to the set.
int data::find_compatible_snp(std::string a0, std::string a1, int panel, site_iterator& found,
                              site_range range, std::set<long>& ambiguous) {
    if (panel == 2) {
        // A study side file against the study genotype sites: same labels,
        // no strand complement.
        for (auto s = range.first; s != range.second; ++s) {
            const std::string& q0 = s->second.p2_a0;
            const std::string& q1 = s->second.p2_a1;
            const bool match = q0 == q1 ? (a0 == a1 && a0 == q0) : same_pair(a0, a1, q0, q1);
            if (match) {
                found = s;
                return 1;
            }
        }
        return 0;
    }

    // A reference record: first against the study labels.
    bool any = false;
    for (auto s = range.first; s != range.second && !any; ++s) {
        const std::string& q0 = s->second.p2_a0;
        const std::string& q1 = s->second.p2_a1;
        // Equal study labels show just one allele, so a record carrying that allele is enough: A/A
        // fits A/G. No complement is tried here, so A/A does not fit T/C.
        const bool match = q0 == q1 ? (a0 == q0 || a1 == q0) : compatible_pair(a0, a1, q0, q1);
        if (match) {
            found = s;
            any = true;
        }
    }

    // Reads found, so it may be called only after a match. It records the position and warns; no
    // type is changed here.
    auto ambiguity = [&](const char* panel_words) {
        ambiguous.insert(found->first);
        warning("WARNING: Multiple SNPs at position " + stringify(found->first) + panel_words +
                found->second.rs_id +
                " in Panel 2. Due to this ambiguity, the Panel 2 SNP at this position will be "
                "converted to Type 3, which implies that it will not match any reference SNP nor "
                "inform the imputation.");
        return 0;
    };

    if (panel == 1) {
        if (!any) return 0;
        const snp& s = found->second;
        // The study site already has Panel 1 labels, so a second Panel 1 record claims the same
        // SNP.
        if (s.p1_a0 != absent || s.p1_a1 != absent)
            return ambiguity(" in Panel 1 have alleles that are compatible with those of SNP ");
        return 1;
    }

    if (any) {
        const snp& s = found->second;
        if (s.p1_a0 != absent || s.p1_a1 != absent) {
            const std::string& p0 = s.p1_a0;
            const std::string& p1 = s.p1_a1;
            // A Panel 0 record must also fit the Panel 1 labels already at the site. With study
            // A/A and Panel 1 A/G, a record A/C passes the study test through A but is turned away
            // here. One allele says too little about the strand, so that case demands the same
            // labels without a complement.
            const bool agrees = s.p2_a0 == s.p2_a1 ? same_pair(a0, a1, p0, p1)
                                                   : compatible_pair(a0, a1, p0, p1);
            if (!agrees) return 0;
        }
        // Tested after the agreement check, so a record that conflicts with Panel 1 is merely
        // unmatched and does not mark the position ambiguous.
        if (s.p0_a0 != absent || s.p0_a1 != absent)
            return ambiguity(" in Panel 0 have alleles that are compatible with those of SNP ");
        return 1;
    }

    // No study site fits: a Panel 0 record may join a Panel 1 site.
    for (auto s = range.first; s != range.second; ++s) {
        const std::string& p0 = s->second.p1_a0;
        const std::string& p1 = s->second.p1_a1;
        if (p0 == p1) {
            // Both labels absent means that Panel 1 has no data here; any other equal pair stops
            // the run.
            if (p0 == absent) continue;
            fail("ERROR: Found monomorphic allele labels in Panel 1 at position " +
                 stringify(s->first) + ".");
        }
        if (compatible_pair(a0, a1, p0, p1)) {
            found = s;
            return 1;
        }
    }
    return 0;
}

// Overwrites dst with src but keeps the data of the listed panels only. An empty set keeps
// everything, including the type of src.
void data::copy_snp(snp src, snp& dst, std::set<int> panels) {
    // Saved first because the whole-record assignment would overwrite it; phase_certainty stays
    // with the destination.
    std::vector<double> certainties = std::move(dst.phase_certainty);
    dst = std::move(src);
    dst.phase_certainty = std::move(certainties);
    if (panels.empty()) return;

    auto clear_entry = [](auto& per_panel, std::size_t i) {
        // Empties the entry but keeps its place, so the other panels' indexes do not shift.
        if (per_panel.size() > i) per_panel[i].clear();
    };
    for (int i = 0; i < 3; ++i) {
        if (panels.count(i)) continue;
        clear_entry(dst.haps, static_cast<std::size_t>(i));
        if (i == 0) {
            dst.p0_a0 = dst.p0_a1 = dst.p0_strand = absent;
            dst.p0_freq = -1.0;
            dst.ref_input_haps.clear();
        } else {
            // These vectors have no Panel 0 entry: Panel 1 is at 0 and Panel 2 at 1, whereas haps
            // is indexed by the panel number itself.
            const std::size_t g = static_cast<std::size_t>(i - 1);
            clear_entry(dst.gen_calls, g);
            clear_entry(dst.gen_probs, g);
            clear_entry(dst.geno_probs, g);
            if (i == 1) {
                dst.p1_a0 = dst.p1_a1 = dst.p1_strand = absent;
                dst.p1_freq = -1.0;
                dst.p1_phase_known.clear();
                dst.p1_in_known_haps.clear();
                dst.p1_init_set.clear();
            } else {
                dst.p2_a0 = dst.p2_a1 = dst.p2_strand = absent;
                dst.p2_freq = -1.0;
                dst.p2_phase_known.clear();
                dst.p2_in_known_haps.clear();
                dst.p2_init_set.clear();
                dst.missing_slot = 0;  // no missing study calls left to count
            }
        }
    }

    const bool p0 = dst.p0_a0 != absent, p1 = dst.p1_a0 != absent, p2 = dst.p2_a0 != absent;
    // -1 means that the remaining panels do not settle a new type, as when Panel 2 still has a
    // reference partner; the type copied from src then stands. Keeping only Panel 2 of a site with
    // study data gives 3.
    int t = -1;
    if (p2) {
        if (!p1 && !p0) t = 3;
    } else if (p1) {
        if (p0 || params.h.empty()) t = 1;
    } else if (p0) {
        t = 0;
    }
    if (t >= 0) {
        dst.type = dst.hap_type = t;
        dst.p1_masked = false;
    }
}
