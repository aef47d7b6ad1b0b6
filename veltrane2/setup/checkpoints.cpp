// The memory-saving checkpoint plan, its buffers and the marking of the
// checkpoint sites.
#include "setup/checkpoints.h"

#include <algorithm>
#include <cmath>

#include "data.h"

namespace {

// The integer part of the single-precision square root.
int spacing_over(int sites) { return static_cast<int>(sqrtf(static_cast<float>(std::max(sites, 0)))); }

bool visits(const checkpoint_row& r, int type) { return type >= r.lo && type <= r.hi; }

}  // namespace

// Works out which kinds of sweep the run makes and gives each its site types and spacing. It
// changes nothing in the run; the counts are taken as passed in, so they must describe the same
// table that is marked afterwards.
checkpoint_plan make_checkpoint_plan(const data& run, const std::array<int, 4>& c) {
    const parameters& p = run.params;
    const int b = run.type_bound;
    const int u = p.use_panel1_for_type0_imputation ? 1 : 0;
    const bool h0 = run.n_haps_panel0 > 0, h1 = run.n_haps_panel1 > 0, n2 = run.n_inds_panel2 > 0;
    auto output = [&](int t) {
        return static_cast<std::size_t>(t) < run.output_types.size() && run.output_types[t];
    };

    const bool P0 = h0 && run.update_panel0;
    const bool Q1 = h1 && p.use_panel1_for_type0_imputation;
    const bool H1 = h1 && run.update_panel1 && run.chrx_haploid_males;
    const bool D1 = h1 && run.update_panel1;
    // Expanded, this asks that type 0 sites are written or copy probabilities are shown, and also
    // that Panel 1 is not used for type 0 imputation unless stage_one is set.
    const bool T0 = n2 && h0 && !((!output(0) && !p.show_ref_copy_probs) ||
                                  (p.use_panel1_for_type0_imputation && !p.stage_one));
    const bool T1 = n2 && h1 && output(1);
    const bool H2 = n2 && run.update_panel2 && (p.haploid_g || run.chrx_haploid_males);
    const bool D2 = n2 && run.update_panel2 && !p.haploid_g;

    // With 400 type 0, 70 type 1 and 30 type 2 sites, the 500 sites give a spacing of 22 and the
    // 100 of types 1 and 2 give 10.
    const int all_reference = spacing_over(c[0] + c[1] + c[2]);
    const int panel1_on = spacing_over(c[1] + c[2]);
    const int study = spacing_over(b == 3 ? c[2] : c[3]);

    checkpoint_plan plan;
    auto add = [&](bool holds, int d, int row, int bit, int lo, int hi, int spacing) {
        if (holds) plan.rows.push_back({d, row, bit, lo, hi, spacing});
    };
    add(P0, 0, 0, 0, 0, 2, all_reference);
    add(Q1, 0, 1, 0, 0, 2, all_reference);
    add(H1, 0, 1, 1, 1, 2, panel1_on);
    add(T0, 0, 2, 0, 0, 2, all_reference);
    // With u at 1 the range starts at type 0 and the type 0 count joins the spacing, so the two
    // must change together.
    add(T1, 0, 2, 1, 1 - u, 2, spacing_over(c[1] + c[2] + u * c[0]));
    add(H2, 0, 2, 2, b - 1, b - 1, study);
    add(D1, 1, 0, 0, 1, 2, panel1_on);
    add(D2, 1, 1, 1, b - 1, b - 1, study);

    checkpoint_layout& l = plan.layout;
    l.entry[0] = P0 || Q1 || H1 || T0 || T1 || H2;
    // An entry is the highest bit in use plus one, not a count of kinds: T1 without T0 gives 2, so
    // has() also accepts bit 0 there although no row sets it.
    l.bits[0] = {P0 ? 1 : 0, H1 ? 2 : Q1 ? 1 : 0, H2 ? 3 : T1 ? 2 : T0 ? 1 : 0};
    l.entry[1] = D1 || D2;
    l.bits[1] = {D1 ? 1 : 0, D2 ? 2 : 0, 0};
    return plan;
}

checkpoint_plan plan_checkpoints(data& run) {
    std::array<int, 4> counts{};
    for (const auto& entry : run.snps)
        if (entry.second.type >= 0 && entry.second.type <= 3) ++counts[entry.second.type];
    checkpoint_plan plan = make_checkpoint_plan(run, counts);
    run.checkpoint_shape = plan.layout;

    for (int d = 0; d < 2; ++d) {
        // Stays -1 when no row has this ploidy, which is simply skipped; 0 means rows exist but
        // their types have no sites, which ends the run.
        int widest = -1;
        for (const checkpoint_row& r : plan.rows)
            if (r.ploidy == d) widest = std::max(widest, r.spacing);
        if (widest <= 0) {
            if (plan.layout.entry[d])
                run.fail("ERROR: The program could not allocate buffer space for memory-saving "
                         "calculations. Please contact the authors for assistance.");
            continue;
        }
        // Neighbouring checkpoints of a row with spacing 22 have 21 visited sites between them, so
        // the widest spacing less one is enough for the other rows of this ploidy too.
        const std::size_t copies = static_cast<std::size_t>(widest - 1);
        if (d == 0)
            run.hap_forward_buffer.assign(copies, run.hap_forward);
        else
            run.pair_forward_buffer.assign(copies, run.pair_forward);
    }
    return plan;
}

// Sites must come in table order, because the counters in the plan carry over between calls. With
// spacing 3 a row's counter goes from -1 through 0, 1, 2 to 3 and back to 0, so its visited sites
// 0, 3, 6 and so on are flagged. Sites outside a row's types leave its counter alone.
void mark_checkpoint(checkpoint_plan& plan, snp& s) {
    std::uint32_t flags = 0;
    for (checkpoint_row& r : plan.rows) {
        if (!visits(r, s.type)) continue;
        if (r.counter == -1) flags |= checkpoint_bit(r.ploidy, r.row, r.bit);
        // At or beyond the spacing: a spacing of 0 makes every site one.
        if (++r.counter >= r.spacing) {
            flags |= checkpoint_bit(r.ploidy, r.row, r.bit);
            r.counter = 0;
        }
    }
    s.checkpoint_flags = flags;
}

// Has to follow the marking, since mark_checkpoint overwrites a site's flags and would wipe the
// bits added here. The walk stops once every row has met its last site; a row whose types are
// absent keeps it going to the front of the table.
void complete_checkpoints(data& run, checkpoint_plan& plan) {
    std::size_t open = plan.rows.size();
    for (auto it = run.snps.rbegin(); it != run.snps.rend() && open > 0; ++it) {
        snp& s = it->second;
        for (checkpoint_row& r : plan.rows) {
            if (r.completed || !visits(r, s.type)) continue;
            s.checkpoint_flags |= checkpoint_bit(r.ploidy, r.row, r.bit);
            r.completed = true;
            --open;
        }
    }
}
