// Sweeps of a phase-known diploid individual over ordered pairs of copying
// states (first haplotype copies i, second copies j): the forward sweep, the
// backward sweep that turns the kept forward matrices into pair posteriors,
// and the genotype and allele probabilities drawn from those posteriors
// (which also serve haploid study individuals after the haploid backward
// sweep). Where the individual's alleles are known at a site the observation
// is the pair of alleles, elsewhere its genotype.
#include <cmath>
#include <iostream>
#include <sstream>

#include "engine/diploid_sweeps.h"

namespace {

// One phase-known individual's fixed inputs: the emission tables, the
// individual and its haplotype rows.
struct ordered_individual {
    data& run;
    int ind, hap_a, p, K;
    bool use_probs;
    data::emission_table E, E0;

    // Whether the individual's alleles are known at `s`.
    bool known_at(const snp& s) const {
        const std::vector<bool>& known = p == 2 ? s.p2_phase_known : s.p1_phase_known;
        return static_cast<std::size_t>(ind) < known.size() && known[static_cast<std::size_t>(ind)];
    }

    // The emission of an ordered pair by the alleles its states copy:
    // table[a][b] for a first state copying a and a second copying b.
    void emission_at(const snp& s, double table[2][2]) {
        if (known_at(s)) {
            const std::size_t row = static_cast<std::size_t>(p), h = static_cast<std::size_t>(hap_a);
            if (row >= s.haps.size() || h + 1 >= s.haps[row].size())
                run.fail("ERROR: A site of the phase-known sweep holds no alleles for individual " +
                         std::to_string(ind + 1) + ". Please contact the authors for assistance.");
            const int ha = s.haps[row][h] == 1, hb = s.haps[row][h + 1] == 1;
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) table[a][b] = E0[a][ha] * E0[b][hb];
            return;
        }
        double e[3];
        genotype_emission(run, s, p - 1, ind, use_probs, E, e);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) table[a][b] = e[a + b];
    }
};

ordered_individual individual(data& run, int ind, int hap_a, int p, const char* sweep) {
    const std::size_t q = static_cast<std::size_t>(p);
    const int K = run.n_states[1][q][q];
    prepare_pair_sweep(run, K, square_size(K), sweep);
    return ordered_individual{run,
                              ind,
                              hap_a,
                              p,
                              K,
                              p == 2 ? run.params.prob_g : run.params.prob_g_ref,
                              run.mutation_matrix[1][q][q],
                              run.mutation_matrix[0][q][q]};
}

double* kept_square(snp& s, std::size_t n) {
    if (s.fwd_dip.size() != n) s.fwd_dip.resize(n);
    return s.fwd_dip.data();
}

}  // namespace

// The forward sweep; `keep_all` keeps every site's matrix even under
// -mem_save_1 (for the backward sweep, which needs them all).
static void ordered_forward(data& run, int ind, int hap_a, int p, bool keep_all) {
    ordered_individual w = individual(run, ind, hap_a, p, "phase-known forward sweep");
    const int K = w.K;
    const std::size_t values = square_size(K);
    run.pair_records.start(false, ind, p, K);  // every matrix is kept here
    const diploid_site_rule rule = diploid_sites(run, p);
    const std::uint32_t checkpoint = checkpoint_bit(1, p - 1, p - 1);
    const site_index& table = sweep_sites(run);
    double* F = run.pair_forward.data();
    double total = 0.0;
    bool started = false;
    for (std::size_t k = 0; k < table.size(); ++k) {
        snp& s = table[k];
        if (!rule.visits(s)) continue;
        double e[2][2];
        w.emission_at(s, e);
        if (!started) {
            // Every ordered pair from the even start, times its emission.
            gather_state_alleles(run, s, K, run.pair_alleles.data(), nullptr);
            const std::uint8_t* a = run.pair_alleles.data();
            double* S = run.pair_state_sums.data();
            std::fill(S, S + K, 0.0);
            const double kk = static_cast<double>(K) * static_cast<double>(K);
            for (int i = 0; i < K; ++i)
                for (int j = 0; j < K; ++j) {
                    const double v = e[a[i]][a[j]] / kk;
                    F[static_cast<std::size_t>(i * K + j)] = v;
                    S[i] += v;
                    S[j] += v;
                    total += v;
                }
            double* keep = kept_square(s, values);
            std::copy(F, F + values, keep);
            if (!(total > 0.0)) fail_empty_pair_sum(run, "phase-known forward sweep", table.position[k], ind, p);
            started = true;
            continue;
        }
        gather_state_alleles(run, s, K, run.pair_alleles.data(), run.pair_allele_masks.data());
        const std::array<double, 3>& x = s.trans_diploid[static_cast<std::size_t>(p - 1)];
        double* S = run.pair_state_sums.data();
        // The old sums are needed only as x1 S[m]: keep that in their place.
        for (int m = 0; m < K; ++m) S[m] *= x[1];
        const bool keeping = keep_all || !run.params.mem_save_1 || (s.checkpoint_flags & checkpoint);
        pair_step step = work_step(run, x, total, K);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) step.emission[a][b] = e[a][b];
        const double N = ordered_pair_step(step);
        if (!(N > 0.0)) fail_empty_pair_sum(run, "phase-known forward sweep", table.position[k], ind, p);
        run.pair_state_sums.swap(run.pair_state_sums_next);
        if (N < 1e-50) {
            s.fwd_scale = N;
            const double inv = 1.0 / N;
            scale_values(F, values, inv);
            scale_values(run.pair_state_sums.data(), static_cast<std::size_t>(K), inv);
            total = 1.0;
        } else {
            s.fwd_scale = 1.0;
            total = N;
        }
        // The kept copy is written once the values are final (rescaled or
        // not), streamed past the caches.
        if (keeping) stream_values(kept_square(s, values), F, values);
    }
}

