// The MCMC loop of a run: in every iteration the marked Panel 0 haplotypes
// (and the holes of the panel with holes), the Panel 1 individuals and the
// study individuals get new haplotypes from the copying model; at stored
// iterations every study haplotype is then imputed against the reference
// panels. The copying-model operations draw every random number, so the
// order of the calls below fixes a run for a given seed.
#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

#include "data.h"
#include "engine/hole_filling.h"
#include "huge_pages.hpp"
#include "progress.hpp"
#include "input/individual_rows.h"
#include "output/result_file.h"
#include "output/text_output.h"


namespace {

bool given(const std::string& option) { return option != "NULL"; }

bool bit(const std::vector<bool>& mask, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < mask.size() && mask[static_cast<std::size_t>(i)];
}

class mcmc_loop {
public:
    explicit mcmc_loop(data& run) : run_(run), p_(run.params) {}

    void run() {
        run_.stored_iterations_done = 0;
        for (iter_ = 0; iter_ < p_.iter; ++iter_) {
            if (iter_ == run_.informed_start) reset_model();
            // Written at once (with what the logs hold so far): a user follows
            // the run in its redirected output.
            std::cout << "\nMCMC iteration [" << iter_ + 1 << "/" << p_.iter << "]\n" << std::flush;
            run_.summary_log.flush();
            run_.warnings_log.flush();
            panel0_block();
            panel1_block();
            panel2_block();
            end_of_iteration();
            // What the iteration allocated grew the heap past the stretch
            // backed by huge pages (a grown heap is a mapping of its own);
            // over pages backed already the request takes milliseconds.
            back_heap_with_huge_pages();
            if (stored_cursor_ >= run_.stored_iterations.size()) break;
        }
    }

private:
    // ---- Where the loop stands -------------------------------------------

    bool random_phase() const { return p_.random_cond || iter_ < run_.informed_start; }
    bool stored() const {
        return stored_cursor_ < run_.stored_iterations.size() && run_.stored_iterations[stored_cursor_] == iter_;
    }
    bool by_individual() const { return given(p_.distances); }
    bool by_haplotype() const { return given(p_.distances_by_hap); }
    bool output_type(int t) const { return bit(run_.output_types, t); }
    bool chrx() const { return run_.chrx_haploid_males; }
    // Genotype panel gp: 0 Panel 1, 1 Panel 2.
    bool male(int gp, int i) const {
        if (!chrx()) return false;
        const auto& sexes = run_.sex[static_cast<std::size_t>(gp)];
        return static_cast<std::size_t>(i) < sexes.size() && sexes[static_cast<std::size_t>(i)] == 1;
    }
    // An individual's first haplotype row: 2i, or on chromosome X the row
    // its sample file gave (a haplotype panel has none: 2i there too).
    int first_row(int gp, int i) const {
        return static_cast<int>(individual_rows(run_, static_cast<std::size_t>(gp), static_cast<std::size_t>(i)).first);
    }

    // The progress lines of -verbose: on a terminal each overwrites the last;
    // in a file or a pipe each is a line of its own. The sweeps append their
    // marks (" [dip]", " [hap 0]") to the open line.
    void progress(const char* what, int k, int n) {
        if (!p_.verbose) return;
        if (terminal_) std::cout << '\r';
        else if (line_open_) std::cout << '\n';
        std::cout << "-updating " << what << " [" << k + 1 << "/" << n << "]" << std::flush;
        line_open_ = true;
    }
    void line_end() {
        if (p_.verbose) std::cout << "\n";
        line_open_ = false;
    }

    // ---- The surrogate-family reset --------------------------------------

    void reset_model() {
        run_.say("\nRESETTING PARAMETERS FOR \"SURROGATE FAMILY\" MODELING\n");
        run_.set_theta_panel(true);
        run_.set_mutation_matrix(true);
        run_.set_switch_rates(true);
        if (p_.fill_holes) run_.set_switch_rates_for_hole_filling(true);
    }

