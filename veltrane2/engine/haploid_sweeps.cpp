// The haploid copying model's sweeps: one haplotype of the panel updated (c)
// is a path through the K copying states of cond_states, drawn from panels up
// to d. The forward sweep keeps the forward values of every visited site for
// the walks that follow it; the backward sweep turns them into posterior
// weights. Shared pieces of the haploid engine live here too.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "engine/haploid_engine.h"
#include "engine/haploid_kernels.h"
#include "setup/checkpoints.h"

namespace haploid {

// Callers index straight on after this call without testing again, so they count on run.fail not
// returning.
void inconsistent(data& run, const std::string& what) {
    run.fail("ERROR: Internal consistency check failed in the haploid copying model: " + what +
             ". Please contact the authors for assistance.");
}

// Folds an out-of-range index and a stored code of 2 or more into 2, so the result is 0, 1 or 2
// and can serve directly as an index into the emission table.
std::uint8_t allele_or_missing(const std::vector<std::uint8_t>& row, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= row.size()) return 2;
    return row[static_cast<std::size_t>(i)] < 2 ? row[static_cast<std::size_t>(i)] : 2;
}

// The tests on c and on the panel count come first and short-circuit; a negative c turned into
// std::size_t would otherwise index far past the end of haps.
std::uint8_t current_allele(const snp& s, int c, int hap) {
    const std::size_t panel = static_cast<std::size_t>(c);
    return c < 0 || s.haps.size() <= panel ? 2 : allele_or_missing(s.haps[panel], hap);
}

// The call rows start at Panel 1, hence the shift by one: Panel 2 reads gen_calls[1], and Panel 0
// has no calls and counts as missing. Codes 0 to 2 are calls, anything above is missing.
bool call_missing(const snp& s, int c, int ind) {
    if (c < 1 || s.gen_calls.size() < static_cast<std::size_t>(c)) return true;
    const std::vector<std::uint8_t>& calls = s.gen_calls[static_cast<std::size_t>(c) - 1];
    return ind < 0 || static_cast<std::size_t>(ind) >= calls.size() || calls[static_cast<std::size_t>(ind)] > 2;
}

namespace {

// The allele of the updated haplotype at a site (2 = missing): Panel 0's
// input allele; missing where Panel 1 is only a copy of Panel 0; the current
// allele where the updated panel has data, when copying from lower panels;
// half the genotype call of a haploid individual (code 1 counts as allele 0).
std::uint8_t observed_allele(const snp& s, int ind, int hap, int c, int d) {
    if (c == 0) return allele_or_missing(s.ref_input_haps, hap);
    if (c == 1 && s.p1_masked) return 2;
    const std::size_t panel = static_cast<std::size_t>(c);
    // Copying from a lower panel uses the haplotype as it now stands, so no genotype call is read;
    // the calls below serve only updates within the panel.
    if (d < c) return s.type < c ? 2 : current_allele(s, c, hap);
    if (call_missing(s, c, ind)) return 2;
    return static_cast<std::uint8_t>(s.gen_calls[panel - 1][static_cast<std::size_t>(ind)] / 2);
}

// Tells whether the stored plan still fits. A negative ind matches any individual. Site types,
// alleles and checkpoint flags are not compared, so a plan may be reused only while these stand
// still.
bool same_update(const haploid_plan& p, const data& run, int ind, int hap, int c, int d, int K, bool holes) {
    if (p.c != c || p.d != d || p.hap != hap || (ind >= 0 && p.ind != ind) || p.K != K || p.holes != holes ||
        p.frozen != run.sites_frozen)
        return false;
    // Safe to compare by the plan's length because K was found equal above and states_of_kind has
    // checked that cond_states holds K entries.
    return std::equal(p.state_panel.begin(), p.state_panel.end(), run.cond_states[0].begin()) &&
           std::equal(p.state_row.begin(), p.state_row.end(), run.cond_states[1].begin());
}

}  // namespace

