// The site record of veltrane2 and what works on labels and sites without the
// run object: the packed haplotype samples of a site, the record shared by
// the three panels, the site-table iterators and the allele-label helpers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "alleles.hpp"
#include "site_rows.h"

// Stored haplotype samples of one site: for each slot (a study individual)
// and each of its two haplotypes one bit per stored iteration, packed in one
// array so that a site costs one allocation however many individuals it has.
class sample_bits {
public:
    // `slots` slots of `rows` rows (1 or 2: haploid or diploid slots) of
    // `iterations` bits, all clear; without `rows`, two rows.
    void resize(std::size_t slots, int rows, std::size_t iterations);
    void resize(std::size_t slots, std::size_t iterations) { resize(slots, 2, iterations); }
    bool get(std::size_t slot, int hap, std::size_t iteration) const;
    void set(std::size_t slot, int hap, std::size_t iteration, bool value);
    // Bits `first` .. `first` + 63 of one row as one word (bit j = iteration
    // first + j); iterations past the row's end read as 0.
    std::uint64_t word(std::size_t slot, int hap, std::size_t first) const;
    std::size_t slots() const { return slots_; }
    int rows() const { return rows_; }
    std::size_t iterations() const { return iterations_; }
    std::size_t words() const { return words_.size(); }

private:
    std::size_t index(std::size_t slot, int hap, std::size_t iteration) const {
        return (slot * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(hap)) * iterations_ + iteration;
    }
    std::size_t slots_ = 0;
    int rows_ = 2;
    std::size_t iterations_ = 0;
    std::vector<std::uint64_t> words_;
};

// One site across the three panels. Panel 0 = reference haplotypes, Panel 1 =
// second reference panel, Panel 2 = study panel. A panel lacks the site when
// its allele-0 label is "*" (all three labels "*", frequency -1.0).
//
// Per-panel vectors have three entries ([0] Panel 0, [1] Panel 1, [2]
// Panel 2); per-genotype-panel vectors two ([0] Panel 1, [1] Panel 2).
// Alleles and genotype calls are single bytes; genotype-probability triples
// are stored flat, three values per individual (individual i at 3i .. 3i+2).
struct snp {
    // What the diploid sweeps and walks read at every site they visit, kept
    // together at the head of the record: a visit then touches five cache
    // lines of it rather than eight or more scattered over its 1.8 kB.
    int type = -1;
    int hap_type = -1;
    // -mem_save_1: bit (d, c, k) set = the sweep of that kind keeps its
    // forward values here (checkpoints.h; data::checkpoint_shape says which
    // bits exist). All clear at a site no sweep keeps.
    std::uint32_t checkpoint_flags = 0;
    int dip_state_1 = -1, dip_state_2 = -1;
    double fwd_scale = 1.0;
    std::vector<std::vector<std::uint8_t>> haps;  // per panel, per haplotype row: 0, 1 (2 = missing)
    std::vector<std::vector<std::uint8_t>> gen_calls;  // per genotype panel: 0, 1, 2; 3 = no call
    // Per genotype panel, 3 per individual: the emission weight of the input
    // probabilities given 0, 1, 2 copies of allele 1 in the copying states.
    std::vector<std::vector<double>> geno_probs;
    std::vector<double> fwd_dip;  // pair matrix kept by the diploid forward sweep (pair_steps.h layout)
    // Diploid transition weights into this site (indexed as the others below).
    std::array<std::array<double, 3>, 2> trans_diploid{};
    std::array<std::array<double, 2>, 2> trans_diploid_stay{};    // pair kept: two states, one state twice
    std::array<std::array<double, 2>, 2> trans_diploid_single{};  // one chain: stay, move
    std::vector<bool> p2_phase_known;

