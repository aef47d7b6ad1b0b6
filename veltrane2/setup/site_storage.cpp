// Per-site result storage: which arrays a stored site receives, by its type
// and the run's options (-phase, -mc_vazuri, -pgs, -pgs_prob, -pgs_miss,
// -print_allele_probs, -selfcheck).
#include "setup/site_storage.h"

#include <algorithm>

#include "data.h"
#include "input/intermediate_positions.h"
#include "output/study_results.h"

namespace {

std::size_t count(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

// What the allocation of one site needs, fixed for the whole pass.
struct storage_plan {
    std::size_t n2 = 0;   // study individuals
    std::size_t nind = 0; // of them the first "-nind", the ones updated and written
    std::size_t h2 = 0;   // study haplotypes
    std::size_t np = 0;   // study individuals that are not phase-known
    std::size_t nph = 0;  // phased slots: every individual with -mc_vazuri, else np
    bool phase = false, mc = false, sums_for_typed = false, allele_probs_for_typed = false;
    bool missing_only = false, reference_only = false, selfcheck = false;
    std::array<bool, 2> selfcheck_types{};
    // Templates copied into the sites: the phased slots' sample rows (with
    // -phase and at least one slot) and the missing genotype of every study
    // individual (with -phase and type 0 or 1 written).
    bool has_phase_template = false;
    std::size_t phase_slots = 0;
    int phase_rows = 2;
    std::size_t stored = 0;
    bool has_genotype_template = false;
};

storage_plan make_storage_plan(const data& run) {
    const parameters& p = run.params;
    storage_plan plan;
    plan.n2 = count(run.n_inds_panel2);
    plan.h2 = count(run.n_haps_panel2);
    plan.nind = listed_study_count(run);
    for (std::size_t i = 0; i < plan.n2; ++i)
        if (!(i < run.phase_known_panel2.size() && run.phase_known_panel2[i])) ++plan.np;
    plan.phase = p.phase;
    plan.mc = p.mc_vazuri;
    plan.nph = plan.mc ? plan.n2 : plan.np;
    plan.sums_for_typed = p.pgs || p.pgs_prob;
    plan.allele_probs_for_typed = p.known_haps_g != "NULL" && p.print_allele_probs;
    plan.missing_only = p.pgs_miss;
    plan.reference_only = run.reference_only_run;
    plan.selfcheck = p.selfcheck > 0 && !plan.mc;
    const auto output = [&](int t) { return static_cast<std::size_t>(t) < run.output_types.size() && run.output_types[t]; };
    plan.selfcheck_types = {output(0), output(1)};
    plan.stored = run.stored_iterations.size();
    if (plan.phase && plan.nph >= 1) {
        plan.has_phase_template = true;
        plan.phase_slots = run.tmp_sample_files ? 1 : plan.nph;
        // Haploid slots hold one row; a chromosome X male's second row stays
        // unused (the slots share one row count).
        plan.phase_rows = p.haploid_g ? 1 : 2;
    }
    plan.has_genotype_template = plan.phase && (output(0) || output(1));
    return plan;
}

void counts(snp& s, std::size_t columns) {
    s.gt_counts.assign(2, columns, 0);
    s.sampled_allele_sum = 0;
}

void sums(snp& s, std::size_t columns) {
    s.gt_sums.assign(2, columns, 0.0);
    s.hap_allele_probs = {0.0, 0.0};
}

void missing_study_haplotypes(snp& s, std::size_t h2) {
    if (s.haps.size() < 3) s.haps.resize(3);
    s.haps[2].assign(h2, 2);
}

// The count or sum arrays of a typed site (type 2 or 3); `allele_probs`
// also gives it allele-probability sums.
// The missing study calls at a site that the run visits: all of them, or
// with "-nind" below the panel those of the first nind individuals only, so
// that each stored pass fills the entries from the first and the writer
// reads them in the same order.
std::size_t visited_missing_calls(const storage_plan& plan, const snp& s) {
    if (plan.nind >= plan.n2) return count(s.missing_slot);
    const std::size_t n = s.gen_calls.size() > 1 ? s.gen_calls[1].size() : 0;
    std::size_t m = 0;
    for (std::size_t i = 0; i < plan.nind; ++i) m += i >= n || s.gen_calls[1][i] > 2;
    return m;
}

void typed_site(const storage_plan& plan, snp& s, bool allele_probs) {
    const std::size_t m = plan.missing_only ? visited_missing_calls(plan, s) : count(s.missing_slot);
    if (plan.sums_for_typed) {
        if (plan.mc) {
            counts(s, plan.n2);
        } else {
            sums(s, plan.n2);
            if (allele_probs && plan.allele_probs_for_typed) s.allele_prob_sums.assign(2, plan.n2, 0.0);
        }
    } else if (plan.missing_only && m > 0) {
        if (plan.mc)
            counts(s, m);
        else
            sums(s, m);
        s.missing_slot = 0;
    }
}

void allocate(const storage_plan& plan, snp& s) {
    const int t = s.type;
    const std::size_t m = count(s.missing_slot);
    if (!plan.phase) {
        if (t == 0 && plan.reference_only && m > 0) {
            counts(s, m);
            s.missing_slot = 0;
        } else if (t <= 1) {
            if (plan.mc)
                counts(s, plan.n2);
            else
                sums(s, plan.n2);
        } else {
            typed_site(plan, s, true);
        }
        return;
    }
    const auto phase_samples = [&] {
        if (plan.has_phase_template) s.phase_samples.resize(plan.phase_slots, plan.phase_rows, plan.stored);
    };
    if (t <= 1 && !plan.mc) {
        if (plan.nph < plan.n2) {
            s.allele_prob_sums.assign(2, plan.n2 - plan.nph, 0.0);
            missing_study_haplotypes(s, plan.h2);
        }
        sums(s, plan.n2);
    } else if (t <= 1) {
        if (plan.np > 0) s.phase_certainty.assign(plan.np, -1.0);
        phase_samples();
        missing_study_haplotypes(s, plan.h2);
        if (plan.has_genotype_template) {
            if (s.gen_calls.size() < 2) s.gen_calls.resize(2);
            s.gen_calls[1].assign(plan.n2, 3);
        }
        counts(s, plan.n2);
    } else {
        if (plan.np > 0) s.phase_certainty.assign(plan.np, -1.0);
        if (plan.nph < plan.n2 && !plan.mc) s.allele_prob_sums.assign(2, plan.n2 - plan.nph, 0.0);
        if (plan.nph > 0) phase_samples();
        typed_site(plan, s, false);
    }
}

void selfcheck_arrays(const storage_plan& plan, snp& s) {
    if (!plan.selfcheck || s.type != 2) return;
    s.selfcheck_hap_probs = {};
    for (int k = 0; k < 2; ++k) {
        if (plan.selfcheck_types[k])
            s.selfcheck_gt_sums[k].assign(2, plan.n2, 0.0);
        else
            s.selfcheck_gt_sums[k].clear();
    }
}

void size_copy_state_tables(data& run) {
    const parameters& p = run.params;
    if (!p.show_diploid_copy_states && !p.show_haploid_copy_states) return;
    std::size_t units, slots;
    if (p.show_diploid_copy_states) {
        units = count(run.n_inds_panel2);
        slots = count(run.n_states[1][2][2]);
    } else {
        // Study haplotypes copying from Panel 0 alone record n_states[0][2][0]
        // slots, those copying from both reference panels n_states[0][2][1]:
        // every row holds the larger.
        units = count(run.n_haps_panel2);
        slots = count(std::max(run.n_states[0][2][1], run.n_states[0][2][0]));
    }
    for (copy_state_table* table : {&run.copy_state_panel, &run.copy_state_hap,
                                    &run.copy_state_mismatch_first, &run.copy_state_mismatch_second})
        table->assign(units, slots);
}

}  // namespace

void set_site_storage(data& run, checkpoint_plan& checkpoints) {
    const parameters& p = run.params;
    const storage_plan plan = make_storage_plan(run);
    const long first = p.include_buffer_in_output ? run.region_start : run.interval_start;
    const long last = p.include_buffer_in_output ? run.region_end : run.interval_end;
    intermediate_count_flags count_flags(run);

    for (auto& [position, s] : run.snps) {
        const bool output = s.type >= 0 && static_cast<std::size_t>(s.type) < run.output_types.size() &&
                            run.output_types[s.type];
        if (!output || s.type == run.type_bound || position < run.region_start) continue;
        if (position > run.region_end) break;
        if (p.mem_save_1) mark_checkpoint(checkpoints, s);
        if (position < first || position > last) continue;
        allocate(plan, s);
        count_flags.flag(position, s);
        selfcheck_arrays(plan, s);
    }
    if (p.mem_save_1) complete_checkpoints(run, checkpoints);
    size_copy_state_tables(run);
}