// Checks the update kind and its states, then returns K. It has to run before plan_for, which
// indexes n_states, cond_states and its three-entry panel arrays without testing them again.
int states_of_kind(data& run, int c, int d) {
    if (c < 0 || c > 2 || d < 0 || d > 2)
        inconsistent(run, "no update kind [" + run.stringify(c) + "][" + run.stringify(d) + "]");
    const int K = run.n_states[0][c][d];
    // The name of the kind, built only for a message.
    const auto kind = [&] { return "Panel " + run.stringify(c) + " copying from Panel " + run.stringify(d); };
    if (K < 1) inconsistent(run, "the haploid update of " + kind() + " has no copying states");
    const std::size_t k = static_cast<std::size_t>(K);
    // hap_forward is the working array of both sweeps and is not grown there, so it must already
    // have room for K values.
    if (k > run.hap_forward.size() || run.cond_states.size() < 2 || run.cond_states[0].size() < k ||
        run.cond_states[1].size() < k)
        inconsistent(run, "the haploid update of " + kind() + " has more copying states than its storage");
    // Only the panel and a negative row can be judged here; the upper bound of a row depends on
    // the site and is tested in plan_for.
    for (std::size_t i = 0; i < k; ++i)
        if (run.cond_states[0][i] < 0 || run.cond_states[0][i] > 2 || run.cond_states[1][i] < 0)
            inconsistent(run, "copying state " + run.stringify(static_cast<int>(i)) + " of the update of " +
                                  kind() + " names no haplotype");
    return K;
}

bool skips_holes(const data& run, int c, int d) {
    return run.params.fill_holes && c == d && c == run.fill_target_panel;
}

