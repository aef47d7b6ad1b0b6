// The merged reference panel of a run that merges Panel 0 and Panel 1
// ("-merge_ref_panels_output_ref" / "-merge_ref_panels_output_gen"): the
// current alleles of both panels after the MCMC filled their missing
// alleles, as a reference HAP file with its LEGEND file, or as a GEN file of
// hard genotype calls (Panel 0 haplotypes paired in order, then the Panel 1
// individuals).
#include <algorithm>
#include <string>
#include <vector>

#include "data.h"
#include "input/individual_rows.h"
#include "output/result_file.h"
#include "output/result_window.h"

namespace {

// The Panel 1 columns of a merged line: the haplotype rows of one
// individual, the second -1 for a haploid one.
std::vector<hap_slots> panel1_columns(const data& run) {
    std::vector<hap_slots> columns;
    const std::size_t n = static_cast<std::size_t>(std::max(run.n_inds_panel1, 0));
    for (std::size_t i = 0; i < n; ++i) columns.push_back(individual_rows(run, 0, i));
    // A haplotype Panel 1 (a second "-h" file) of odd size has one haplotype
    // that no individual owns: it is written as a haploid individual rather
    // than dropped.
    const long h1 = run.n_haps_panel1;
    if (run.params.g_ref == "NULL" && !run.chrx_haploid_males && h1 % 2 == 1 && h1 == 2 * static_cast<long>(n) + 1)
        columns.push_back({h1 - 1, -1});
    return columns;
}

// Walks the sites the merged files hold, in position order: those of the
// genotype window (the buffer only with "-include_buffer_in_output", not
// with "-include_buffer_in_output_haps_only") whose type is not the type
// bound.
template <class Visit>
void for_each_merged_site(data& run, Visit&& visit) {
    const result_window window = genotype_window(run);
    bool done = false;
    run.for_each_site([&](long position, const snp& s) {
        if (done || position < window.first) return;
        if (position > window.last) {
            done = true;
            return;
        }
        if (s.type != run.type_bound) visit(position, s);
    });
}

// The allele (0 or 1) of row `row` of panel `panel` at a site; a row the
// MCMC left without an allele is an internal fault that would corrupt the
// panel.
int merged_allele(data& run, const snp& s, long position, std::size_t panel, long row) {
    if (row >= 0 && panel < s.haps.size() && static_cast<std::size_t>(row) < s.haps[panel].size()) {
        const int a = s.haps[panel][static_cast<std::size_t>(row)];
        if (a == 0 || a == 1) return a;
    }
    run.fail("ERROR: The merged reference panel has no allele for haplotype " + run.stringify(row + 1) +
             " of Panel " + run.stringify(static_cast<int>(panel)) + " at position " + run.stringify(position) +
             ". Please contact the authors for assistance.");
}

const char* call_of(int copies) { return copies == 0 ? " 1 0 0" : copies == 1 ? " 0 1 0" : " 0 0 1"; }

}  // namespace

void data::output_merged_ref() {
    const parameters& p = params;
    result_file haps(*this, p.merge_ref_panels_output_ref + ".hap", p.o_gz);
    result_file legend(*this, p.merge_ref_panels_output_ref + ".legend", p.o_gz);
    legend.write("id position a0 a1\n");

    const std::vector<hap_slots> columns = panel1_columns(*this);
    const long h0 = std::max(n_haps_panel0, 0);
    std::string line;
    for_each_merged_site(*this, [&](long position, const snp& s) {
        legend.write(s.rs_id + ' ' + std::to_string(position) + ' ' + s.p0_a0 + ' ' + s.p0_a1 + '\n');
        line.clear();
        for (long h = 0; h < h0; ++h) {
            if (h > 0) line += ' ';
            line += static_cast<char>('0' + merged_allele(*this, s, position, 0, h));
        }
        for (const hap_slots& c : columns) {
            line += ' ';
            line += static_cast<char>('0' + merged_allele(*this, s, position, 1, c.first));
            line += ' ';
            line += c.second < 0 ? '-' : static_cast<char>('0' + merged_allele(*this, s, position, 1, c.second));
        }
        line += '\n';
        haps.write(line);
    });
    haps.close();
    legend.close();
}

void data::output_merged_gen() {
    const parameters& p = params;
    if (n_haps_panel0 % 2 != 0) {
        warning("WARNING: The -merge_ref_panels_output_gen option cannot produce a .gen file for the merged "
                "reference panel when Panel 0 contains an odd number of haplotypes (" +
                stringify(n_haps_panel0) + ")");
        return;
    }
    result_file gen(*this, p.merge_ref_panels_output_gen + ".gen", p.o_gz);
    const std::vector<hap_slots> columns = panel1_columns(*this);
    const long h0 = std::max(n_haps_panel0, 0);
    std::string line;
    for_each_merged_site(*this, [&](long position, const snp& s) {
        line.clear();
        append_site_fields(line, position, s, {s.p0_a0, s.p0_a1});
        for (long h = 0; h + 1 < h0; h += 2)
            line += call_of(merged_allele(*this, s, position, 0, h) + merged_allele(*this, s, position, 0, h + 1));
        for (const hap_slots& c : columns) {
            const int first = merged_allele(*this, s, position, 1, c.first);
            line += c.second < 0 ? call_of(2 * first) : call_of(first + merged_allele(*this, s, position, 1, c.second));
        }
        line += '\n';
        gen.write(line);
    });
    gen.close();
}
