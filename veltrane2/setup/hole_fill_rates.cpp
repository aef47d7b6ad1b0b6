// Transitions for -fill_holes: the own update of the panel with holes steps
// over its holes (chain A, the sites where it has data), and the hole-filling
// kind copies from the filling panel at that panel's sites (chain B). Both
// overwrite, at those sites, what data::set_switch_rates wrote.
#include "data.h"
#include "setup/model_tables.h"
#include "setup/switch_tables.h"

void data::set_switch_rates_for_hole_filling(bool family) {
    const parameters& p = params;
    int b = 0, f = 0;
    if (p.h.empty()) {
        if (p.g_ref == "NULL") return;
        b = 1;
        f = 2;
    } else {
        b = 0;
        f = has_panel1() ? 1 : 2;
    }
    if (fill_target_panel != b) return;
    say("\n-setting hole-filling switch rates\n");
    const auto& k = family ? n_states_family : n_states;
    // The own kind: [0][0][0] for Panel 0 haplotypes, [1][1][1] for Panel 1 pairs.
    const int own_states = b == 0 ? k[0][0][0] : k[1][1][1];
    const int fill_states = k[0][b][f];

    level_chain own, filling;
    for_each_site([&](long position, snp& s) {
        if (s.type == type_bound || s.type < b) return;
        if (!s.ref_masked) {
            if (own.started) {
                const double rho = own.step_to(*this, position, s);
                // Panel 1: all five diploid tables, products included, so that
                // every Panel 1 table steps over the holes alike.
                if (b == 0)
                    put_haploid(s, 0, 0, haploid_step_over(rho, own_states));
                else
                    put_diploid(s, 0, diploid_step_over(rho, own_states));
            }
            own.advance(position, s);
        }
        if (s.type >= f && !s.p1_masked) {
            if (filling.started) {
                put_haploid(s, b, f, haploid_step_over(filling.step_to(*this, position, s), fill_states));
            }
            filling.advance(position, s);
        }
    });
}