    // ---- Panel 0 ---------------------------------------------------------

    void panel0_block() {
        const int n = run_.n_haps_panel0;
        if (n == 0) return;
        // Later iterations of "-hap_samp_in_h" replace Panel 0 by that
        // iteration's file.
        if (iter_ > 0 && given(p_.hap_samp_in_h)) run_.read_sampled_haps(iter_, 0);
        if (run_.update_panel0) {
            const bool store = stored() && run_.reference_only_run;
            for (int h = 0; h < n; ++h) {
                progress("haplotype", h, n);
                if (!bit(run_.to_update_panel0, h)) continue;
                if (random_phase())
                    run_.choose_random_conditioning_states(h, 0, 0, 0);
                else if (by_haplotype())
                    run_.choose_conditioning_states_from_dist_matrix(h, 0, 0, 0, true);
                else
                    run_.choose_informed_conditioning_states(h, 0, 0, 0, true);
                run_.forward_sweep_haploid(h, h, 0, 0);
                if (p_.use_old_code)
                    run_.sample_haplotype(h, h, 0, 0, store);
                else
                    run_.infer_recursive_haploid(true, false, false, false, h, h, 0, 0, 0, 0, store, false);
                // A reference-only run counts the alleles drawn into the holes.
                if (store) run_.store_counts_or_haps(h, h, 0, 0, run_.stored_iterations_done, false, -1, -1, false);
            }
            line_end();
        }
        if (run_.fill_target_panel == 0) {
            const int d = run_.fill_source_panel;
            for (int h = 0; h < n; ++h) {
                progress("haplotype", h, n);
                if (random_phase())
                    run_.choose_random_conditioning_states(-1, 0, 0, d);
                else if (by_haplotype())
                    run_.choose_conditioning_states_from_dist_matrix(h, 0, 0, d, true);
                else
                    run_.choose_informed_conditioning_states(h, 0, 0, d, true);
                fill_holes(h, 0, d);
            }
            line_end();
        }
    }

    void fill_holes(int row, int c, int d) {
        if (p_.verbose) std::cout << " [fill holes]" << std::flush;
        hole_filling_forward(run_, row, c, d);
        run_.sample_haplotype_hole_filling(row, c, d, false);
    }

    // ---- Panel 1 ---------------------------------------------------------

