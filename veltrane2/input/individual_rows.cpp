/*
 * Maps an individual to its haplotype rows: one per individual in a haploid study, hap_index on
 * chromosome X where males take a single row, otherwise rows 2i and 2i+1.
 */
#include "input/individual_rows.h"

#include "data.h"

hap_slots individual_rows(const data& run, std::size_t row, std::size_t i) {
    const long k = static_cast<long>(i);
    if (row == 1 && run.params.haploid_g) return {k, -1};
    if (run.chrx_haploid_males) {
        const long first = row < run.hap_index.size() && i < run.hap_index[row].size()
                               ? run.hap_index[row][i]
                               : 2 * k;
        const bool male = row < run.sex.size() && i < run.sex[row].size() && run.sex[row][i] == 1;
        return {first, male ? -1 : first + 1};
    }
    return {2 * k, 2 * k + 1};
}
