// Initial haplotypes of the study panel ("-hap_init_g"): a HAPS-layout file
// whose rows give the study sites already read a starting phase. A row never
// adds a site; each individual's pair is stored where it agrees with the
// individual's genotype call, and flagged in the site's p2_init_set.
#include <algorithm>
#include <limits>

#include "data.h"
#include "input/input_checks.h"
#include "input/input_lines.h"

namespace {

// A genotype spelled with the site's labels: one label for a haploid
// individual, two for a diploid one.
std::string spelled(int g, bool haploid, const std::string& l0, const std::string& l1) {
    // Genotypes count the second label, and a haploid allele is doubled, so only 0 and 2 are valid
    // for a haploid individual. With labels A and G, 2 spells "G" when haploid and "GG" when
    // diploid.
    if (haploid) return g == 0 ? l0 : g == 2 ? l1 : "X";
    switch (g) {
        case 0: return l0 + l0;
        case 1: return l0 + l1;
        case 2: return l1 + l1;
        default: return "X";
    }
}

}  // namespace

// Walks the file and the site table by position. Each row with a compatible site builds a complete
// new allele row, which replaces the site's Panel 2 haplotypes; the genotype calls are only read,
// to check each pair.
void data::read_initial_haps() {
    const parameters& p = params;
    const std::string& file = p.hap_init_g;
    const std::vector<bool>& mask = reading.sample_mask;
    say("\n-reading initial Panel 2 haplotypes from -hap_init_g file\n --filename=[" + file + "]\n");
    input_lines lines(*this, "Panel 2 initial haplotypes file");
    bool any_row = false;
    std::size_t width = 0;
    const std::size_t n = open_study_haps(lines, file, "-hap_init_g", any_row, width);
    // The file holds every individual, excluded ones too, so with a mask n must match the mask's
    // length. Without one, nobody is excluded and n must equal the panel itself.
    if (mask.empty() && static_cast<long>(n) != n_inds_panel2)
        fail("ERROR: The number of individuals in the Panel 2 initial haplotypes file (" +
             stringify(static_cast<long>(n)) +
             ") does not match the number of individuals in the Panel 2 genotypes file (" +
             stringify(n_inds_panel2) + ").");
    if (!mask.empty() && n != mask.size())
        fail("ERROR: The number of individuals in the Panel 2 initial haplotypes file (" +
             stringify(static_cast<long>(n)) +
             ") does not match the number of individuals in the sample file (" +
             stringify(static_cast<long>(mask.size())) + ").");
    const std::size_t kept = n - static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));

    const std::size_t hap_slots = static_cast<std::size_t>(n_haps_panel2);
    const std::size_t step = p.haploid_g ? 1 : 2;
    std::vector<std::uint8_t> init_hap_alleles;
    long read = 0, updated = 0, bad_sites = 0, bad_genotypes = 0;
    long previous = std::numeric_limits<long>::min();
    // The first row is already loaded when the loop starts, so the loop tests any_row before it
    // calls next().
    for (bool more = any_row; more; more = lines.next()) {
        long position = 0;
        const region_place where = place_row(*this, lines, width, previous, position);
        if (where == region_place::before) continue;
        if (where == region_place::beyond) break;
        ++read;
        std::string a0, a1;
        read_allele_labels(*this, lines, 3, a0, a1);
        const site_range range = snps.equal_range(position);
        // A row at a position without a site is passed over silently; it counts as read but not as
        // incompatible.
        if (range.first == range.second) continue;
        site_iterator found = snps.end();
        // The size test matters as much as the alleles: the new row has hap_slots entries and must
        // match the row it replaces.
        if (find_compatible_snp(a0, a1, 2, found, range, multi_match_posns) != 1 ||
            found->second.haps[2].size() != hap_slots) {
            ++bad_sites;
            warning("WARNING: The -hap_init_g alleles " + a0 + a1 +
                    " are not compatible with the -g alleles at position " + stringify(position) +
                    "; the -hap_init_g info will be ignored at this SNP.");
            continue;
        }
        ++updated;
        snp& m = found->second;
        // True when the file names the site's labels in reverse order. With A G in the file and G
        // A at the site, the file's 0 means A, the site's allele 1, so both alleles are flipped
        // below.
        const bool swap = !(a0 == m.p2_a0 && a1 == m.p2_a1) && a0 == m.p2_a1 && a1 == m.p2_a0;
        // 2 is neither allele and marks a slot without an accepted initial value. It stays
        // wherever an individual is skipped below.
        init_hap_alleles.assign(hap_slots, 2);
        m.p2_init_set.assign(kept, false);
        const bool compare_calls = !p.prob_g;

        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!mask.empty() && mask[i]) continue;
            // `i` counts the individuals of the file and selects the columns; `rank` counts the
            // retained ones and indexes sexes, calls, slots and flags. If individual 0 is
            // excluded, individual 1 has rank 0.
            const std::size_t rank = k++;
            const std::string_view h1 = lines.field(5 + step * i);
            // Fields 0 to 4 precede the alleles. Diploid individual 3 has fields 11 and 12; in a
            // haploid study it has field 8 alone, and the next field belongs to another
            // individual, hence the placeholder.
            const std::string_view h2 = p.haploid_g ? std::string_view(".") : lines.field(6 + step * i);
            const int s = chrx_haploid_males ? study_sex(rank) : 0;
            const bool haploid = s == 1 || p.haploid_g;
            if (s == 2 && (h1 == "-" || h2 == "-"))
                fail("ERROR: Individual " + stringify(static_cast<long>(i + 1)) +
                     " (1-indexed) is marked as female but has a '-' allele, which is reserved for "
                     "males.");
            const bool h1_ok = h1 == "0" || h1 == "1", h2_ok = h2 == "0" || h2 == "1";
            // A haploid individual needs only its first allele. A pair with one unusable allele is
            // dropped whole, never half stored.
            if (!h1_ok || (!haploid && !h2_ok)) continue;
            int a = h1[0] - '0';
            int b = haploid ? -1 : h2[0] - '0';
            if (swap) {
                a = 1 - a;
                if (!haploid) b = 1 - b;
            }
            const std::size_t slot = study_hap_slot(rank);
            // Covers both writes below. With 4 haplotypes, slot 3 is accepted for a haploid
            // individual but not for a diploid one, whose second allele would land in slot 4.
            if (slot + (haploid ? 0 : 1) >= hap_slots)
                fail("ERROR: Individual " + stringify(static_cast<long>(i + 1)) + " on line " +
                     stringify(lines.line_number()) + " of the Panel 2 initial haplotypes file [" + file +
                     "] has no haplotype slot among the " + stringify(n_haps_panel2) +
                     " Panel 2 haplotypes.");
            if (compare_calls && rank < m.gen_calls[1].size()) {
                // Doubling puts a haploid allele on the scale of the calls: allele 1 compares as
                // 2, while a diploid 0 and 1 give 1. A call of 3 accepts any initial genotype.
                const int initial = haploid ? 2 * a : a + b;
                const int call = m.gen_calls[1][rank];
                if (initial != call && call != 3) {
                    ++bad_genotypes;
                    warning("WARNING: The -hap_init_g genotype " + spelled(initial, haploid, m.p2_a0, m.p2_a1) +
                            " is not compatible with the -g genotype " +
                            (call <= 2 ? spelled(call, false, m.p2_a0, m.p2_a1) : std::string("XX")) +
                            " for sample " + stringify(static_cast<long>(rank + 1)) +
                            " (1-indexed) at SNP " + m.rs_id + " (position " + stringify(position) +
                            "); the -hap_init_g info will be ignored at this genotype.");
                    continue;
                }
            }
            init_hap_alleles[slot] = static_cast<std::uint8_t>(a);
            if (!haploid) init_hap_alleles[slot + 1] = static_cast<std::uint8_t>(b);
            m.p2_init_set[rank] = true;
        }
        // Done once per site, after all individuals. The old alleles land in the scratch vector,
        // which the next assign overwrites.
        m.haps[2].swap(init_hap_alleles);
    }

    std::string report = " --read " + stringify(read) + " SNPs in the analysis interval+buffer region\n";
    if (updated > 0) report += " --updated " + stringify(updated) + " existing SNPs with initial haplotype info\n";
    if (bad_sites > 0)
        report += "   --ignored " + stringify(bad_sites) + " SNPs with incompatible alleles in -g file\n";
    if (bad_genotypes > 0)
        report += "   --ignored " + stringify(bad_genotypes) + " genotypes with incompatible values in -g file\n";
    say(report);
}