// Gathers what the sweeps read per site: the site pointer, position, observed allele, keep flag
// and the K state alleles. The result lives in run.hap_plan, so the next rebuild overwrites what
// an earlier reference shows. The forward pass asks for a fresh plan; the backward sweep reuses it
// when same_update agrees.
const haploid_plan& plan_for(data& run, int ind, int hap, int c, int d, bool fresh) {
    haploid_plan& p = run.hap_plan;
    const int K = run.n_states[0][c][d];
    const bool holes = skips_holes(run, c, d);
    if (!fresh && same_update(p, run, ind, hap, c, d, K, holes)) return p;

    // Without an individual the haplotype row also serves as the individual's index for the
    // genotype calls.
    p.ind = ind < 0 ? hap : ind;
    p.hap = hap;
    p.c = c;
    p.d = d;
    p.K = K;
    p.holes = holes;
    p.frozen = run.sites_frozen;
    const std::size_t k = static_cast<std::size_t>(K);
    p.state_panel.assign(run.cond_states[0].begin(), run.cond_states[0].begin() + K);
    p.state_row.assign(run.cond_states[1].begin(), run.cond_states[1].begin() + K);
    // The highest row used in each panel, -1 for a panel without states. States (0,5), (0,9) and
    // (2,3) give {9, -1, 3}, so each site needs one length test per panel instead of one per
    // state.
    int last_row[3] = {-1, -1, -1};
    for (std::size_t i = 0; i < k; ++i)
        last_row[p.state_panel[i]] = std::max(last_row[p.state_panel[i]], p.state_row[i]);
    // The states in panel and row order, so that the gather reads each site's
    // allele rows front to back.
    p.gather_order.resize(k);
    for (std::size_t i = 0; i < k; ++i) p.gather_order[i] = static_cast<int>(i);
    std::sort(p.gather_order.begin(), p.gather_order.end(), [&](int x, int y) {
        return p.state_panel[x] != p.state_panel[y] ? p.state_panel[x] < p.state_panel[y]
                                                    : p.state_row[x] < p.state_row[y];
    });

    p.sites.clear();
    p.positions.clear();
    p.observed.clear();
    p.kept.clear();
    p.alleles.clear();
    // Under -mem_save_1 the forward values stay only at checkpoints (and at
    // the first and last site), except that the older path ("-use_old_code")
    // reads them everywhere.
    const bool checkpoints_only = run.params.mem_save_1 && !run.params.use_old_code;
    const std::uint32_t bit = checkpoint_bit(0, c, d);
    run.for_each_site([&](long position, snp& s) {
        if (s.hap_type < d || s.hap_type == run.type_bound) return;
        if (holes && s.ref_masked) return;
        // The gather below reads the rows unchecked; this test is what makes that allowed.
        for (std::size_t q = 0; q < 3; ++q)
            if (last_row[q] >= 0 &&
                (s.haps.size() <= q || s.haps[q].size() <= static_cast<std::size_t>(last_row[q])))
                inconsistent(run, "a copying state of Panel " + run.stringify(static_cast<int>(q)) +
                                      " has no allele at position " + run.stringify(position));
        p.sites.push_back(&s);
        p.positions.push_back(position);
        p.observed.push_back(observed_allele(s, p.ind, hap, c, d));
        p.kept.push_back(!checkpoints_only || (s.checkpoint_flags & bit) != 0);
    });

    // The alleles of the states, site by site. The allele rows of a site a few
    // sites ahead are fetched into the cache meanwhile (the part of each row
    // between the first and the last state's haplotype).
    const std::size_t n = p.sites.size();
    // One row of K alleles per site, the row of site `at` starting at at * K. The resize leaves
    // old contents in place, which is harmless since the gather writes every cell.
    p.alleles.resize(n * k);
    p.unknown.resize(n);
    int first_row[3] = {-1, -1, -1};
    for (std::size_t i = 0; i < k; ++i) {
        int& first = first_row[p.state_panel[i]];
        if (first < 0 || p.state_row[i] < first) first = p.state_row[i];
    }
    const int* const order = p.gather_order.data();
    const int* const panel = p.state_panel.data();
    const int* const row = p.state_row.data();
    const std::size_t ahead = 4;
    for (std::size_t at = 0; at < n; ++at) {
        if (at + ahead < n) {
            const snp& next = *p.sites[at + ahead];
            for (std::size_t q = 0; q < 3; ++q) {
                if (last_row[q] < 0) continue;
                const std::uint8_t* base = next.haps[q].data();
                // One request per 64 bytes. The steps start at the first row, not at a line
                // boundary, so they can miss the last line: with rows 60 to 130 of an aligned
                // array they touch bytes 60 and 124, and 130 lies one line further. The extra
                // request covers it.
                for (int b = first_row[q]; b <= last_row[q]; b += 64) __builtin_prefetch(base + b);
                __builtin_prefetch(base + last_row[q]);
            }
        }
        const snp& s = *p.sites[at];
        const std::uint8_t* rows[3] = {nullptr, nullptr, nullptr};
        for (std::size_t q = 0; q < 3; ++q)
            if (last_row[q] >= 0) rows[q] = s.haps[q].data();
        std::uint8_t* out = p.alleles.data() + at * k;
        std::uint8_t seen = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const int i = order[j];
            const std::uint8_t allele = std::min<std::uint8_t>(rows[panel[i]][row[i]], 2);
            // Read in sorted order but stored at i, so the alleles stay in the order of
            // cond_states and line up with the forward values.
            out[i] = allele;
            seen |= allele;
        }
        // Alleles 0 and 1 can only OR to 0 or 1, while a single 2 lifts the result above 1 (1 | 2
        // = 3), so this marks sites where some state's allele is missing.
        p.unknown[at] = seen > 1;
    }
    if (!p.kept.empty()) p.kept.front() = p.kept.back() = 1;
    return p;
}

// Moves f in place from site k - 1 to site k. On entry T must be the sum of f, and it is again on
// return. Sites must be taken in order, since f and T carry the whole state of the pass.
void forward_step(data& run, const haploid_plan& plan, std::size_t k, const emission& M, double* f, double& T,
                  double* likelihood) {
    snp& s = *plan.sites[k];
    const int c = plan.c, d = plan.d, x = plan.observed[k];
    const site_emission e(M, x);
    const double S = haploid_forward_step(f, f, plan.row(k), plan.K, s.no_switch_haploid[c][d],
                                          T * s.trans_haploid[c][d][1], e.e, plan.unknown[k]);
    // Written as a negation so that a NaN sum is caught as well as zero.
    if (!(S > 0)) zero_sum(run, "forward sweep", plan.hap, c, d, plan.positions[k]);
    if (S >= rescale_below) {
        s.fwd_scale = 1.0;
        T = S;
    } else {
        // The values are divided by their sum, so T restarts at 1 and the factor would be lost
        // from the total probability; fwd_scale and the log10 term preserve it.
        s.fwd_scale = S;
        haploid_scale(f, plan.K, 1.0 / S);
        if (likelihood) *likelihood += std::log10(S);
        T = 1.0;
    }
}

