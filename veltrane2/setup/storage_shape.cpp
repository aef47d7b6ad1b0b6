// Collects the shapes of the HMM work arrays, the recomputation buffers, the
// state-choice arrays, the copy-state records and every site's result arrays
// and working rows.
#include "setup/storage_shape.h"

#include "data.h"

namespace {

// Flattens every array into one untagged list of numbers, so two snapshots can be compared entry
// by entry only while both walk the same arrays in the same order. A new work array has to be
// added to that walk before a change in it can show.
struct shape_list {
    std::vector<std::uintptr_t> values;

    void add(std::size_t n) { values.push_back(n); }
    template <class T, class A>
    void vec(const std::vector<T, A>& v) {
        add(v.size());
        add(v.capacity());
        values.push_back(reinterpret_cast<std::uintptr_t>(v.data()));
    }
    // Chosen over the template for bit masks: std::vector<bool> packs its bits and offers no
    // data() pointer, so only length and capacity are recorded. A mask reallocated at the same
    // length and capacity goes unnoticed.
    void vec(const std::vector<bool>& v) {
        add(v.size());
        add(v.capacity());
    }
    // The outer vector gives two entries and each inner row its own, so two rows of int give 2 + 2
    // * 3 = 8 entries.
    template <class T>
    void rows(const std::vector<std::vector<T>>& v) {
        add(v.size());
        add(v.capacity());
        for (const auto& row : v) vec(row);
    }
    template <class T>
    void table(const site_rows<T>& t) {
        add(t.size());
        add(t.cols());
        vec(t.values());
    }
    // An empty table has no first row to take the address of, so a null address is recorded for
    // it.
    void records(const copy_state_table& t) {
        add(t.units());
        add(t.slots());
        add(t.capacity());
        values.push_back(reinterpret_cast<std::uintptr_t>(t.empty() ? nullptr : t.row(0, 0, 0, 0)));
    }

    void site(const snp& s) {
        rows(s.haps);
        rows(s.gen_calls);
        rows(s.geno_probs);
        add(s.checkpoint_flags);
        table(s.gt_counts);
        table(s.gt_sums);
        table(s.allele_prob_sums);
        table(s.selfcheck_gt_sums[0]);
        table(s.selfcheck_gt_sums[1]);
        add(s.phase_samples.slots());
        add(s.phase_samples.rows());
        add(s.phase_samples.iterations());
        add(s.phase_samples.words());
        vec(s.phase_certainty);
    }
};

}  // namespace

std::vector<std::uintptr_t> storage_shape(const data& run) {
    shape_list list;
    list.vec(run.hap_forward);
    list.vec(run.pair_forward);
    list.vec(run.pair_state_sums);
    list.vec(run.pair_state_sums_next);
    list.vec(run.pair_diagonal);
    list.vec(run.pair_diagonal_next);
    list.rows(run.hap_forward_buffer);
    list.add(run.pair_forward_buffer.size());
    for (const auto& matrix : run.pair_forward_buffer) list.vec(matrix);
    list.rows(run.distance_matrix);
    list.rows(run.mismatches_first);
    list.rows(run.mismatches_second);
    list.rows(run.mismatches_best);
    list.rows(run.terminal_fwd_current);
    list.vec(run.terminal_fwd_diploid);
    list.rows(run.terminal_fwd_sums);
    list.rows(run.terminal_fwd_baseline);
    list.rows(run.cond_states);
    list.vec(run.state_draws);
    list.records(run.copy_state_panel);
    list.records(run.copy_state_hap);
    list.records(run.copy_state_mismatch_first);
    list.records(run.copy_state_mismatch_second);
    list.vec(run.stored_iterations);
    list.vec(run.selfcheck_iterations);
    list.vec(run.to_update_panel0);
    list.vec(run.to_update_panel1);
    list.vec(run.to_update_panel2);
    list.vec(run.phase_known_panel1);
    list.vec(run.phase_known_panel2);
    // The sites, in table order, wherever they are held.
    list.add(run.snps.size() + run.sites.size());
    // The entry above is the sum of both containers, so records moved from one to the other leave
    // that entry unchanged.
    for (const auto& entry : run.snps) list.site(entry.second);
    for (const snp& s : run.sites) list.site(s);
    return list.values;
}
