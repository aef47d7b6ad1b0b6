// Working state of the two switch-rate walks (data::set_switch_rates and
// data::set_switch_rates_for_hole_filling): the current value of every
// transition table, and the chain of sites of one level.
#pragma once

#include <array>

#include "data.h"
#include "setup/model_tables.h"

// The current value of every per-site transition table, laid out as in `snp`.
struct site_transitions {
    decltype(snp::trans_haploid) trans_haploid{};
    decltype(snp::no_switch_haploid) no_switch_haploid{};
    decltype(snp::trans_diploid) trans_diploid{};
    decltype(snp::trans_diploid_single) trans_diploid_single{};
    decltype(snp::trans_diploid_stay) trans_diploid_stay{};
    decltype(snp::trans_diploid_product) trans_diploid_product{};
    decltype(snp::trans_diploid_unordered) trans_diploid_unordered{};

    void copy_haploid_to(snp& s) const;
    void copy_diploid_to(snp& s) const;
};

// Writes one step of haploid kind [c][d], or of diploid kind x (0 Panel 1,
// 1 Panel 2), into a site record or the working tables.
template <class Tables>
void put_haploid(Tables& tables, int c, int d, const haploid_step& t) {
    tables.trans_haploid[c][d] = {t.stay, t.move};
    tables.no_switch_haploid[c][d] = t.no_switch;
}
template <class Tables>
void put_diploid(Tables& tables, int x, const diploid_step& t) {
    tables.trans_diploid[x] = t.trans;
    tables.trans_diploid_single[x] = t.single;
    tables.trans_diploid_stay[x] = t.stay;
    tables.trans_diploid_product[x] = t.product;
    tables.trans_diploid_unordered[x] = t.unordered;
}

// The sites of one level in position order: the last one seen.
struct level_chain {
    bool started = false;
    long position = 0;
    double gen_pos = 0.0;

    // The distance from the last site of the chain to `s` at `position`; a
    // negative one is replaced and reported as a warning.
    double step_to(data& run, long position, const snp& s);
    void advance(long position, const snp& s);
};