    void panel1_block() {
        if (run_.n_haps_panel1 == 0) return;
        // Later iterations of "-hap_samp_in_g_ref" replace Panel 1 by that
        // iteration's file.
        if (iter_ > 0 && given(p_.hap_samp_in_g_ref)) run_.read_sampled_haps(iter_, 1);
        const int n = run_.n_inds_panel1;
        if (run_.update_panel1) {
            for (int i = 0; i < n; ++i) {
                progress("ref indiv", i, n);
                if (!bit(run_.to_update_panel1, i)) continue;
                const bool is_male = male(0, i);
                const int r1 = first_row(0, i);
                if (random_phase()) {
                    if (chrx())
                        run_.choose_random_conditioning_states(r1, !is_male, 1, 1);
                    else
                        run_.choose_random_conditioning_states(2 * i, 1, 1, 1);
                } else if (by_individual() || by_haplotype()) {
                    run_.choose_conditioning_states_from_dist_matrix(i, 1, 1, 1, false);
                } else if (chrx()) {
                    run_.choose_informed_conditioning_states(r1, !is_male, 1, 1, is_male);
                } else {
                    run_.choose_informed_conditioning_states(2 * i, 1, 1, 1, false);
                }
                if (is_male) {
                    run_.forward_sweep_haploid(i, r1, 1, 1);
                    if (p_.use_old_code)
                        run_.sample_haplotype(i, r1, 1, 1, false);
                    else
                        run_.infer_recursive_haploid(true, false, false, false, i, r1, 0, 0, 1, 1, false, false);
                } else if (bit(run_.phase_known_panel1, i)) {
                    run_.forward_sweep_phasing_ordered(i, r1, 1);
                    run_.sample_diplotype_ordered(i, r1, 1);
                } else {
                    run_.forward_sweep_phasing(i, 1);
                    if (!p_.use_old_code)
                        run_.infer_recursive_diploid(true, false, false, i, r1, 1);
                    else if (!chrx() && p_.mem_save_1)
                        run_.sample_diplotype_mem_save(i, 2 * i, 1);
                    else
                        run_.sample_diplotype(i, r1, 1);
                }
            }
            line_end();
        }
        if (p_.use_panel1_for_type0_imputation) {
            panel1_type0_pass();
        } else if (run_.fill_target_panel == 1) {
            const int d = run_.fill_source_panel;
            for (int i = 0; i < n; ++i) {
                progress("ref indiv", i, n);
                const int r1 = first_row(0, i);
                const int slots = male(0, i) ? 1 : 2;
                for (int slot = 0; slot < slots; ++slot) {
                    const int row = r1 + slot;
                    if (random_phase())
                        run_.choose_random_conditioning_states(-1, 0, 1, 2);
                    else if (by_haplotype())
                        run_.choose_conditioning_states_from_dist_matrix(2 * i + slot, 0, 1, 2, true);
                    else
                        run_.choose_informed_conditioning_states(row, 0, 1, 2, true);
                    fill_holes(row, 1, d);
                }
            }
            line_end();
        }
    }

    // "-use_panel1_for_type0_imputation": every Panel 1 haplotype redrawn
    // from Panel 0 states.
    void panel1_type0_pass() {
        const int n = run_.n_inds_panel1;
        for (int i = 0; i < n; ++i) {
            progress("ref indiv", i, n);
            const bool is_male = male(0, i);
            const int r1 = first_row(0, i);
            family_choice(i, r1, is_male, false, 1, 0);
            for (int slot = 0; slot < (is_male ? 1 : 2); ++slot) {
                const int row = r1 + slot;
                haplotype_choice(i, row, slot, 1, 0);
                run_.forward_sweep_haploid(i, row, 1, 0);
                if (p_.use_old_code)
                    run_.sample_haplotype(i, row, 1, 0, false);
                else
                    run_.infer_recursive_haploid(true, false, false, false, i, row, slot, 0, 1, 0, false, false);
            }
        }
        line_end();
    }

    // One choice of states for both haplotypes of individual i of panel c
    // copying panel d (d < c): always in the random phase, in the informed
    // phase only when the haplotypes are not chosen for one by one.
    void family_choice(int i, int r1, bool is_male, bool haploid_g, int c, int d) {
        if (random_phase()) {
            run_.choose_random_conditioning_states(-1, 0, c, d);
            return;
        }
        if (p_.choose_diploid_family && !by_individual()) return;
        if (by_individual())
            run_.choose_conditioning_states_from_dist_matrix(i, 0, c, d, false);
        else if (haploid_g)
            run_.choose_informed_conditioning_states(i, 0, c, d, true);
        else if (chrx())
            run_.choose_informed_conditioning_states(r1, 0, c, d, is_male);
        else
            run_.choose_informed_conditioning_states(2 * i, 0, c, d, false);
    }

    // The informed choice for one haplotype of individual i, made when the
    // family choice was not.
    void haplotype_choice(int i, int row, int slot, int c, int d) {
        if (random_phase() || !p_.choose_diploid_family || by_individual()) return;
        if (by_haplotype())
            run_.choose_conditioning_states_from_dist_matrix(2 * i + slot, 0, c, d, true);
        else
            run_.choose_informed_conditioning_states(row, 0, c, d, true);
    }

    // ---- Panel 2 ---------------------------------------------------------

    bool pgs() const { return p_.pgs || p_.pgs_miss || p_.pgs_prob; }