void data::forward_sweep_phasing_ordered(int ind, int hap_a, int p) {
    if (params.verbose) std::cout << " [dip]" << std::flush;
    ordered_forward(*this, ind, hap_a, p, false);
}

void data::backward_sweep_phasing_ordered(int ind, int hap_a, int p) {
    // Under -mem_save_1 only the checkpoints kept their matrices: the sweep
    // is run again keeping them all (one more forward pass, no draws).
    if (params.mem_save_1) ordered_forward(*this, ind, hap_a, p, true);
    ordered_individual w = individual(*this, ind, hap_a, p, "phase-known backward sweep");
    const int K = w.K;
    const std::size_t values = square_size(K);
    const diploid_site_rule rule = diploid_sites(*this, p);
    const site_index& table = sweep_sites(*this);
    std::size_t next = table.size();
    while (next > 0 && !rule.visits(table[next - 1])) --next;
    if (next == 0) return;
    --next;
    double* B = pair_forward.data();
    double* S = pair_state_sums.data();
    std::fill(B, B + values, 1.0);
    const std::uint8_t* a = pair_alleles.data();
    for (std::size_t k = next; k-- > 0;) {
        snp& cur = table[k];
        if (!rule.visits(cur)) continue;
        if (cur.fwd_dip.size() < values)
            fail("ERROR: The phase-known backward sweep found no forward matrix kept at position " +
                 std::to_string(table.position[k]) + ". Please contact the authors for assistance.");
        // The emission of the site after cur, then the sums of B.
        const snp& after = table[next];
        double e[2][2];
        w.emission_at(after, e);
        gather_state_alleles(*this, after, K, pair_alleles.data(), nullptr);
        std::fill(S, S + K, 0.0);
        double N = 0.0;
        for (int i = 0; i < K; ++i)
            for (int j = 0; j < K; ++j) {
                double& b = B[static_cast<std::size_t>(i * K + j)];
                b *= e[a[i]][a[j]];
                S[i] += b;
                S[j] += b;
                N += b;
            }
        if (!(N > 0.0)) fail_empty_pair_sum(*this, "phase-known backward sweep", table.position[next], ind, p);
        if (N < 1e-50) {
            const double inv = 1.0 / N;
            scale_values(S, static_cast<std::size_t>(K), inv);
            scale_values(B, values, inv);
            N = 1.0;
        }
        // The step back over the transition into the site after cur.
        const std::array<double, 3>& x = after.trans_diploid[static_cast<std::size_t>(p - 1)];
        double* f = cur.fwd_dip.data();
        for (int i = 0; i < K; ++i)
            for (int j = 0; j < K; ++j) {
                const std::size_t c = static_cast<std::size_t>(i * K + j);
                B[c] = x[0] * B[c] + x[2] * N + x[1] * (S[i] + S[j]);
                f[c] *= B[c];
            }
        next = k;
    }
}