    std::string rs_id;
    std::string snp_id;  // "---" for a site known from a legend only
    double map_position = 0;  // model units: 0.04 * Ne * cM
    std::vector<std::uint8_t> ref_input_haps;  // Panel 0 as read: 0, 1, 2 = missing
    std::string p0_a0, p0_a1, p0_strand;
    double p0_freq = -1.0;
    std::array<bool, 3> gpanel_flags{{false, false, false}};  // per panel: alleles swapped
    bool write_iter_counts = false;
    std::vector<std::vector<float>> gen_probs;     // per genotype panel, 3 per individual
    std::string p2_a0, p2_a1, p2_strand;
    double p2_freq = -1.0;
    std::string p1_a0, p1_a1, p1_strand;
    double p1_freq = -1.0;
    bool p1_masked = false;
    bool ref_masked = false;
    // Transition weights of the copying model for the step from the previous
    // site of each update kind's level into this one (data::set_switch_rates).
    // Haploid kinds by [panel updated][panel drawn from]; diploid kinds by
    // [0 Panel 1, 1 Panel 2]; indices i, j, u, v: 0 same state, 1 another.
    std::array<std::array<std::array<double, 2>, 3>, 3> trans_haploid{};  // stay, move to one state
    std::array<std::array<double, 3>, 3> no_switch_haploid{};
    std::array<std::array<std::array<double, 2>, 2>, 2> trans_diploid_product{};  // [x][i][j]
    std::array<std::array<std::array<std::array<std::array<double, 2>, 2>, 2>, 2>, 2>
        trans_diploid_unordered{};  // [x][i][j][u][v]
    int hap_state = -1;
    std::vector<double> fwd_hap;
    double certainty_sum = 0;
    // Per-site results, sized once by set-up for the sites of the storage
    // range (site_storage.h) and only added into afterwards; empty elsewhere.
    // Columns are the study individuals, or the missing entries of the site
    // (missing_slot of them as read) where only those are imputed.
    site_rows<int> gt_counts;        // [0] one copy of allele 1, [1] two copies
    site_rows<double> gt_sums;       // summed genotype probabilities, same layout
    site_rows<double> allele_prob_sums;  // [haplotype 0/1][individual]
    int sampled_allele_sum = 0;                // sampler scratch, reset with gt_counts
    std::array<double, 2> hap_allele_probs{};  // scratch: allele-1 probability per haplotype
    // Self-check: scratch [imputed as type 0/1][haplotype], and sums
    // [as type 0/1][one copy, two copies][individual] (a block stays empty for
    // a type that is not written).
    std::array<std::array<double, 2>, 2> selfcheck_hap_probs{};
    std::array<site_rows<double>, 2> selfcheck_gt_sums;
    // Missing entries counted while reading; from set-up on the running slot
    // of the storing code.
    int missing_slot = 0;
    sample_bits phase_samples;  // [phased slot][haplotype][stored iteration]
    std::vector<double> phase_certainty;  // per study individual not phase-known, -1 at first
    std::vector<bool> p1_phase_known;
    std::vector<bool> p2_in_known_haps;
    std::vector<bool> p1_in_known_haps;
    std::vector<bool> p2_init_set;
    std::vector<bool> p1_init_set;
};

// The unordered pair of two allele labels: their concatenation, with the
// one-letter pairs written in one fixed order ("TA" -> "AT", "GC" -> "CG",
// "CA" -> "AC", "GA" -> "AG", "TC" -> "CT", "TG" -> "GT").
std::string allele_comb(const std::string& a0, const std::string& a1);

using site_iterator = std::multimap<long, snp>::iterator;

// The site table by index in position order, as the sweeps walk it (forwards
// and backwards): the records of the frozen table or of the map, with their
// positions. Valid while no site is added or removed and the table is not
// frozen anew (diploid_sweeps.h: sweep_sites).
struct site_index {
    std::vector<snp*> record;
    std::vector<long> position;
    bool frozen = false;
    std::size_t size() const { return record.size(); }
    snp& operator[](std::size_t k) const { return *record[k]; }
};
using site_range = std::pair<site_iterator, site_iterator>;