    void panel2_block() {
        if (run_.n_inds_panel2 == 0) {
            // No stored pass: the stored iterations still count (a
            // reference-only run draws at each of them).
            if (stored()) stored_bookkeeping();
            return;
        }
        // At later stored iterations of "-hap_samp_in_g" the study
        // haplotypes are replaced by that iteration's file.
        if (iter_ > 0 && given(p_.hap_samp_in_g) && stored()) run_.read_sampled_haps(iter_, 2);
        if (run_.update_panel2) panel2_updates();
        if (stored() || (p_.use_panel1_for_type0_imputation && p_.stage_one)) stored_pass();
    }

    void open_debug_weighting(const std::string& kind, const std::string& header) {
        text_output& out = *run_.debug_weighting_stream;
        out.open(run_, p_.o + "_debug_wt_" + kind + "_iter" + run_.stringify(iter_ + 1));
        out << header << "\n";
    }
    // A copy-probability file of the iteration: o + `kind` + iteration + ".gz".
    void open_copy_probs(std::unique_ptr<result_file>& file, const std::string& kind) {
        file = std::make_unique<result_file>(run_, p_.o + kind + run_.stringify(iter_ + 1), true);
    }
    void close_copy_probs(std::unique_ptr<result_file>& file) {
        file->close();
        file.reset();
    }
    void close_debug_weighting() { run_.debug_weighting_stream->close(); }

    void panel2_updates() {
        const int n = p_.nind;
        const bool is_stored = stored();
        if (p_.debug_weighting) open_debug_weighting("diploid", "indiv dip_like");
        const bool all_copy_probs = p_.show_all_copy_probs && is_stored;
        if (all_copy_probs) open_copy_probs(run_.all_copy_probs_stream, "_all_copy_probs_iter");
        // Draws at missing study genotypes count only in stored iterations:
        // the writers divide the counts by the number of those.
        run_.counting_missing_draws = is_stored;
        int known_rank = -1;
        for (int i = 0; i < n; ++i) {
            progress("inf indiv", i, n);
            const bool known = bit(run_.phase_known_panel2, i);
            if (known) ++known_rank;
            if (!bit(run_.to_update_panel2, i)) continue;
            const bool posterior = is_stored && !p_.mc_vazuri && (pgs() || p_.show_all_copy_probs || (p_.phase && known));
            const bool genotypes = is_stored && !p_.mc_vazuri && (pgs() || (p_.phase && known));
            const bool is_male = male(1, i);
            const bool haploid = p_.haploid_g || is_male;
            const int r1 = p_.haploid_g ? i : first_row(1, i);

            if (random_phase()) {
                if (p_.haploid_g)
                    run_.choose_random_conditioning_states(i, 0, 2, 2);
                else if (chrx())
                    run_.choose_random_conditioning_states(r1, !is_male, 2, 2);
                else
                    run_.choose_random_conditioning_states(2 * i, 1, 2, 2);
            } else if (by_individual() || by_haplotype()) {
                run_.choose_conditioning_states_from_dist_matrix(i, 1, 2, 2, false);
            } else if (p_.haploid_g) {
                run_.choose_informed_conditioning_states(i, 0, 2, 2, true);
            } else if (chrx()) {
                run_.choose_informed_conditioning_states(r1, !is_male, 2, 2, is_male);
            } else {
                run_.choose_informed_conditioning_states(2 * i, 1, 2, 2, false);
            }

            if (!haploid && !known && (p_.weight_vazurid_gt == 3 || p_.debug_weighting)) {
                const double likelihood = run_.forward_sweep_phasing_store_prob(i, 2);
                if (p_.weight_vazurid_gt == 3) run_.terminal_fwd_diploid[static_cast<std::size_t>(i)] = likelihood;
                if (p_.debug_weighting) *run_.debug_weighting_stream << i << " " << likelihood << "\n";
                if (!p_.use_old_code)
                    run_.infer_recursive_diploid(true, posterior, genotypes, i, r1, 2);
                else
                    run_.sample_diplotype(i, r1, 2);
            } else if (haploid) {
                run_.forward_sweep_haploid(i, r1, 2, 2);
                if (p_.use_old_code)
                    run_.sample_haplotype(i, r1, 2, 2, false);
                else
                    run_.infer_recursive_haploid(true, posterior, genotypes, false, i, r1, 0, known_rank, 2, 2,
                                                 false, false);
            } else if (known) {
                run_.forward_sweep_phasing_ordered(i, r1, 2);
                run_.sample_diplotype_ordered(i, r1, 2);
            } else {
                run_.forward_sweep_phasing(i, 2);
                if (!p_.use_old_code)
                    run_.infer_recursive_diploid(true, posterior, genotypes, i, r1, 2);
                else if (!chrx() && p_.mem_save_1)
                    run_.sample_diplotype_mem_save(i, 2 * i, 2);
                else
                    run_.sample_diplotype(i, r1, 2);
            }

            // The older road's posteriors; a phase-known diploid individual
            // gets its ordered backward sweep and genotype probabilities on
            // either road (no draw is taken), so that its typed-site sums
            // are posteriors and not empty.
            if (posterior && (p_.use_old_code || (known && !haploid))) {
                const bool known_genotypes = pgs() || (p_.phase && known);
                if (haploid) {
                    run_.backward_sweep_haploid(i, r1, 2, 2);
                    if (known_genotypes) run_.calculate_genotype_probs_ordered(i, r1, 0, 2, 2, known_rank);
                } else if (!known) {
                    run_.backward_sweep_phasing(i, 2);
                    if (pgs()) run_.calculate_genotype_probs(i, 1, 2, 2);
                    if (p_.show_all_copy_probs && !chrx()) run_.output_all_copy_probs(i, 2 * i);
                } else {
                    run_.backward_sweep_phasing_ordered(i, r1, 2);
                    if (known_genotypes) run_.calculate_genotype_probs_ordered(i, r1, 1, 2, 2, known_rank);
                }
            }
        }
        line_end();
        run_.counting_missing_draws = false;
        if (p_.debug_weighting) close_debug_weighting();
        if (all_copy_probs) close_copy_probs(run_.all_copy_probs_stream);
    }

