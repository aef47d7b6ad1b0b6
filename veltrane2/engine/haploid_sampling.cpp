// The older haploid draws and posteriors: a copying path drawn backwards from
// the kept forward values, then an allele at each site to be filled; the
// hole filling of a reference panel; and the allele-1 probability of a
// haplotype from the posterior weights of the backward sweep. Every draw is
// the next uniform value of the process-wide generator, in a fixed order:
// one per visited site from the last to the first, then one per filled site
// from the first to the last.
#include "engine/haploid_engine.h"
#include "engine/haploid_kernels.h"

namespace {

// Phase 1 of both samplers: draws the copying state of every visited site
// k = n-1 .. 0 into its hap_state. `forward(k)` gives the kept forward
// values of site k, `emission(k, j)` the emission of state j at site k.
template <class Forward, class Emission>
void draw_path(data& run, std::size_t n, int K, int hap, int c, int d, const char* what,
               const std::vector<snp*>& sites, const std::vector<long>& positions, Forward forward,
               Emission emission) {
    int state = K - 1;
    {
        const double* F = forward(n - 1);
        const double u = run.uniform.Next();
        const double S = haploid_sum(F, K);
        double cumulative = 0.0;
        for (int i = 0; i < K; ++i) {
            cumulative += F[i];
            if (cumulative / S >= u) {
                state = i;
                break;
            }
        }
        sites[n - 1]->hap_state = state;
    }
    for (std::size_t k = n - 1; k-- > 0;) {
        const snp& right = *sites[k + 1];
        const double* F = forward(k);
        // The forward value of the state at the right site before its emission.
        const double P = forward(k + 1)[state] * right.fwd_scale / emission(k + 1, state);
        if (!(P > 0)) haploid::zero_sum(run, what, hap, c, d, positions[k + 1]);
        const double u = run.uniform.Next();
        double o = F[state] * right.trans_haploid[c][d][0] / P;
        if (o >= u) {
            ++run.hap_sampling_successes;
        } else {
            ++run.hap_sampling_failures;
            const double step = (1.0 / P) * right.trans_haploid[c][d][1];
            int next = K - 1;
            for (int i = 0; i < K; ++i) {
                if (i == state) continue;
                o += step * F[i];
                if (o >= u) {
                    next = i;
                    break;
                }
            }
            state = next;
        }
        sites[k]->hap_state = state;
    }
}

}  // namespace

void data::sample_haplotype(int ind, int hap, int c, int d, bool count) {
    if (d > c) haploid::inconsistent(*this, "a haploid draw cannot copy from a higher panel");
    const int K = haploid::states_of_kind(*this, c, d);
    const haploid::emission M = haploid::emission_of_kind(*this, c, d);
    const haploid_plan& plan = haploid::plan_for(*this, ind, hap, c, d, false);
    const std::size_t n = plan.size();
    if (n == 0) return;

    draw_path(
        *this, n, K, hap, c, d, "path draw", plan.sites, plan.positions,
        [&](std::size_t k) { return haploid::kept_values(*this, *plan.sites[k], K, plan.positions[k]); },
        [&](std::size_t k, int j) { return M[plan.row(k)[j]][plan.observed[k]]; });

    const haploid::window out = haploid::output_window(*this);
    const bool mc = vazuri_missing_typed && params.mc_vazuri && c == 2 && d == 2 && counting_missing_draws;
    for (std::size_t k = 0; k < n; ++k) {
        snp& s = *plan.sites[k];
        bool filled;
        if (c == d)  // the haplotype's own datum is missing
            filled = plan.observed[k] == 2;
        else
            // A Panel 1 haplotype copying Panel 0 draws at the sites of
            // Panel 0 alone, whose hap_type is 1 when the study imputes them
            // through Panel 1; only the study haplotype goes by hap_type.
            filled = (c == 1 && s.p1_masked) ||
                     (params.use_panel1_for_type0_imputation && c == 2 ? s.hap_type == d : s.type == d);
        if (!filled) continue;
        const int a = plan.row(k)[s.hap_state];
        const int h = uniform.Next() > M[a][0] ? 1 : 0;
        const bool in = out.contains(plan.positions[k]);
        if (count && in) s.sampled_allele_sum += reference_only_run ? 2 * h : h;
        if (haploid::keeps_redrawn_allele(params, c, d, in))
            haploid::own_allele(*this, s, c, hap, plan.positions[k]) = static_cast<std::uint8_t>(h);
        // Monte Carlo imputation of missing study genotypes: one slot per
        // missing genotype, in individual order (none where none was sized).
        if (mc && in && s.gt_counts.size() > 1 && !s.gt_counts[1].empty()) {
            const auto slots = s.gt_counts[1];
            if (s.missing_slot < 0 || static_cast<std::size_t>(s.missing_slot) >= slots.size()) s.missing_slot = 0;
            slots[static_cast<std::size_t>(s.missing_slot)] += h;
            if (static_cast<std::size_t>(++s.missing_slot) >= slots.size()) s.missing_slot = 0;
        }
    }
}

