// The recursive haploid inference: one backward walk over the sites of a
// haploid update, after its forward sweep, that (as its flags ask) draws a
// new copying path and the alleles that depend on it, turns the forward
// values into posterior weights, adds a haploid study individual's genotype
// probabilities and stores the haplotype's allele-1 probabilities. Under
// "-mem_save_1" it recomputes the forward values between two checkpoints.
#include <cstring>

#include "engine/haploid_engine.h"
#include "engine/haploid_kernels.h"

namespace {

// Adds one to a slot cursor, back to 0 at the end of a row of `length`.
void advance_slot(int& slot, std::size_t length) {
    ++slot;
    if (slot < 0 || static_cast<std::size_t>(slot) >= length) slot = 0;
}

// Adds `value` at [row][column] of a table of per-site sums, where set-up
// gave the site that storage.
template <class Table, class V>
void add_at(Table& table, std::size_t row, int column, V value) {
    if (row < table.size() && column >= 0 && static_cast<std::size_t>(column) < table[row].size())
        table[row][static_cast<std::size_t>(column)] += value;
}

}  // namespace

void data::infer_recursive_haploid(const bool& sample, const bool& posterior, const bool& store,
                                   const bool& allele_probs, const int& ind, const int& hap, const int& hap_slot,
                                   const int& sum_slot, const int& c, const int& d, const bool& count_draws,
                                   const bool& self_check) {
    if (d > c) haploid::inconsistent(*this, "a haploid walk cannot copy from a higher panel");
    const int K = haploid::states_of_kind(*this, c, d);
    const std::size_t k_bytes = static_cast<std::size_t>(K) * sizeof(double);
    const haploid::emission M = haploid::emission_of_kind(*this, c, d);
    const haploid::window out = haploid::output_window(*this);
    const parameters& p = params;
    const bool use_probs = c == 2 ? p.prob_g : p.prob_g_ref;
    const bool plain = !p.pgs && !p.pgs_miss && !p.pgs_prob;
    const bool add_allele_sum = p.print_allele_probs || (p.pgs_prob && p.phase);
    const bool mc = vazuri_missing_typed && c == d && c >= 2 && p.mc_vazuri && counting_missing_draws;
    const bool type_d_output = static_cast<std::size_t>(d) < output_types.size() && output_types[d];
    const haploid_plan& plan = haploid::plan_for(*this, ind, hap, c, d, false);
    const std::size_t n = plan.size();
    if (n == 0) return;

    double* B = nullptr;
    if (posterior) {
        if (hap_backward.size() < static_cast<std::size_t>(K)) hap_backward.resize(static_cast<std::size_t>(K));
        B = hap_backward.data();
    }
    // -mem_save_1: the last checkpoint passed and the buffer entry of the
    // site in hand (the plan marks the sites whose values the sweep kept).
    std::size_t noted = n - 1;
    long buffer_index = -1;
    int state = K - 1;
    double f = 0.0;  // the forward value of the state drawn at the previous site

    for (std::size_t k = n; k-- > 0;) {
        snp& x = *plan.sites[k];
        const long position = plan.positions[k];
        const bool in = out.contains(position);
        const std::uint8_t* a = plan.row(k);

        // The forward values at x: kept, or recomputed from the checkpoint to
        // the left when the walk has just passed one.
        if (k + 1 == noted) {
            std::size_t cp = k, gap = 0;
            while (!plan.kept[cp]) {
                ++gap;
                --cp;  // the first site is always kept
            }
            noted = cp;
            if (gap > 0) {
                if (hap_forward_buffer.size() < gap)
                    hap_forward_buffer.resize(gap, std::vector<double>(hap_forward.size(), 0.0));
                double* w = hap_forward.data();
                std::memcpy(w, haploid::kept_values(*this, *plan.sites[cp], K, plan.positions[cp]), k_bytes);
                double T = haploid_sum(w, K);
                for (std::size_t y = cp + 1; y <= cp + gap; ++y) {
                    haploid::forward_step(*this, plan, y, M, w, T, nullptr);
                    std::vector<double>& entry = hap_forward_buffer[y - cp - 1];
                    if (entry.size() < static_cast<std::size_t>(K)) entry.resize(static_cast<std::size_t>(K));
                    std::memcpy(entry.data(), w, k_bytes);
                }
                buffer_index = static_cast<long>(gap) - 1;
            }
        }
        double* F;
        if (plan.kept[k]) {
            F = haploid::kept_values(*this, x, K, position);
        } else {
            if (buffer_index < 0) haploid::inconsistent(*this, "the memory-saving walk lost its buffer");
            F = hap_forward_buffer[static_cast<std::size_t>(buffer_index)].data();
        }

        // 1. A new copying state and the allele that depends on it.
        if (sample) {
            if (k == n - 1) {
                const double u = uniform.Next();
                const double S = haploid_sum(F, K);
                double cumulative = 0.0;
                state = K - 1;
                for (int m = 0; m < K; ++m) {
                    cumulative += F[m] / S;
                    if (cumulative >= u) {
                        state = m;
                        break;
                    }
                }
            } else {
                const snp& r = *plan.sites[k + 1];
                // All paths into the state at r, in the units of F(x).
                const double Z = f * r.fwd_scale / M[plan.row(k + 1)[state]][plan.observed[k + 1]];
                if (!(Z > 0)) haploid::zero_sum(*this, "recursive inference", hap, c, d, plan.positions[k + 1]);
                double pr = F[state] * r.trans_haploid[c][d][0] / Z;
                const double u = uniform.Next();
                if (u <= pr) {
                    ++hap_sampling_successes;
                } else {
                    ++hap_sampling_failures;
                    const double move = r.trans_haploid[c][d][1];
                    int next = K - 1;
                    for (int m = 0; m < K; ++m) {
                        if (m == state) continue;
                        pr += move * F[m] / Z;
                        if (pr >= u) {
                            next = m;
                            break;
                        }
                    }
                    state = next;
                }
            }
            x.hap_state = state;

            // The allele is redrawn where the haplotype has no datum of its
            // own at a site of the level: Panel 0's input allele missing, the
            // updated panel without data or a missing current allele (copying
            // from lower panels), a missing call; and at Panel 1 sites that
            // only copy Panel 0. The plan's observation is 2 in each case.
            // A haplotype copying its own panel redraws wherever its own
            // datum is missing, as on the older road: a Panel 0 allele
            // missing at a site the other panels also have, or a study call
            // missing at a study-only site (type 3 without a reference
            // panel), would otherwise keep its first guess for the whole run.
            const int t = p.use_panel1_for_type0_imputation && c == 2 ? x.hap_type : x.type;
            const bool own_level = c == d || t == d;
            if ((c == 1 && x.p1_masked) || (own_level && plan.observed[k] == 2)) {
                const int h = uniform.Next() > M[a[state]][0] ? 1 : 0;
                if (count_draws && in) x.sampled_allele_sum += reference_only_run ? 2 * h : h;
                if (haploid::keeps_redrawn_allele(p, c, d, in))
                    haploid::own_allele(*this, x, c, hap, position) = static_cast<std::uint8_t>(h);
                if (mc && in && x.gt_counts.size() > 1 && !x.gt_counts[1].empty()) {
                    const auto slots = x.gt_counts[1];
                    if (x.missing_slot < 0 || static_cast<std::size_t>(x.missing_slot) >= slots.size()) x.missing_slot = 0;
                    slots[static_cast<std::size_t>(x.missing_slot)] += h;
                    advance_slot(x.missing_slot, slots.size());
                }
            }
            f = F[state];
        }

        // 2. Posterior weights: F(x) times the backward values.
        if (posterior) {
            if (k == n - 1) {
                std::fill(B, B + K, 1.0);
            } else {
                const snp& r = *plan.sites[k + 1];
                const int o = plan.observed[k + 1];
                const haploid::site_emission e(M, o);
                double S = haploid_emit(B, plan.row(k + 1), K, e.e, plan.unknown[k + 1]);
                if (!(S > 0)) haploid::zero_sum(*this, "posterior walk", hap, c, d, plan.positions[k + 1]);
                S = haploid::rescale_if_small(B, K, S);
                haploid_backward_move(B, K, r.no_switch_haploid[c][d], r.trans_haploid[c][d][1] * S);
            }
            haploid_multiply(F, B, K);
        }

        // 3. Genotype sums of a haploid study individual.
        if (store && in) {
            // A known allele is one read as phased: a "?" in the known
            // haplotypes leaves the individual's flag clear, and its
            // posterior is taken as at a missing call.
            if (ind >= 0 && static_cast<std::size_t>(ind) < x.p2_phase_known.size() &&
                x.p2_phase_known[static_cast<std::size_t>(ind)]) {
                const int allele = haploid::current_allele(x, c, hap) == 1 ? 1 : 0;
                if (allele == 1 && !plain && !vazuri_missing_typed) add_at(x.gt_sums, 1, ind, 1.0);
                if (add_allele_sum) add_at(x.allele_prob_sums, 0, sum_slot, static_cast<double>(allele));
            } else {
                const int o = haploid::call_missing(x, c, ind) ? 2 : x.gen_calls[c - 1][ind] / 2;
                int slot = ind;
                bool go_on = !vazuri_missing_typed || o == 2;
                if (vazuri_missing_typed) slot = x.missing_slot;
                if (go_on && !use_probs && plain && o != 2) {
                    if (o == 1 && p.print_allele_probs) add_at(x.allele_prob_sums, 0, sum_slot, 1.0);
                    go_on = false;
                }
                if (go_on) {
                    double q0 = 0.0, q1 = 0.0;
                    for (int m = 0; m < K; ++m) {
                        const double w = F[m] / M[a[m]][o];
                        q0 += w * M[a[m]][0];
                        q1 += w * M[a[m]][1];
                    }
                    double T = q0 + q1;
                    if (!(T > haploid::tol)) {
                        q0 = q1 = 0.5;
                        T = 1.0;
                    }
                    q1 = q1 / T;
                    if (!plain) add_at(x.gt_sums, 1, slot, q1);
                    if (add_allele_sum) add_at(x.allele_prob_sums, 0, sum_slot, q1);
                    if (vazuri_missing_typed)
                        advance_slot(x.missing_slot, x.gt_sums.empty() ? 0 : x.gt_sums[0].size());
                }
            }
        }

        // 4. The haplotype's allele-1 probability (with its own observation
        // left out at the self-check's masked sites).
        if (allele_probs && in) {
            const bool leave_out = self_check && x.type == 2;
            if (x.hap_type == d || (leave_out && type_d_output))
                haploid::store_allele_probability(x, F, a, K, M, c, d, hap, hap_slot, leave_out, plan.unknown[k]);
        }
        --buffer_index;
    }
}