// The vector only grows here, so it may hold more than K values after a wider update; readers must
// go by K, not by its size.
void keep_forward(snp& s, const double* f, int K) {
    const std::size_t k = static_cast<std::size_t>(K);
    if (s.fwd_hap.size() < k) s.fwd_hap.resize(k);
    std::memcpy(s.fwd_hap.data(), f, k * sizeof(double));
}

// The size test shows that K values exist, not which update wrote them, so callers should ask only
// for sites the current forward pass kept.
double* kept_values(data& run, snp& s, int K, long position) {
    if (s.fwd_hap.size() < static_cast<std::size_t>(K))
        inconsistent(run, "no forward values are kept at position " + run.stringify(position));
    return s.fwd_hap.data();
}

// Returns a reference, so the caller can overwrite the allele in the panel. Where current_allele
// reports 2 for an absent allele, this ends the run, as there is nothing to write to.
std::uint8_t& own_allele(data& run, snp& s, int c, int hap, long position) {
    const std::size_t panel = static_cast<std::size_t>(c);
    if (s.haps.size() <= panel || hap < 0 || static_cast<std::size_t>(hap) >= s.haps[panel].size())
        inconsistent(run, "haplotype " + run.stringify(hap) + " of Panel " + run.stringify(c) +
                              " has no allele at position " + run.stringify(position));
    return s.haps[panel][static_cast<std::size_t>(hap)];
}

// An update within one panel always keeps its allele; the others depend on the run's options.
// Panel 2 copying from Panel 1, for example, keeps it only when phasing and inside the window.
bool keeps_redrawn_allele(const parameters& p, int c, int d, bool in_window) {
    return c == d || (p.phase && in_window) || (c == 1 && p.use_panel1_for_type0_imputation) ||
           (c == 2 && d == 0 && p.stage_one && p.use_panel1_for_type0_imputation);
}

// Works on a copy, so the run's own table is unchanged. Row 2 serves states whose allele is
// missing: either observed allele gets 0.5, and a missing observation gets 1 and so has no effect.
emission emission_of_kind(const data& run, int c, int d) {
    emission M = run.mutation_matrix[0][c][d];
    M[2] = {0.5, 0.5, 1.0, 0.0};
    return M;
}

window output_window(const data& run) {
    if (run.params.include_buffer_in_output) return {run.region_start, run.region_end};
    return {run.interval_start, run.interval_end};
}

void zero_sum(data& run, const char* pass, int hap, int c, int d, long position) {
    inconsistent(run, std::string("the ") + pass + " of haplotype " + run.stringify(hap) + " of Panel " +
                          run.stringify(c) + " copying from Panel " + run.stringify(d) +
                          " meets a total probability of 0 at position " + run.stringify(position));
}

}  // namespace haploid

