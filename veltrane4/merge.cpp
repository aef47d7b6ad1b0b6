// Merging of study and reference sites by position and allele labels.
#include "data.hpp"

#include <cmath>
#include <iostream>

namespace {

// Exact match on one upper-case letter, so longer or lower-case labels fail.
bool is_base(const std::string& a) { return a == "A" || a == "C" || a == "G" || a == "T"; }

}  // namespace

// Result codes index the tallies in merge_haps: 0 study label not a base, 1 no fit, 2 same labels,
// 3 swapped, 4 flipped, 5 flipped and swapped. The merge inverts the study codes for 3 and 5 only.
int data::match(const std::string& s0, const std::string& s1, float fs, const std::string& r0,
                const std::string& r1, float fr, int strand, bool maf_align) {
    if (!is_base(s0) || !is_base(s1)) return 0;
    const bool rule = maf_align && strand == -1;
    const double ds = fs, dr = fr;
    // Flipping this pair never gives the same pair back, so labels alone settle the strand and
    // frequencies are not consulted.
    if (s0 != s1 && !ambiguous(s0, s1)) {
        int m = 1;
        if (s0 == r0) m = s1 == r1 ? 2 : 1;
        if (s0 == r1 && s1 == r0) m = 3;
        if (flip(s0) == r0 && flip(s1) == r1) m = 4;
        if (flip(s0) == r1 && flip(s1) == r0) m = 5;
        return m;
    }
    if (s0 != s1) {  // A/T or C/G
        if (!rule) {
            if (s0 == r0 && s1 == r1) return 2;
            if (s0 == r1 && s1 == r0) return 3;
            return 1;
        }
        // Labels fit on both strands, so the closer frequency decides: ds 0.9 against dr 0.2
        // differs by 0.7 as it stands but 0.1 when inverted, giving 5. A tie keeps 2.
        if (s0 == r0 && s1 == r1) return std::fabs(ds - dr) > std::fabs(1.0 - ds - dr) ? 5 : 2;
        // Here the unflipped reading is the one that inverts: ds 0.2, dr 0.25 gives 0.55 against
        // 0.05, so 4 and the codes stay.
        if (s0 == r1 && s1 == r0) return std::fabs(ds + dr - 1.0) > std::fabs(ds - dr) ? 4 : 3;
        return 1;
    }
    // Both study labels are the same base S.
    const std::string& S = s0;
    if (!rule) {
        if (S == r1) return 3;
        if (S == r0) return 2;
        return 1;
    }
    const std::string fS = flip(S);
    // The reference holds S and its flip, so either strand fits; ds 0 with dr 0.9 is nearer to 0.1
    // and gives 5.
    if ((r0 == S && r1 == fS) || (r0 == fS && r1 == S))
        return std::fabs(ds - (1.0 - dr)) < std::fabs(ds - dr) ? 5 : 2;
    int m = 1;
    if (S == r0) m = 2;
    if (S == r1) m = 3;
    if (fS == r1) m = 5;
    if (fS == r0) m = 4;
    return m;
}

void data::merge_haps() {
    std::cout << "combining reference and sample haplotypes\n";
    long c[7] = {0, 0, 0, 0, 0, 0, 0};
    // Work on a copy: ref_snps keeps its own types and ids.
    site_table table = ref_snps;
    const std::size_t S = static_cast<std::size_t>(n_sample_haps);

    for (auto& [pos, study] : sample_snps) {
        auto range = table.equal_range(pos);
        bool any_candidate = false, taken = false;
        for (auto it = range.first; it != range.second && !taken; ++it) {
            snp& ref = it->second;
            // Type 3 entries are study sites added by earlier turns of this loop, not reference
            // candidates.
            if (ref.type == 3) continue;
            any_candidate = true;
            const int k = match(study.a0, study.a1, study.freq, ref.a0, ref.a1, ref.freq, study.strand,
                                params.maf_align);
            if (k < 2) continue;
            taken = true;
            ++c[k];
            if (k == 3 || k == 5) {
                // The merged site keeps the reference's labels and frequency, so the study row is
                // inverted in place to code the same alleles. Codes must be 0 or 1.
                uint16_t* codes = sample_haps.data() + static_cast<std::size_t>(study.sample_index) * S;
                for (std::size_t h = 0; h < S; ++h) codes[h] = static_cast<uint16_t>(1 - codes[h]);
            }
            ref.id = study.id;
            ref.sample_index = study.sample_index;
            ref.strand = study.strand;
            ref.type = 2;
        }
        if (taken) continue;
        if (!any_candidate) {
            ++c[6];
        } else if (!is_base(study.a0) || !is_base(study.a1)) {
            ++c[0];
        } else {
            ++c[1];
        }
        study.type = 3;
        // Hinting at the range's end puts the site after the others at its position.
        table.emplace_hint(range.second, pos, study);
    }

    n_type2 = n_type3 = n_interval_snps = 0;
    for (const auto& [pos, s] : table) {
        const bool inside = pos >= interval_start && pos <= interval_end;
        // Outside the interval only matched sites stay; both interval ends count as inside.
        if (!inside && s.type != 2) continue;
        merged_snps.emplace_hint(merged_snps.end(), pos, s);
        if (inside) ++n_interval_snps;
        if (s.type == 2) ++n_type2;
        if (s.type == 3) ++n_type3;
    }

    // Study-only tallies predate the interval cut, so they can exceed n_type3.
    std::cout << " --#SNPs merged between sample and reference = " << c[2] + c[3] + c[4] + c[5] << "\n"
              << "    --no allele swap + no flip = " << c[2] << "\n"
              << "    --alleles swapped + no flip = " << c[3] << "\n"
              << "    --no allele swap + flipped = " << c[4] << "\n"
              << "    --alleles swapped + flipped = " << c[5] << "\n"
              << " --#snps in sample haplotypes only = " << c[0] + c[1] + c[6] << "\n"
              << "    --position match but no allele match = " << c[0] + c[1] << "\n"
              << " --total number of snps in region (after removal of type 1 and type 3 snps in buffer) = "
              << merged_snps.size() << "\n"
              << " --total number of Type 2 snps in region = " << n_type2 << "\n"
              << " --total number of Type 3 snps in region = " << n_type3 << "\n"
              << " --total number of imputed snps in region = " << n_interval_snps << "\n\n";
}
