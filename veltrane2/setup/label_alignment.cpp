// Allele-label alignment: where a panel's two labels stand in the reverse
// order of the reference's, that panel's coding at the site is reversed, so
// that every panel's codes 0 and 1 name the same alleles as the reference's.
// Then, with a reference panel, the typed sites whose allele pairs still
// differ are removed. Panel 0 is never re-coded: its labels define the coding
// wherever it has the site.
#include <iterator>
#include <utility>

#include "setup/setup_steps.h"

namespace {

const std::string absent = "*";

// An unknown frequency (-1) stays unknown.
void complement(double& freq) {
    if (freq >= 0.0 && freq <= 1.0) freq = 1.0 - freq;
}

// Haplotype codes 0 and 1 exchanged; a missing code stays missing.
void invert_haps(std::vector<std::uint8_t>& row) {
    for (std::uint8_t& a : row)
        if (a <= 1) a = static_cast<std::uint8_t>(1 - a);
}

// Genotype calls counted in the other allele; no-calls stay.
void invert_calls(std::vector<std::uint8_t>& row) {
    for (std::uint8_t& g : row)
        if (g <= 2) g = static_cast<std::uint8_t>(2 - g);
}

// P(0) and P(2) of every stored triple exchanged.
template <typename T>
void reverse_triples(std::vector<T>& row) {
    for (std::size_t i = 0; i + 2 < row.size(); i += 3) std::swap(row[i], row[i + 2]);
}

template <typename Rows>
auto* row_of(Rows& rows, std::size_t i) {
    return rows.size() > i ? &rows[i] : nullptr;
}

// The reference labels of a site: Panel 0's when it has both, else Panel 1's.
struct reference_labels {
    int panel = -1;  // -1: none
    const std::string* r0 = nullptr;
    const std::string* r1 = nullptr;
};

reference_labels reference_of(const snp& s) {
    if (s.p0_a0 != absent && s.p0_a1 != absent) return {0, &s.p0_a0, &s.p0_a1};
    if (s.p1_a0 != absent && s.p1_a1 != absent) return {1, &s.p1_a0, &s.p1_a1};
    return {};
}

// Whether a panel's labels fail to name the reference pair.
bool mismatched(const std::string& a0, const std::string& a1, const std::string& r0,
                const std::string& r1) {
    if (a0 != a1) return allele_comb(a0, a1) != allele_comb(r0, r1);
    return a0 != r0 && a0 != r1;
}

}  // namespace

bool labels_reversed(const std::string& a0, const std::string& a1, const std::string& r0,
                     const std::string& r1) {
    if (a0 != a1) return a0 == r1 && a1 == r0;
    return a0 == r1;
}

void recode_panel2(snp& s) {
    std::swap(s.p2_a0, s.p2_a1);
    complement(s.p2_freq);
    // Every stored code of the panel is turned, whatever kind was kept.
    if (auto* calls = row_of(s.gen_calls, 1)) invert_calls(*calls);
    if (auto* triples = row_of(s.gen_probs, 1)) reverse_triples(*triples);
    if (auto* triples = row_of(s.geno_probs, 1)) reverse_triples(*triples);
    if (auto* haps = row_of(s.haps, 2)) invert_haps(*haps);
    s.gpanel_flags[2] = true;
}

void recode_panel1(data& run, snp& s) {
    std::swap(s.p1_a0, s.p1_a1);
    complement(s.p1_freq);
    // Panel 1 genotypes from hap-sample input, or from Panel 0 at a site
    // Panel 1 lacks, are not its own data.
    if (run.params.hap_samp_in_g_ref == "NULL" && !s.p1_masked) {
        if (auto* calls = row_of(s.gen_calls, 0)) invert_calls(*calls);
        if (auto* triples = row_of(s.gen_probs, 0)) reverse_triples(*triples);
        if (auto* triples = row_of(s.geno_probs, 0)) reverse_triples(*triples);
    }
    if (auto* haps = row_of(s.haps, 1)) invert_haps(*haps);
    s.gpanel_flags[1] = true;
}

void align_allele_labels(data& run) {
    const parameters& p = run.params;
    const bool panel1 = run.has_panel1();
    run.say("\n-aligning allele labels between panels\n");
    for (auto& [position, s] : run.snps) {
        if (s.type != 1 && s.type != 2) continue;
        const reference_labels r = reference_of(s);
        if (r.panel < 0) continue;
        if (s.type == 2 && labels_reversed(s.p2_a0, s.p2_a1, *r.r0, *r.r1)) recode_panel2(s);
        if (r.panel == 0 && panel1 && labels_reversed(s.p1_a0, s.p1_a1, s.p0_a0, s.p0_a1))
            recode_panel1(run, s);
    }

    if (!p.remove || run.type_bound != 3) return;
    run.say("\n-removing non-aligned genotyped SNPs\n");
    long sites = 0, removed = 0;
    auto removal = [&](const std::string& rs_id, long position, const std::string& panel,
                       const std::string& pair, int reference, const std::string& reference_pair) {
        ++removed;
        run.say(" --removing SNP " + rs_id + " at position " + run.stringify(position) + ": Panel " +
                panel + " alleles " + pair + " != Panel " + run.stringify(reference) + " alleles " +
                reference_pair + "\n");
    };
    // Erasing in place keeps the order and keys of the other sites.
    for (auto it = run.snps.begin(); it != run.snps.end();) {
        const long position = it->first;
        const snp& s = it->second;
        bool drop = false;
        if (s.type == 1 || s.type == 2) {
            const reference_labels r = reference_of(s);
            if (r.panel < 0) {
                drop = true;  // silently: no reference to align to
            } else {
                ++sites;
                const std::string cr = allele_comb(*r.r0, *r.r1);
                if (s.type == 2 && mismatched(s.p2_a0, s.p2_a1, *r.r0, *r.r1)) {
                    removal(s.rs_id, position, "2", allele_comb(s.p2_a0, s.p2_a1), r.panel, cr);
                    drop = true;
                } else if (r.panel == 0 && panel1 && mismatched(s.p1_a0, s.p1_a1, s.p0_a0, s.p0_a1)) {
                    removal(s.rs_id, position, "1", allele_comb(s.p1_a0, s.p1_a1), 0, cr);
                    drop = true;
                }
            }
        }
        it = drop ? run.snps.erase(it) : std::next(it);
    }
    run.say(" --removed " + run.stringify(removed) + " out of " + run.stringify(sites) +
            " SNPs with data in multiple panels\n");
}