    // Imputation of every study haplotype against Panel 1 and Panel 0.
    void stored_pass() {
        const bool is_stored = stored();
        selfcheck_ = selfcheck_cursor_ < run_.selfcheck_iterations.size() &&
                     run_.selfcheck_iterations[selfcheck_cursor_] == iter_;
        if (p_.debug_weighting)
            open_debug_weighting("haploid", "indiv snp_type snp_pos hap1_like hap2_like pr_gt0 pr_gt1 pr_gt2");
        const bool ref_copy_probs = p_.show_ref_copy_probs && is_stored;
        if (ref_copy_probs) open_copy_probs(run_.ref_copy_probs_stream, "_ref_copy_probs_iter");
        const bool from_panel1 = run_.n_haps_panel1 > 0 && output_type(1);
        const bool from_panel0 =
            run_.n_haps_panel0 > 0 && (output_type(0) || p_.show_ref_copy_probs) &&
            (!p_.use_panel1_for_type0_imputation || selfcheck_ || p_.stage_one);
        const bool shown = (run_.n_haps_panel1 > 0 && output_type(1)) || (run_.n_haps_panel0 > 0 && output_type(0));
        // The imputation from Panel 0 runs over the observed sites only where
        // the run allows it (haploid_sparse.h).
        sparse_ = from_panel0 && is_stored && !p_.suppress_imputation_output && haploid::sparse_imputation_usable(run_);
        if (sparse_) {
            haploid::index_panel0_sites(run_);
            // The first index grows the heap by the pass's work arrays.
            back_heap_with_huge_pages();
        }
        int known_rank = -1, unknown_rank = -1;
        const int n = p_.nind;
        for (int i = 0; i < n; ++i) {
            if (bit(run_.phase_known_panel2, i))
                ++known_rank;
            else
                ++unknown_rank;
            if (shown) progress("inf indiv", i, n);
            if (from_panel1) impute_from(i, 1, is_stored, known_rank);
            if (from_panel0) impute_from(i, 0, is_stored, known_rank);
            // The individual's results of the stored iteration go to the
            // per-site sums and counts.
            if (is_stored && !p_.suppress_imputation_output) {
                const int row = p_.haploid_g ? i : first_row(1, i);
                const int two = p_.haploid_g || male(1, i) ? 0 : 1;
                run_.store_counts_or_haps(i, row, two, 2, run_.stored_iterations_done, selfcheck_, known_rank,
                                          unknown_rank, bit(run_.phase_known_panel2, i));
            }
        }
        if (sparse_) haploid::end_panel0_pass(run_);
        if (shown) line_end();
        if (p_.debug_weighting) close_debug_weighting();
        if (ref_copy_probs) close_copy_probs(run_.ref_copy_probs_stream);
        if (is_stored) stored_bookkeeping();
    }

