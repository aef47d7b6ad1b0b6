// What the diploid sweeps share (unordered forward sweeps, phase-known
// sweeps, and the backward sweeps and samplers that read their results): the
// sites a sweep of a panel visits, the alleles of the copying states at a
// site and the emission of a pair given the individual's observation.
//
// Layout of the pair matrices (data::pair_forward, each site's fwd_dip and
// data::pair_forward_buffer): one flat run of doubles per matrix, unordered
// pairs as the lower triangle row after row (triangle_index), ordered pairs
// K rows of K (pair_steps.h).
#pragma once

#include <cstdint>
#include <vector>

#include "data.h"
#include "engine/pair_steps.h"

// The rule that picks the informative sites of a diploid sweep of panel p
// (1 or 2): type at least p and below the type bound, not a Panel 1 gap for
// p = 1, and not a hole of the reference panel when `skip_holes`.
struct diploid_site_rule {
    int panel = 2;
    int type_bound = 4;
    bool skip_holes = false;
    bool visits(const snp& s) const {
        return s.type >= panel && s.type < type_bound && !(panel == 1 && s.p1_masked) && !(skip_holes && s.ref_masked);
    }
};

// The indices into sweep_sites of the sites `rule` visits, in table order.
// On the frozen table a rule's list is made once and kept, so that a sweep
// does not read every site record (several kilobytes apart) to find the few
// it visits: the site types, the Panel 1 gaps and the reference holes are
// fixed once set-up has frozen the table.
const std::vector<std::size_t>& visited_sites(data& run, const diploid_site_rule& rule);

// The rule of the full sweeps of panel p: holes are skipped when -fill_holes
// is in force and p is the panel being filled.
diploid_site_rule diploid_sites(const data& run, int p);

// Writes the allele copied by each of the K states of cond_states at `s` into
// `allele` (0/1) and, when `mask` is not null, the matching masks (-1 for
// allele 1, else 0). Ends the run when a state names no haplotype of the site.
void gather_state_alleles(data& run, const snp& s, int K, std::uint8_t* allele, std::int64_t* mask);

// The genotype emission of individual `ind` (row = genotype panel, 0 Panel 1,
// 1 Panel 2) at `s` for 0, 1, 2 copies of allele 1 in the pair: its
// geno_probs under the panel's probability option, else column g of E (g the
// genotype call, 3 = missing; a site without calls counts as missing). Ends
// the run when the probabilities are asked for but absent.
void genotype_emission(data& run, const snp& s, int row, int ind, bool use_probs, const data::emission_table& E,
                       double e[3]);

// One site's step over the run's work arrays: the pairs in pair_forward, the
// weights already in pair_state_sums, the next sums (zeroed here) and
// diagonal, the alleles gathered into pair_alleles / pair_allele_masks; x =
// the site's diploid weights, `total` = T. The caller fills in the emission.
// No kept copy: a sweep writes its copy once the values are final.
pair_step work_step(data& run, const std::array<double, 3>& x, double total, int K);

// Ends the run with an internal-consistency error: every pair of copying
// states has weight 0 (or the sum is not a number) at the site at `position`
// in a sweep of individual `ind` of panel p.
[[noreturn]] void fail_empty_pair_sum(data& run, const char* sweep, long position, int ind, int p);

// The site table by index as the sweeps walk it, frozen or not (rebuilt when
// the table changed shape since the last call; O(1) otherwise).
const site_index& sweep_sites(data& run);

// Makes sure the per-state scratch of the pair sweeps holds K entries
// (allocates only when it is smaller) and that the pair storage can hold
// `pair_values` values and K state sums; ends the run otherwise.
void prepare_pair_sweep(data& run, int K, std::size_t pair_values, const char* sweep);