void data::sample_haplotype_hole_filling(int hap, int c, int d, bool) {
    const int K = haploid::states_of_kind(*this, c, d);
    const haploid::emission M = haploid::emission_of_kind(*this, c, d);
    // The sites of the driver's hole-filling forward pass.
    hole_fill_sites.clear();
    hole_fill_positions.clear();
    for_each_site([&](long position, snp& s) {
        if (s.type < d || s.type >= type_bound || (d == 1 && s.p1_masked)) return;
        hole_fill_sites.push_back(&s);
        hole_fill_positions.push_back(position);
    });
    const std::size_t n = hole_fill_sites.size();
    if (n == 0) return;
    const int* panel = cond_states[0].data();
    const int* row = cond_states[1].data();
    auto state_allele = [&](const snp& s, int j) -> int {
        const std::size_t p = static_cast<std::size_t>(panel[j]), q = static_cast<std::size_t>(row[j]);
        if (s.haps.size() <= p || s.haps[p].size() <= q || s.haps[p][q] > 2)
            haploid::inconsistent(*this, "a copying state of the hole filling has no allele");
        return s.haps[p][q];
    };
    auto observed = [&](const snp& s) -> int {
        return s.ref_masked ? 2 : haploid::current_allele(s, c, hap);
    };
    draw_path(
        *this, n, K, hap, c, d, "hole-filling draw", hole_fill_sites, hole_fill_positions,
        [&](std::size_t k) { return haploid::kept_values(*this, *hole_fill_sites[k], K, hole_fill_positions[k]); },
        [&](std::size_t k, int j) {
            const snp& s = *hole_fill_sites[k];
            return M[state_allele(s, j)][observed(s)];
        });

    for (std::size_t k = 0; k < n; ++k) {
        snp& s = *hole_fill_sites[k];
        if (s.type > 2 || !s.ref_masked) continue;
        const int a = state_allele(s, s.hap_state);
        haploid::own_allele(*this, s, c, hap, hole_fill_positions[k]) = uniform.Next() > M[a][0] ? 1 : 0;
    }
}

double haploid::allele_one_probability(const double* w, const std::uint8_t* a, int K, const emission& M,
                                       bool leave_out, int y, bool unknown) {
    // The weights summed by the state's allele first: every state with one
    // allele has the same emission, so the allele's share is its sum times
    // that emission (divided by the emission of y with `leave_out`).
    double W[3];
    haploid_class_sums(w, a, K, unknown, W);
    return allele_one_from_class_sums(W, M, leave_out, y);
}

void haploid::put_allele_probability(snp& s, int d, int slot, bool leave_out, double p) {
    if (leave_out) {
        if (s.selfcheck_hap_probs.size() > static_cast<std::size_t>(d) &&
            s.selfcheck_hap_probs[d].size() > static_cast<std::size_t>(slot))
            s.selfcheck_hap_probs[d][slot] = p;
    } else if (slot >= 0 && s.hap_allele_probs.size() > static_cast<std::size_t>(slot)) {
        s.hap_allele_probs[slot] = p;
    }
}

void haploid::store_allele_probability(snp& s, const double* w, const std::uint8_t* a, int K, const emission& M,
                                       int c, int d, int hap, int slot, bool leave_out, bool unknown) {
    const int y = leave_out ? current_allele(s, c, hap) : 0;
    put_allele_probability(s, d, slot, leave_out, allele_one_probability(w, a, K, M, leave_out, y, unknown));
}

void data::calculate_allele_probs(int hap, int c, int d, int slot, bool selfcheck) {
    if (d > c) haploid::inconsistent(*this, "haploid allele probabilities cannot copy from a higher panel");
    const int K = haploid::states_of_kind(*this, c, d);
    const haploid::emission M = haploid::emission_of_kind(*this, c, d);
    const haploid_plan& plan = haploid::plan_for(*this, -1, hap, c, d, false);
    const haploid::window out = haploid::output_window(*this);
    const bool type_d_output = static_cast<std::size_t>(d) < output_types.size() && output_types[d];
    for (std::size_t k = 0; k < plan.size(); ++k) {
        if (plan.positions[k] < out.lo) continue;
        if (plan.positions[k] > out.hi) break;
        snp& s = *plan.sites[k];
        const bool leave_out = selfcheck && s.type == 2;
        if (s.hap_type != d && !(leave_out && type_d_output)) continue;
        const double* F = haploid::kept_values(*this, s, K, plan.positions[k]);
        haploid::store_allele_probability(s, F, plan.row(k), K, M, c, d, hap, slot, leave_out, plan.unknown[k]);
    }
}