    // One sub-pass: the haplotypes of study individual i against panel d.
    void impute_from(int i, int d, bool is_stored, int known_rank) {
        const bool is_male = male(1, i);
        const int r1 = p_.haploid_g ? i : first_row(1, i);
        const int slots = p_.haploid_g || is_male ? 1 : 2;
        const bool results = is_stored && !p_.suppress_imputation_output;
        const bool stage_one_draw = p_.use_panel1_for_type0_imputation && p_.stage_one;
        family_choice(i, r1, is_male, p_.haploid_g, 2, d);
        bool waiting = false;  // slot 0 waits for slot 1 (below)
        for (int slot = 0; slot < slots; ++slot) {
            const int row = r1 + slot;
            haplotype_choice(i, row, slot, 2, d);
            if (d == 0 && sparse_ && !stage_one_draw) {
                // With the whole panel as its states, slot 0 waits for slot
                // 1's choice: where that is the whole panel too, one pass
                // takes both haplotypes. The pass draws no random numbers
                // and reads no choice but its own, so the order is free.
                if (slot == 0 && slots == 2 && haploid::whole_panel_states(run_)) {
                    waiting = true;
                    continue;
                }
                if (waiting && haploid::impute_pair_from_panel0(run_, r1, row, selfcheck_)) continue;
                if (haploid::impute_from_panel0(run_, row, slot, selfcheck_)) continue;
            }
            if (p_.mc_vazuri) {
                run_.forward_sweep_haploid(i, row, 2, d);
                if (p_.use_old_code)
                    run_.sample_haplotype(i, row, 2, d, true);
                else
                    run_.infer_recursive_haploid(true, false, false, false, i, row, slot, known_rank, 2, d, true,
                                                 false);
                continue;
            }
            if (is_stored && p_.weight_vazurid_gt >= 0)
                run_.terminal_fwd_current[static_cast<std::size_t>(d)][static_cast<std::size_t>(slot)] =
                    run_.forward_sweep_haploid_store_prob(i, row, 2, d);
            else
                run_.forward_sweep_haploid(i, row, 2, d);
            if (d == 1) {
                if (!results) continue;
                if (p_.use_old_code) {
                    run_.backward_sweep_haploid(i, row, 2, 1);
                    run_.calculate_allele_probs(row, 2, 1, slot, selfcheck_);
                } else {
                    run_.infer_recursive_haploid(false, true, false, true, i, row, slot, known_rank, 2, 1, false,
                                                 selfcheck_);
                }
            } else if (!p_.use_old_code) {
                run_.infer_recursive_haploid(stage_one_draw, results, false, results, i, row, slot, known_rank, 2,
                                             0, false, selfcheck_);
            } else {
                if (stage_one_draw) run_.sample_haplotype(i, row, 2, 0, false);
                if (results) {
                    run_.backward_sweep_haploid(i, row, 2, 0);
                    run_.calculate_allele_probs(row, 2, 0, slot, selfcheck_);
                }
            }
            if (d == 0 && p_.show_ref_copy_probs) run_.output_ref_copy_probs(i, slot);
        }
        // The call for a second haplotype is made for a haploid individual too.
        if (d == 0 && p_.show_ref_copy_probs && !p_.mc_vazuri && slots == 1) run_.output_ref_copy_probs(i, 1);
    }