namespace {

// Equal panels pass: (2,1) and (1,1) are accepted, (1,2) is refused.
void check_level(data& run, int c, int d) {
    if (d > c)
        run.fail("ERROR: Internal consistency check failed in the haploid copying model: a haploid sweep "
                 "of Panel " + run.stringify(c) + " cannot copy from the higher Panel " + run.stringify(d) +
                 ". Please contact the authors for assistance.");
}

// The forward pass; adds to *likelihood the log10 probability of the
// haplotype's observations when it is given.
void forward_pass(data& run, int ind, int hap, int c, int d, double* likelihood) {
    check_level(run, c, d);
    const int K = haploid::states_of_kind(run, c, d);
    const haploid::emission M = haploid::emission_of_kind(run, c, d);
    if (run.params.verbose) std::cout << " [hap " << d << "]" << std::flush;
    const haploid_plan& plan = haploid::plan_for(run, ind, hap, c, d, true);
    const std::size_t n = plan.size();
    // With no sites the likelihood stays at its starting 0, the log10 of probability 1.
    if (n == 0) return;

    double* f = run.hap_forward.data();
    const int x = plan.observed[0];
    const haploid::site_emission e(M, x);
    // Each state starts with weight 1/K. This sum is not rescaled but handed on in T, and the
    // first site's fwd_scale is not written.
    double T = haploid_first_site(f, plan.row(0), K, 1.0 / K, e.e, plan.unknown[0]);
    if (!(T > 0)) haploid::zero_sum(run, "forward sweep", hap, c, d, plan.positions[0]);
    haploid::keep_forward(*plan.sites[0], f, K);
    for (std::size_t k = 1; k < n; ++k) {
        haploid::forward_step(run, plan, k, M, f, T, likelihood);
        if (plan.kept[k]) haploid::keep_forward(*plan.sites[k], f, K);
    }
    // Adds what has not been divided out since the last rescaling. If 1e-60 was divided out
    // earlier and T ends at 0.01, the total is -60 - 2 = -62. A T of 1 would add nothing.
    if (likelihood && std::fabs(T - 1.0) > 1e-10) *likelihood += std::log10(T);
}

}  // namespace

void data::forward_sweep_haploid(int ind, int hap, int c, int d) { forward_pass(*this, ind, hap, c, d, nullptr); }

double data::forward_sweep_haploid_store_prob(int ind, int hap, int c, int d) {
    double likelihood = 0.0;
    forward_pass(*this, ind, hap, c, d, &likelihood);
    return likelihood;
}

// Multiplies the backward values into each site's fwd_hap in place, so it must follow the forward
// pass of the same update and run once per pass; a second run would multiply the weights again.
void data::backward_sweep_haploid(int ind, int hap, int c, int d) {
    check_level(*this, c, d);
    const int K = haploid::states_of_kind(*this, c, d);
    const haploid::emission M = haploid::emission_of_kind(*this, c, d);
    // The sites of the forward pass of the same update (with its hole rule,
    // so that every site read holds that pass's values).
    const haploid_plan& plan = haploid::plan_for(*this, ind, hap, c, d, false);
    const std::size_t n = plan.size();
    if (n == 0) return;

    // Shares the forward sweep's working array, whose final values are lost; only the copies in
    // fwd_hap remain. The last site needs no product, as its backward values are all 1.
    double* b = hap_forward.data();
    std::fill(b, b + K, 1.0);
    // The unsigned k stops at 1, which also means a single site runs no step; n = 0 must have
    // returned above or n - 1 would wrap around.
    for (std::size_t k = n - 1; k >= 1; --k) {
        const snp& right = *plan.sites[k];
        const int x = plan.observed[k];
        const haploid::site_emission e(M, x);
        double O = haploid_emit(b, plan.row(k), K, e.e, plan.unknown[k]);
        if (!(O > 0)) haploid::zero_sum(*this, "backward sweep", hap, c, d, plan.positions[k]);
        O = haploid::rescale_if_small(b, K, O);
        // The transition into a site is stored with that site, so the move from k to k - 1 uses
        // the right-hand site's values, the same ones forward_step used. The emission at k has to
        // be applied first.
        haploid_backward_move(b, K, right.no_switch_haploid[c][d], right.trans_haploid[c][d][1] * O);
        snp& left = *plan.sites[k - 1];
        if (left.fwd_hap.size() < static_cast<std::size_t>(K))
            fail("ERROR: Internal consistency check failed in the haploid copying model: the backward "
                 "sweep found no forward values at position " + stringify(plan.positions[k - 1]) +
                 ". Please contact the authors for assistance.");
        // Needs forward values at each site left of the last, not just at checkpoints.
        haploid_multiply(left.fwd_hap.data(), b, K);
    }
}