void data::calculate_genotype_probs_ordered(int ind, int hap_a, int dip, int p, int src, int pk) {
    const std::size_t q = static_cast<std::size_t>(p), d_src = static_cast<std::size_t>(src);
    const int K = n_states[static_cast<std::size_t>(dip)][q][d_src];
    const emission_table& E = mutation_matrix[1][q][d_src];
    const emission_table& E0 = mutation_matrix[0][q][d_src];
    const std::size_t k_states = static_cast<std::size_t>(K > 0 ? K : 0);
    if (K < 1 || cond_states.size() < 2 || cond_states[0].size() < k_states || cond_states[1].size() < k_states)
        fail("ERROR: The phase-known genotype probabilities have no copying states. Please contact the authors "
             "for assistance.");
    if (pair_alleles.size() < k_states) pair_alleles.resize(k_states);
    const bool pgs_on = params.pgs || params.pgs_miss || params.pgs_prob;
    // Only phase-known individuals have an allele slot (rank pk among them):
    // a haploid individual that is not phase-known accumulates none.
    const std::vector<bool>& phase_known = p == 2 ? phase_known_panel2 : phase_known_panel1;
    const bool has_slot = pk >= 0 && static_cast<std::size_t>(ind) < phase_known.size() &&
                          phase_known[static_cast<std::size_t>(ind)];
    const bool allele_out = (params.print_allele_probs || (params.pgs_prob && params.phase)) && has_slot;
    const long lo = params.include_buffer_in_output ? region_start : interval_start;
    const long hi = params.include_buffer_in_output ? region_end : interval_end;
    const int n = dip == 1 ? 2 : 1;
    const std::size_t row = q - 1, h = static_cast<std::size_t>(hap_a), i_ind = static_cast<std::size_t>(ind);
    const double tol = 2.2250738585072014e-308;
    const site_index& table = sweep_sites(*this);

    auto bad = [&](const char* what, long position) {
        fail(std::string("ERROR: The phase-known genotype probabilities found no ") + what + " at position " +
             std::to_string(position) + ". Please contact the authors for assistance.");
    };
    auto add_gt = [&](snp& s, int copies, std::size_t slot, double value, long position) {
        if (s.gt_sums.size() < 2 || slot >= s.gt_sums[static_cast<std::size_t>(copies)].size())
            bad("genotype sums", position);
        s.gt_sums[static_cast<std::size_t>(copies)][slot] += value;
    };
    auto add_allele = [&](snp& s, double first, double second, long position) {
        const std::size_t k = static_cast<std::size_t>(pk);
        if (s.allele_prob_sums.size() < 2 || k >= s.allele_prob_sums[0].size() || k >= s.allele_prob_sums[1].size())
            bad("allele sums", position);
        s.allele_prob_sums[0][k] += first;
        s.allele_prob_sums[1][k] += second;
    };

    for (std::size_t k = 0; k < table.size(); ++k) {
        const long position = table.position[k];
        if (position < lo) continue;
        if (position > hi) break;
        snp& s = table[k];
        if (s.type < src || s.type == type_bound) continue;
        // Genotype sums exist only at sites of a written type ("-os").
        const std::size_t t = static_cast<std::size_t>(s.type);
        const bool sums_kept = pgs_on && t < output_types.size() && output_types[t];

        const std::vector<bool>& known = p == 2 ? s.p2_phase_known : s.p1_phase_known;
        if (i_ind < known.size() && known[i_ind]) {
            if (q >= s.haps.size() || h + static_cast<std::size_t>(dip) >= s.haps[q].size())
                bad("known alleles", position);
            const int a = s.haps[q][h] == 1, b = dip == 1 ? s.haps[q][h + 1] == 1 : a;
            const int g = a + b;
            if (g > 0 && sums_kept && !vazuri_missing_typed) add_gt(s, g - 1, i_ind, 1.0, position);
            if (allele_out) add_allele(s, a, b, position);
            continue;
        }

        // The observation: a genotype code (dip 0: 0 allele 0, 1 allele 1,
        // 2 missing), or the genotype-probability weights.
        const double* probs = nullptr;
        int g = 3;
        if (params.prob_g) {
            if (row >= s.geno_probs.size() || 3 * i_ind + 2 >= s.geno_probs[row].size())
                bad("genotype-probability weights", position);
            probs = &s.geno_probs[row][3 * i_ind];
        } else {
            if (row < s.gen_calls.size() && i_ind < s.gen_calls[row].size() && s.gen_calls[row][i_ind] <= 2)
                g = s.gen_calls[row][i_ind];
            if (dip == 0) g = g <= 2 ? g / 2 : 2;
        }
        std::size_t slot = i_ind;
        if (vazuri_missing_typed) {
            if (probs || g != (dip == 1 ? 3 : 2)) continue;
            slot = static_cast<std::size_t>(s.missing_slot);
        }
        if (!pgs_on && !params.prob_g) {
            if (g == 0) continue;
            if (dip == 1 && g == 2) {
                if (params.print_allele_probs && has_slot) add_allele(s, 1.0, 1.0, position);
                continue;
            }
        }

        double d[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
        gather_state_alleles(*this, s, K, pair_alleles.data(), nullptr);
        const std::uint8_t* a = pair_alleles.data();
        if (dip == 1) {
            if (s.fwd_dip.size() < square_size(K)) bad("pair posteriors", position);
            for (int i = 0; i < K; ++i)
                for (int j = 0; j < K; ++j) {
                    const int c = a[i] + a[j];
                    const double u = probs ? probs[c] : E[static_cast<std::size_t>(c)][static_cast<std::size_t>(g)];
                    // A pair the observation rules out carries no weight here.
                    if (!(u > 0.0)) continue;
                    const double w = s.fwd_dip[static_cast<std::size_t>(i * K + j)] / u;
                    for (int x = 0; x < 2; ++x)
                        for (int y = 0; y < 2; ++y) d[x][y] += E0[a[i]][x] * E0[a[j]][y] * w;
                }
        } else {
            if (s.fwd_hap.size() < k_states) bad("haplotype posteriors", position);
            for (int i = 0; i < K; ++i) {
                // Allele 1 of a haploid individual is the "two copies" entry.
                const double u = probs ? probs[2 * a[i]] : E0[a[i]][static_cast<std::size_t>(g)];
                if (!(u > 0.0)) continue;
                const double w = s.fwd_hap[static_cast<std::size_t>(i)] / u;
                for (int x = 0; x < 2; ++x) d[x][0] += E0[a[i]][x] * w;
            }
        }
        const bool one_phase_of_het = dip == 1 && !pgs_on && !params.prob_g && g == 1;
        if (one_phase_of_het) d[0][0] = d[1][1] = 0.0;
        double sum = 0.0;
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < n; ++y) sum += d[x][y];
        if (!(sum > tol)) {
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < n; ++y) d[x][y] = 0.5 / n;
            if (one_phase_of_het) d[0][0] = d[1][1] = 0.0;
            sum = 0.0;
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < n; ++y) sum += d[x][y];
        }
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < n; ++y) d[x][y] /= sum;
        if (params.pgs_prob) {
            if (row >= s.gen_probs.size() || 3 * i_ind + 2 >= s.gen_probs[row].size())
                bad("input genotype probabilities", position);
            const float* input = &s.gen_probs[row][3 * i_ind];
            double weighted[2][2] = {{0.0, 0.0}, {0.0, 0.0}}, total = 0.0;
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < n; ++y) {
                    weighted[x][y] = d[x][y] * input[dip == 1 ? x + y : 2 * x];
                    total += weighted[x][y];
                }
            // Input probabilities that rule out every genotype left leave d as it is.
            if (total > 0.0)
                for (int x = 0; x < 2; ++x)
                    for (int y = 0; y < n; ++y) d[x][y] = weighted[x][y] / total;
        }
        if (sums_kept) {
            if (dip == 1) {
                add_gt(s, 0, slot, d[0][1] + d[1][0], position);
                add_gt(s, 1, slot, d[1][1], position);
            } else {
                add_gt(s, 1, slot, d[1][0], position);
            }
        }
        if (allele_out) {
            if (dip == 1)
                add_allele(s, d[1][0] + d[1][1], d[0][1] + d[1][1], position);
            else
                add_allele(s, d[1][0], 0.0, position);
        }
        if (vazuri_missing_typed) {
            s.missing_slot += 1;
            if (!s.gt_sums.empty() && static_cast<std::size_t>(s.missing_slot) >= s.gt_sums[0].size())
                s.missing_slot = 0;
        }
    }
}