    // ---- End of an iteration ---------------------------------------------

    void stored_bookkeeping() {
        ++stored_cursor_;
        const int done = ++run_.stored_iterations_done;
        // The running counts of the study individuals (the unweighted file
        // when both options are given).
        if (run_.n_inds_panel2 > 0) {
            if (p_.counts_per_iter)
                run_.output_current_gtype_counts(iter_, done);
            else if (p_.counts_wt_per_iter)
                run_.output_current_gtype_counts_wt(iter_, done);
        }
        if (p_.weight_vazurid_gt >= 0) {
            std::ostream& log = run_.summary_log;
            const std::ios::fmtflags flags = log.flags();
            const std::streamsize precision = log.precision();
            log << std::defaultfloat << std::setprecision(6);
            log << "\niter" << done << ":\n  --terminal fwd prob sums:\n";
            for (int i = 0; i < p_.nind; ++i) {
                const auto k = static_cast<std::size_t>(i);
                log << "    " << i << "->" << run_.terminal_fwd_sums[0][k] << "->" << run_.terminal_fwd_sums[1][k]
                    << "\n";
            }
            log.flags(flags);
            log.precision(precision);
        }
        // With temporary sample files the study haplotypes of the iteration
        // go to them.
        if (run_.tmp_sample_files) run_.output_current_haps_to_tmp(iter_);
    }

    void end_of_iteration() {
        if (selfcheck_cursor_ < run_.selfcheck_iterations.size() &&
            run_.selfcheck_iterations[selfcheck_cursor_] == iter_)
            ++selfcheck_cursor_;
        if (run_.write_hap_samples) run_.output_current_haps(iter_);
        if (p_.show_diploid_copy_states) run_.output_current_copy_states(iter_, 1, 2, 2);
        if (p_.show_haploid_copy_states) {
            if (run_.n_haps_panel1 > 0 && output_type(1)) run_.output_current_copy_states(iter_, 0, 2, 1);
            if (run_.n_haps_panel0 > 0 && output_type(0)) run_.output_current_copy_states(iter_, 0, 2, 0);
        }
        if (p_.verbose) {
            if (terminal_) std::cout << '\r' << std::flush;
            else if (line_open_) std::cout << '\n' << std::flush;
            line_open_ = false;
        }
    }

    data& run_;
    const parameters& p_;
    int iter_ = 0;
    std::size_t stored_cursor_ = 0, selfcheck_cursor_ = 0;
    bool selfcheck_ = false;
    bool sparse_ = false;  // this stored pass imputes from Panel 0 over the observed sites only
    const bool terminal_ = progress::to_terminal();
    bool line_open_ = false;  // a -verbose progress line waits for its end
};

}  // namespace

void data::run_mcmc() {
    say("\n---------\n Run log \n---------\n");
    // The set of sites is fixed from here on: the sweeps walk them as one
    // contiguous array rather than the table's tree.
    freeze_sites();
    back_heap_with_huge_pages();
    if (!params.random_cond && (given(params.distances) || given(params.distances_by_hap)))
        read_distances_file(given(params.distances_by_hap));
    mcmc_loop(*this).run();
}
