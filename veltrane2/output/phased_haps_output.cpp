// The phased haplotypes file of a "-phase" run ("-o" followed by "_haps"):
// one HAPS line per written site, the site's identifiers, position and
// allele labels, then the two alleles of every study individual ("-" for the
// missing second haplotype of a chromosome X male, starred codes for the
// unphased genotypes of study-only sites).
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "data.h"
#include "input/individual_rows.h"
#include "output/result_file.h"
#include "output/result_window.h"

namespace {

struct haps_column {
    std::size_t first;
    long second;  // -1: no second haplotype
};

// The index of the largest input probability of individual i (the first of
// equal ones); the hard call where the site keeps no probabilities.
int likeliest_input_genotype(const snp& s, std::size_t i) {
    if (s.gen_probs.size() >= 2 && 3 * i + 2 < s.gen_probs[1].size()) {
        const float* g = &s.gen_probs[1][3 * i];
        int best = 0;
        if (g[1] > g[best]) best = 1;
        if (g[2] > g[best]) best = 2;
        return best;
    }
    if (s.gen_calls.size() >= 2 && i < s.gen_calls[1].size() && s.gen_calls[1][i] <= 2) return s.gen_calls[1][i];
    return 0;
}

}  // namespace

void data::output_phased_haps() {
    const parameters& p = params;
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(p.nind, 0)), static_cast<std::size_t>(std::max(n_inds_panel2, 0)));
    bool all_known = true;
    std::vector<haps_column> columns(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!(i < phase_known_panel2.size() && phase_known_panel2[i])) all_known = false;
        const hap_slots rows = individual_rows(*this, 1, i);
        columns[i] = {static_cast<std::size_t>(rows.first), rows.second};
    }
    const bool dash = chrx_haploid_males && !p.haploid_g;
    const bool write_unphased = p.include_unphased_sites_in_output_haps;

    // Sites of types 0 and 1 are written when every study individual is
    // phase-known, from the alleles some samplers leave there (the fixed
    // phasing of -known_haps_g, the draws of a first stage). Where none was
    // left at any such site (haploid or hap-sample-read individuals with no
    // such step), the file keeps to the typed sites, with a warning, instead
    // of stopping at the first missing allele; a site left with some
    // alleles and not others is still a fault of the run.
    bool imputed_alleles = all_known && !p.mc_vazuri;
    if (imputed_alleles && !columns.empty()) {
        bool any = false;
        for_each_written_site(*this, haplotype_window(*this), [&](long, const snp& s) {
            if (any || s.type >= 2 || s.haps.size() < 3) return;
            const std::vector<std::uint8_t>& row = s.haps[2];
            for (const haps_column& c : columns)
                if (c.first < row.size() && row[c.first] <= 1) any = true;
        });
        if (!any) {
            imputed_alleles = false;
            warning("WARNING: The phased haplotypes file [" + p.o + "_haps] holds the typed sites only: this run "
                    "drew no haplotype alleles at the imputed sites of its phase-known study individuals.");
        }
    }

    result_file out(*this, p.o + "_haps", p.o_gz);
    std::string line;
    for_each_written_site(*this, haplotype_window(*this), [&](long position, const snp& s) {
        const int t = s.type;
        const bool study_only = t == type_bound;
        if (study_only && !p.use_prephased_g && !write_unphased) return;
        if (t < 2 && !p.mc_vazuri && !imputed_alleles) return;

        line.clear();
        append_site_fields(line, p, position, s);
        if (!study_only || p.use_prephased_g) {
            const std::vector<std::uint8_t>* row = s.haps.size() >= 3 ? &s.haps[2] : nullptr;
            const auto allele = [&](std::size_t r) {
                if (row == nullptr || r >= row->size() || (*row)[r] > 1)
                    fail("ERROR: The phased haplotypes file has no allele for haplotype " + stringify(static_cast<long>(r + 1)) +
                         " at SNP position " + stringify(position) + ". Please contact the authors for assistance.");
                return static_cast<char>('0' + (*row)[r]);
            };
            for (const haps_column& c : columns) {
                line += ' ';
                line += allele(c.first);
                if (c.second >= 0) {
                    line += ' ';
                    line += allele(static_cast<std::size_t>(c.second));
                } else if (dash) {
                    line += " -";
                }
            }
        } else {
            static const char* const starred[3] = {" 0* 0*", " 0* 1*", " 1* 1*"};
            for (std::size_t i = 0; i < n; ++i) line += starred[likeliest_input_genotype(s, i)];
        }
        line += '\n';
        out.write(line);
    });
    out.close();
}
