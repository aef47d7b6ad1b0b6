// Which sites the per-site result files write, the allele labels of a result
// line and the way they print a probability: one rule shared by the imputed
// genotypes, the info tables, the allele probabilities and the per-iteration
// files, so that their lines stay aligned site for site.
#pragma once

#include <cstddef>
#include <string>

#include "data.h"

// A window of base-pair positions; both ends belong to it.
struct result_window {
    long first = 0;
    long last = -1;
    bool contains(long position) const { return position >= first && position <= last; }
};

// The window of the imputed-genotype file and of the writers that follow it
// (info tables, accuracy block, allele probabilities, count and copy files):
// the interval with its buffer with "-include_buffer_in_output" unless
// "-include_buffer_in_output_haps_only" keeps the buffer to the haplotypes;
// otherwise the "-int" interval.
result_window genotype_window(const data& run);
// The window of the phased haplotypes and of the stored per-site results:
// the interval with its buffer whenever "-include_buffer_in_output" is in
// effect (which "-include_buffer_in_output_haps_only" also puts in effect).
result_window haplotype_window(const data& run);

// Whether sites of this type are written (an output type of the run).
bool written_type(const data& run, int type);

// Calls visit(position, record) for every site of a written type inside the
// window, in table order (equal positions in insertion order), whether the
// table is still the map or already frozen; the walk stops at the first site
// beyond the window.
template <class Visit>
void for_each_written_site(data& run, const result_window& window, Visit&& visit) {
    auto step = [&](long position, snp& s) {
        if (position < window.first || !written_type(run, s.type)) return true;
        if (position > window.last) return false;
        visit(position, s);
        return true;
    };
    if (run.sites_frozen) {
        for (std::size_t k = 0; k < run.sites.size(); ++k)
            if (!step(run.site_positions[k], run.sites[k])) return;
    } else {
        for (auto it = run.snps.lower_bound(window.first); it != run.snps.end(); ++it)
            if (!step(it->first, it->second)) return;
    }
}

// The two allele labels of a result line, by site type: type 0 from Panel 0;
// type 1 from Panel 0 when a "-h" file was given, else Panel 1; type 2 from
// Panel 0 when a "-h" file was given, else Panel 1 with "-g_ref", else the
// study panel; type 3 (and any other) from the study panel.
struct allele_labels {
    const std::string& a0;
    const std::string& a1;
};
allele_labels result_labels(const parameters& p, const snp& s);
// The same rule for a site taken as of type `type` (the allele probabilities
// choose their labels by the haploid site type).
allele_labels result_labels(const parameters& p, const snp& s, int type);
// Appends the five leading fields of a result line (site identifier, rs
// identifier, position, the two allele labels by type), blank-separated.
void append_site_fields(std::string& line, const parameters& p, long position, const snp& s);
// The same with the labels given.
void append_site_fields(std::string& line, long position, const snp& s, const allele_labels& labels);

// Appends v in fixed notation with d decimals (the text of printf "%.*f";
// a negative d gives none).
void append_fixed(std::string& out, double v, int decimals);

// The probability printing rule of the result files, with d decimals ("-outdp")
// and e = 10^-d: a value below e prints "0", else one above 1 - e prints "1",
// else fixed-point with exactly d decimals.
class probability_printer {
public:
    explicit probability_printer(int decimals);
    double low() const { return low_; }    // e
    double high() const { return high_; }  // 1 - e
    // Appends the text of v to `out`.
    void append(std::string& out, double v) const;
    std::string text(double v) const;

private:
    int decimals_;
    double low_, high_;
};
