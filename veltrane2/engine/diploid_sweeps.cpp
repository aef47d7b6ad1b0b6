// Forward sweeps of a diploid individual of unknown phase over unordered
// pairs of copying states: the full sweep (every informative site keeps its
// pair matrix, or only the checkpoints under -mem_save_1), the same with the
// log10 likelihood, and the recomputation of a stretch after a checkpoint.
//
// Per site the step reads the previous matrix F, the per-state sums S (every
// pair containing the state, the diagonal once), the diagonal D and the total
// T, so one pair costs a few multiply-adds (pair_steps.h).
#include "engine/diploid_sweeps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iostream>
#include <sstream>
#include <utility>

diploid_site_rule diploid_sites(const data& run, int p) {
    diploid_site_rule rule;
    rule.panel = p;
    rule.type_bound = run.type_bound;
    rule.skip_holes = run.params.fill_holes && p == run.fill_target_panel;
    return rule;
}

const site_index& sweep_sites(data& run) {
    site_index& view = run.sweep_order;
    const std::size_t n = run.sites_frozen ? run.sites.size() : run.snps.size();
    snp* first = n == 0 ? nullptr : run.sites_frozen ? &run.sites.front() : &run.snps.begin()->second;
    if (view.frozen == run.sites_frozen && view.size() == n && (n == 0 || view.record.front() == first)) return view;
    view.frozen = run.sites_frozen;
    view.record.clear();
    view.position.clear();
    view.record.reserve(n);
    view.position.reserve(n);
    run.for_each_site([&](long position, snp& s) {
        view.record.push_back(&s);
        view.position.push_back(position);
    });
    return view;
}

const std::vector<std::size_t>& visited_sites(data& run, const diploid_site_rule& rule) {
    const site_index& table = sweep_sites(run);
    const snp* first = table.size() == 0 ? nullptr : table.record.front();
    std::deque<data::site_visit_list>& lists = run.diploid_visit_lists;
    auto it = std::find_if(lists.begin(), lists.end(), [&](const data::site_visit_list& l) {
        return l.panel == rule.panel && l.type_bound == rule.type_bound && l.skip_holes == rule.skip_holes;
    });
    if (it == lists.end()) {
        lists.emplace_back();
        it = lists.end() - 1;
        it->panel = rule.panel;
        it->type_bound = rule.type_bound;
        it->skip_holes = rule.skip_holes;
    } else if (run.sites_frozen && it->first == first && it->table_size == table.size()) {
        return it->sites;
    }
    // Made afresh on the table as read (which may still change) and kept
    // for the frozen one.
    it->first = run.sites_frozen ? first : nullptr;
    it->table_size = table.size();
    it->sites.clear();
    for (std::size_t x = 0; x < table.size(); ++x)
        if (rule.visits(table[x])) it->sites.push_back(x);
    return it->sites;
}

void fail_empty_pair_sum(data& run, const char* sweep, long position, int ind, int p) {
    std::ostringstream text;
    text << "ERROR: Every pair of copying states has weight zero (or an undefined weight) at position " << position
         << " in the " << sweep << " of individual " << ind + 1 << " of Panel " << p
         << ". Please contact the authors for assistance.";
    run.fail(text.str());
}

void prepare_pair_sweep(data& run, int K, std::size_t pair_values, const char* sweep) {
    const std::size_t k = static_cast<std::size_t>(K > 0 ? K : 0);
    if (K < 1 || run.pair_forward.size() < pair_values || run.pair_state_sums.size() < k ||
        run.pair_state_sums_next.size() < k || run.pair_diagonal.size() < k || run.pair_diagonal_next.size() < k ||
        run.cond_states.size() < 2 || run.cond_states[0].size() < k || run.cond_states[1].size() < k) {
        std::ostringstream text;
        text << "ERROR: The " << sweep << " has " << K
             << " copying states but no work storage for them. Please contact the authors for assistance.";
        run.fail(text.str());
    }
    if (run.pair_alleles.size() < k) run.pair_alleles.resize(k);
    if (run.pair_allele_masks.size() < k) run.pair_allele_masks.resize(k);
    if (run.pair_state_order.size() < k) run.pair_state_order.resize(k);
    if (run.pair_state_bits.size() < k) run.pair_state_bits.resize(k);
    if (run.pair_state_words.size() < k) run.pair_state_words.resize(k);
    // The states' alleles and up to ten addresses more (prefetch_visits).
    if (run.pair_prefetch.size() < k + 10) run.pair_prefetch.resize(k + 10);
}

namespace {

// Starts the allele cache of a diploid update's forward sweep (over the
// frozen site array only).
void start_allele_cache(data& run, int K) {
    data::state_allele_cache& cache = run.pair_allele_cache;
    cache.on = run.sites_frozen && K > 0;
    if (!cache.on) return;
    const std::size_t k = static_cast<std::size_t>(K), n = run.sites.size();
    cache.K = K;
    cache.panel.assign(run.cond_states[0].begin(), run.cond_states[0].begin() + K);
    cache.row.assign(run.cond_states[1].begin(), run.cond_states[1].begin() + K);
    cache.alleles.resize(n * k);
    cache.filled.assign(n, 0);
}

// The cache entry of site s for the states of cond_states, or nullptr where
// the cache does not serve them.
std::uint8_t* cached_alleles(data& run, const snp& s, int K, bool& filled) {
    data::state_allele_cache& cache = run.pair_allele_cache;
    if (!cache.on || cache.K != K || !run.sites_frozen || run.sites.empty()) return nullptr;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(run.sites.data());
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&s);
    if (at < first) return nullptr;
    const std::size_t x = (at - first) / sizeof(snp);
    if (x >= run.sites.size() || &run.sites[x] != &s) return nullptr;
    if (!std::equal(cache.panel.begin(), cache.panel.end(), run.cond_states[0].begin()) ||
        !std::equal(cache.row.begin(), cache.row.end(), run.cond_states[1].begin()))
        return nullptr;
    filled = cache.filled[x] != 0;
    cache.filled[x] = 1;
    return cache.alleles.data() + x * static_cast<std::size_t>(K);
}

}  // namespace

void gather_state_alleles(data& run, const snp& s, int K, std::uint8_t* allele, std::int64_t* mask) {
    bool filled = false;
    std::uint8_t* const cached = cached_alleles(run, s, K, filled);
    const std::size_t k = static_cast<std::size_t>(K > 0 ? K : 0);
    if (cached && filled) {
        std::memcpy(allele, cached, k);
        if (mask)
            for (std::size_t m = 0; m < k; ++m) mask[m] = -static_cast<std::int64_t>(allele[m]);
        return;
    }
    const int* const panel = run.cond_states[0].data();
    const int* const index = run.cond_states[1].data();
    // Each panel's row of alleles at the site, read once.
    const std::uint8_t* row[3] = {nullptr, nullptr, nullptr};
    std::size_t held[3] = {0, 0, 0};
    for (std::size_t q = 0; q < 3 && q < s.haps.size(); ++q) {
        row[q] = s.haps[q].data();
        held[q] = s.haps[q].size();
    }
    for (int m = 0; m < K; ++m) {
        const int q = panel[m], h = index[m];
        if (q < 0 || q > 2 || h < 0 || static_cast<std::size_t>(h) >= held[q]) {
            std::ostringstream text;
            text << "ERROR: Copying state " << m + 1 << " names haplotype " << h << " of Panel " << q
                 << ", which a site of the sweep does not hold. Please contact the authors for assistance.";
            run.fail(text.str());
        }
        // Without a branch on the allele, which follows no pattern a
        // processor could predict; the mask from the same value, not read
        // back from the bytes just written (a wide read of many narrow
        // writes waits for them to reach the cache).
        const std::uint8_t a = static_cast<std::uint8_t>(row[q][h] == 1);
        allele[m] = a;
        if (mask) mask[m] = -static_cast<std::int64_t>(a);
    }
    if (cached) std::memcpy(cached, allele, k);
}

void genotype_emission(data& run, const snp& s, int row, int ind, bool use_probs, const data::emission_table& E,
                       double e[3]) {
    const std::size_t r = static_cast<std::size_t>(row), i = static_cast<std::size_t>(ind);
    if (use_probs) {
        if (r >= s.geno_probs.size() || 3 * i + 2 >= s.geno_probs[r].size())
            run.fail("ERROR: A site of the diploid sweep has no genotype-probability weights for individual " +
                     std::to_string(ind + 1) + ". Please contact the authors for assistance.");
        for (int k = 0; k < 3; ++k) e[k] = s.geno_probs[r][3 * i + static_cast<std::size_t>(k)];
        return;
    }
    int g = 3;
    if (r < s.gen_calls.size() && i < s.gen_calls[r].size() && s.gen_calls[r][i] <= 2) g = s.gen_calls[r][i];
    for (int k = 0; k < 3; ++k) e[k] = E[static_cast<std::size_t>(k)][static_cast<std::size_t>(g)];
}

pair_step work_step(data& run, const std::array<double, 3>& x, double total, int K) {
    std::fill(run.pair_state_sums_next.begin(), run.pair_state_sums_next.begin() + K, 0.0);
    // Each field set on its own: zeroing the whole record first took a
    // string store whose start-up cost, once per site, showed in profiles.
    pair_step step;
    step.pairs = run.pair_forward.data();
    step.keep = nullptr;
    step.weight = run.pair_state_sums.data();
    step.allele_mask = run.pair_allele_masks.data();
    step.allele = run.pair_alleles.data();
    step.next_sums = run.pair_state_sums_next.data();
    step.next_diagonal = run.pair_diagonal_next.data();
    step.stay = x[0];
    step.both_move = x[2] * total;
    step.emission[0][0] = step.emission[0][1] = step.emission[1][0] = step.emission[1][1] = 0.0;
    step.K = K;
    return step;
}

namespace {

// The rows the states of a sweep copy (fixed for the sweep), checked against
// a site's rows once per site rather than once per state: the largest row
// each panel's states name (-1 for a panel without states).
struct state_rows {
    bool taken = false;  // made from valid states (panels 0-2, rows >= 0)
    int largest[3] = {-1, -1, -1};
    const int* panel = nullptr;
    const int* row = nullptr;

    void take(const data& run, int K) {
        panel = run.cond_states[0].data();
        row = run.cond_states[1].data();
        taken = false;
        for (int m = 0; m < K; ++m) {
            if (panel[m] < 0 || panel[m] > 2 || row[m] < 0) return;
            largest[panel[m]] = std::max(largest[panel[m]], row[m]);
        }
        taken = K > 0;
    }
    // The heads of s's rows, where every state's row lies in them.
    bool held_at(const snp& s, const std::uint8_t* head[3]) const {
        if (!taken) return false;
        for (std::size_t q = 0; q < 3; ++q) {
            const bool present = q < s.haps.size();
            if (largest[q] >= 0 && (!present || static_cast<std::size_t>(largest[q]) >= s.haps[q].size()))
                return false;
            head[q] = present ? s.haps[q].data() : nullptr;
        }
        return true;
    }
};

// The states' alleles from the packed study-site copies of the panels
// (packed_haplotypes), where every state's row there is exact: then the
// allele of state m at study site y is bit y of its row, and the words of
// 64 study sites are read once for all of them, where the site rows cost a
// cache miss for nearly every state at every site.
struct packed_states {
    const packed_haplotypes* packed = nullptr;  // null: the sweep reads the site rows
    const std::uint64_t* const* bits = nullptr;
    std::uint64_t* words = nullptr;
    std::size_t word_at = SIZE_MAX;  // the study-site word `words` holds

    void take(data& run, int K) {
        packed = nullptr;
        word_at = SIZE_MAX;
        const packed_haplotypes& ph = run.packed_haps;
        if (!run.sites_frozen || !ph.current(run) || !ph.has_site_summary()) return;
        for (int m = 0; m < K; ++m) {
            const int panel = run.cond_states[0][static_cast<std::size_t>(m)];
            const int row = run.cond_states[1][static_cast<std::size_t>(m)];
            if (row < 0 || !ph.study_row_exact(panel, static_cast<std::size_t>(row))) return;
            run.pair_state_bits[static_cast<std::size_t>(m)] = ph.study_row(panel, static_cast<std::size_t>(row));
        }
        bits = run.pair_state_bits.data();
        words = run.pair_state_words.data();
        packed = &ph;
    }
    // Site k's study-site rank, -1 where the sweep reads the site rows.
    long rank(std::size_t k) const { return packed ? packed->study_rank(k) : -1; }
    // The alleles (and masks) of the K states at the study site of rank y.
    void gather(std::size_t y, int K, std::uint8_t* allele, std::int64_t* mask) {
        const std::size_t w = y >> 6;
        if (w != word_at) {
            for (int m = 0; m < K; ++m) words[m] = bits[m][w];
            word_at = w;
        }
        alleles_from_words(words, K, static_cast<unsigned>(y & 63), allele, mask);
    }
};

// The site's fwd_dip with room for n values.
double* kept_matrix(snp& s, std::size_t n) {
    if (s.fwd_dip.size() != n) s.fwd_dip.resize(n);
    return s.fwd_dip.data();
}

// One unordered sweep's fixed inputs and running total.
struct unordered_sweep {
    data& run;
    int ind, p, K;
    bool use_probs;
    data::emission_table E;
    double total = 0.0;        // T: the sum of the previous site's values after rescaling
    double log_scale = 0.0;    // sum of log10 of the rescaling sums
    pair_sweep_records* records = nullptr;  // where the sweep keeps its step inputs, if it does
    int next_lines = 0;                      // addresses in run.pair_prefetch for the step to request
    state_rows rows = {};                    // the states' rows, where the sweep took them
    packed_states packed = {};               // the packed copies, where the sweep took them

    // The states' alleles (and masks) at s (site k): read from the packed
    // copies or directly where every state's row lies in the site's rows,
    // else by the checked gathering (which ends the run on a state that
    // names no row there).
    void gather(const snp& s, std::size_t k, std::uint8_t* allele, std::int64_t* mask) {
        const std::uint8_t* head[3];
        if (mask && rows.held_at(s, head)) {
            const long y = packed.rank(k);
            if (y >= 0) {
                packed.gather(static_cast<std::size_t>(y), K, allele, mask);
                return;
            }
            // Locals, as the byte stores could otherwise change any of them
            // and each would be read again at every state.
            const int n = K;
            const int* panel = rows.panel;
            const int* row = rows.row;
            const std::uint8_t* const h[3] = {head[0], head[1], head[2]};
            for (int m = 0; m < n; ++m) {
                const std::uint8_t a = static_cast<std::uint8_t>(h[panel[m]][row[m]] == 1);
                allele[m] = a;
                mask[m] = -static_cast<std::int64_t>(a);
            }
            return;
        }
        gather_state_alleles(run, s, K, allele, mask);
    }

    std::size_t pairs() const { return triangle_size(K); }

    // The site's emissions for 0, 1, 2 copies of allele 1 (e), and by the
    // pair's two alleles (table).
    void emission_at(const snp& s, double e[3], double table[2][2]) {
        genotype_emission(run, s, p - 1, ind, use_probs, E, e);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) table[a][b] = e[a + b];
    }

    // The starting site: every pair from the even start, times its emission.
    void start(const snp& s, std::size_t x, double* keep, long position) {
        gather_state_alleles(run, s, K, run.pair_alleles.data(), nullptr);
        if (records) records->add_first(x, run.pair_alleles.data());
        double g[3], e[2][2];
        emission_at(s, g, e);
        const double kk = static_cast<double>(K) * static_cast<double>(K);
        double* F = run.pair_forward.data();
        double* S = run.pair_state_sums.data();
        double* D = run.pair_diagonal.data();
        const std::uint8_t* a = run.pair_alleles.data();
        for (int m = 0; m < K; ++m) S[m] = 0.0;
        total = 0.0;
        for (int i = 0; i < K; ++i) {
            double* f = F + triangle_index(i, 0);
            for (int j = 0; j < i; ++j) {
                const double c = e[a[i]][a[j]] / kk;
                f[j] = 2.0 * c;
                S[j] += 2.0 * c;
                S[i] += 2.0 * c;
                total += 2.0 * c;
            }
            const double c = e[a[i]][a[i]] / kk;
            f[i] = c;
            D[i] = c;
            S[i] += c;
            total += c;
        }
        if (keep) std::copy(F, F + pairs(), keep);
        if (!(total > 0.0)) fail_empty_pair_sum(run, "diploid forward sweep", position, ind, p);
    }

    // Appends a step's inputs to the records.
    void record(std::size_t at, const std::uint8_t* alleles, const double* weights, double stay, double both_move,
                const double e[3]) {
        pair_sweep_records::step_inputs in;
        in.stay = stay;
        in.both_move = both_move;
        for (int g = 0; g < 3; ++g) in.emission[g] = e[g];
        records->add_step(at, alleles, weights, in);
    }

    // A step's total N: the run ends where it is not positive. Below 1e-50
    // the values are to be rescaled to sum 1: returns the factor 1/N, which
    // the caller applies to its values, else 0. Sets the site's scale, the
    // running total and log scale, and the records' factor.
    double take_total(snp& s, double N, long position) {
        if (!(N > 0.0)) fail_empty_pair_sum(run, "diploid forward sweep", position, ind, p);
        if (N < 1e-50) {
            s.fwd_scale = N;
            const double inv = 1.0 / N;
            total = 1.0;
            log_scale += std::log10(N);
            if (records) records->set_rescale(inv);
            return inv;
        }
        s.fwd_scale = 1.0;
        total = N;
        return 0.0;
    }

    // Visits first .. last by groups of states, where they are few.
    bool advance_by_groups(const site_index& sites, const std::vector<std::size_t>& list, std::size_t first,
                           std::size_t last);

    // A following site: the transition from the previous values, the
    // emission, then rescaling when the sum is tiny.
    void advance(snp& s, std::size_t at, double* keep, long position) {
        gather(s, at, run.pair_alleles.data(), run.pair_allele_masks.data());
        const std::array<double, 3>& x = s.trans_diploid[static_cast<std::size_t>(p - 1)];
        double* S = run.pair_state_sums.data();
        const double* D = run.pair_diagonal.data();
        // The old sums are needed only as x1 (S[m] + D[m]): keep that in their place.
        state_weights(S, D, static_cast<std::size_t>(K), x[1]);
        pair_step step = work_step(run, x, total, K);
        step.prefetch = run.pair_prefetch.data();
        step.prefetch_count = next_lines;
        double e[3];
        emission_at(s, e, step.emission);
        if (records) record(at, run.pair_alleles.data(), S, step.stay, step.both_move, e);
        const double inv = take_total(s, unordered_pair_step(step), position);
        run.pair_state_sums.swap(run.pair_state_sums_next);
        run.pair_diagonal.swap(run.pair_diagonal_next);
        if (inv > 0.0) {
            scale_values(run.pair_forward.data(), pairs(), inv);
            scale_values(run.pair_state_sums.data(), static_cast<std::size_t>(K), inv);
            scale_values(run.pair_diagonal.data(), static_cast<std::size_t>(K), inv);
        }
        // The kept copy is written once the values are final (rescaled or
        // not), streamed past the caches.
        if (keep) stream_values(keep, run.pair_forward.data(), pairs());
    }
};

// Lists, in three stages over the next visits, what the step of a visited
// site reads from memory: its record (type, transition weights, the heads of
// its allele and genotype arrays), then the per-panel row heads, then the
// bytes of the states' alleles and of the individual's call. Each stage reads
// only what an earlier one fetched, so none of them waits. The `lines`
// addresses go to run.pair_prefetch, most urgent first, and the pair step of
// this visit requests them a few between each pair of its rows: the ninety
// or so requested at once stalled on the misses outstanding.
__attribute__((always_inline)) inline void prefetch_visits(data& run, const site_index& sites,
                                                           const std::vector<std::size_t>& visits, std::size_t i,
                                                           int ind, int p, int K, const state_rows& rows,
                                                           const packed_states& packed, int& lines) {
    const void** out = run.pair_prefetch.data();
    lines = 0;
    // The states' alleles at the next site, the states taken in row order
    // (so that requests for one cache line come together and merge), and
    // the individual's call there. Alleles read from the packed copies need
    // no request: their words stay in the inner caches.
    if (i + 1 < visits.size()) {
        const snp& s = sites[visits[i + 1]];
        const data::state_ref* order = run.pair_state_order.data();
        if (packed.rank(visits[i + 1]) < 0) {
            const std::uint8_t* head[3];
            const std::size_t held = s.haps.size();
            if (rows.held_at(s, head)) {
                for (int t = 0; t < K; ++t) out[lines++] = head[order[t].panel] + order[t].row;
            } else {
                for (int t = 0; t < K; ++t) {
                    const std::size_t q = static_cast<std::size_t>(order[t].panel);
                    if (q >= held || static_cast<std::size_t>(order[t].row) >= s.haps[q].size()) continue;
                    out[lines++] = s.haps[q].data() + order[t].row;
                }
            }
        }
        const std::size_t r = static_cast<std::size_t>(p - 1);
        if (r < s.gen_calls.size() && static_cast<std::size_t>(ind) < s.gen_calls[r].size())
            out[lines++] = s.gen_calls[r].data() + ind;
    }
    if (i + 2 < visits.size()) {
        const snp& s = sites[visits[i + 2]];
        out[lines++] = s.haps.data();
        out[lines++] = s.gen_calls.data();
    }
    if (i + 3 < visits.size()) {
        // The fields' addresses only: nothing of the record is read here.
        const snp& s = sites[visits[i + 3]];
        out[lines++] = &s.type;
        out[lines++] = &s.haps;
        out[lines++] = &s.gen_calls;
        out[lines++] = &s.geno_probs;
        out[lines++] = &s.trans_diploid[static_cast<std::size_t>(p - 1)];
        out[lines++] = &s.fwd_scale;
        out[lines++] = &s.fwd_dip;
    }
}

// The visits first .. last of a sweep that keeps records, by groups of
// states (pair_groups.h), where the states are many and fall into few
// groups over them: at most a quarter of the states, and at most 32.
// `last` is a kept visit. Returns false, having changed nothing but the
// allele buffer and the list of addresses to request, where they do not,
// or where the states are fewer than pair_groups::min_states.
bool unordered_sweep::advance_by_groups(const site_index& sites, const std::vector<std::size_t>& list,
                                        std::size_t first, std::size_t last) {
    if (K < run.pair_group_work.min_states) return false;
    const std::size_t n = last - first + 1, k = static_cast<std::size_t>(K);
    std::vector<std::uint8_t>& alleles = run.pair_group_alleles;
    if (alleles.size() < n * k) alleles.resize(n * k);
    std::int64_t* mask = run.pair_allele_masks.data();
    // What each visit reads is requested as the pairwise sweep requests it,
    // a visit ahead for the alleles and further for the records they hang
    // from, so that the gathering does not wait on one miss after another.
    for (std::size_t v = 0; v < n; ++v) {
        prefetch_visits(run, sites, list, first + v, ind, p, K, rows, packed, next_lines);
        for (int l = 0; l < next_lines; ++l)
            __builtin_prefetch(run.pair_prefetch[static_cast<std::size_t>(l)], 0, 2);
        gather(sites[list[first + v]], list[first + v], alleles.data() + v * k, mask);
    }
    pair_groups& pg = run.pair_group_work;
    const int G = pg.group(alleles.data(), static_cast<int>(n), K);
    if (4 * G > K || G > 32) return false;
    double* F = run.pair_forward.data();
    pg.begin(F);
    for (std::size_t v = 0; v < n; ++v) {
        const std::size_t at = list[first + v];
        snp& s = sites[at];
        const std::uint8_t* a = alleles.data() + v * k;
        const std::array<double, 3>& x = s.trans_diploid[static_cast<std::size_t>(p - 1)];
        double* S = run.pair_state_sums.data();
        double* D = run.pair_diagonal.data();
        state_weights(S, D, k, x[1]);
        pair_groups::step_inputs in;
        in.alleles = a;
        in.weight = S;
        in.stay = x[0];
        in.both_move = x[2] * total;
        double e[3];
        emission_at(s, e, in.emission);
        record(at, a, S, in.stay, in.both_move, e);
        const double inv = take_total(s, pg.step(in, run.pair_state_sums_next.data(), D), sites.position[at]);
        run.pair_state_sums.swap(run.pair_state_sums_next);
        if (inv > 0.0) pg.scale(inv, run.pair_state_sums.data(), D);
    }
    pg.finish(F, run.pair_diagonal.data());
    if (records->kept(last)) stream_values(kept_matrix(sites[list[last]], pairs()), F, pairs());
    return true;
}

// The stretches of the sweep by groups run between kept visits.
constexpr std::size_t group_span = pair_sweep_records::spacing;

double sweep(data& run, int ind, int p) {
    const int K = run.n_states[1][static_cast<std::size_t>(p)][static_cast<std::size_t>(p)];
    prepare_pair_sweep(run, K, triangle_size(K), "diploid forward sweep");
    unordered_sweep w{run, ind, p, K, p == 2 ? run.params.prob_g : run.params.prob_g_ref,
                      run.mutation_matrix[1][static_cast<std::size_t>(p)][static_cast<std::size_t>(p)]};
    if (run.params.verbose) std::cout << " [dip]" << std::flush;
    // Unless the matrices are kept at the "-mem_save_1" checkpoints (or the
    // older samplers read them), the sweep keeps a matrix only at every
    // spacing-th site and the step inputs of every site (pair_records.h).
    const bool records = !run.params.mem_save_1 && !run.params.use_old_code && !run.keep_every_pair_matrix;
    run.pair_records.start(records, ind, p, K);
    // The records hold the states' alleles for the walk; otherwise the
    // allele cache does.
    if (records) {
        w.records = &run.pair_records;
        run.pair_allele_cache.on = false;
    } else {
        start_allele_cache(run, K);
    }
    // The states in (panel, haplotype) order, so that states whose alleles
    // share a cache line come one after another in prefetch_visits.
    {
        data::state_ref* order = run.pair_state_order.data();
        for (int m = 0; m < K; ++m) order[m] = {run.cond_states[0][m], run.cond_states[1][m]};
        std::sort(order, order + K, [](const data::state_ref& a, const data::state_ref& b) {
            return a.panel != b.panel ? a.panel < b.panel : a.row < b.row;
        });
    }
    // With records kept, no allele cache is filled: the alleles may be read
    // from the rows directly.
    if (records) {
        w.rows.take(run, K);
        w.packed.take(run, K);
    }
    const diploid_site_rule rule = diploid_sites(run, p);
    const std::uint32_t checkpoint = checkpoint_bit(1, p - 1, p - 1);
    const site_index& sites = sweep_sites(run);
    const std::vector<std::size_t>& list = visited_sites(run, rule);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (records && i % group_span == 1) {
            const std::size_t last = std::min(i + group_span - 1, list.size() - 1);
            if (w.advance_by_groups(sites, list, i, last)) {
                i = last;
                continue;
            }
        }
        const std::size_t k = list[i];
        snp& s = sites[k];
        prefetch_visits(run, sites, list, i, ind, p, K, w.rows, w.packed, w.next_lines);
        if (i == 0) {
            for (int l = 0; l < w.next_lines; ++l) __builtin_prefetch(run.pair_prefetch[static_cast<std::size_t>(l)], 0, 2);
            w.start(s, k, kept_matrix(s, w.pairs()), sites.position[k]);
            continue;
        }
        const bool keep = records ? pair_sweep_records::kept(i, list.size())
                                  : !run.params.mem_save_1 || (s.checkpoint_flags & checkpoint);
        w.advance(s, k, keep ? kept_matrix(s, w.pairs()) : nullptr, sites.position[k]);
    }
    if (!list.empty() && std::fabs(w.total - 1.0) > 1e-10) w.log_scale += std::log10(w.total);
    return w.log_scale;
}

}  // namespace

void data::forward_sweep_phasing(int ind, int p) { sweep(*this, ind, p); }

double data::forward_sweep_phasing_store_prob(int ind, int p) { return sweep(*this, ind, p); }

void data::forward_sweep_phasing_local(const int& ind, const int& p, const int& row, const int& K,
                                       const bool& use_holes, const bool& use_probs, const std::size_t& start,
                                       const int& n, const emission_table& E) {
    prepare_pair_sweep(*this, K, triangle_size(K), "diploid forward recomputation");
    const site_index& table = sweep_sites(*this);
    const std::size_t values = triangle_size(K);
    if (start >= table.size() || table[start].fwd_dip.size() < values)
        fail("ERROR: The diploid forward recomputation starts at a site without a stored matrix. Please contact "
             "the authors for assistance.");
    unordered_sweep w{*this, ind, row + 1, K, use_probs, E};
    double* F = pair_forward.data();
    double* S = pair_state_sums.data();
    double* D = pair_diagonal.data();
    std::copy(table[start].fwd_dip.begin(), table[start].fwd_dip.begin() + static_cast<long>(values), F);
    std::fill(S, S + K, 0.0);
    for (int i = 0; i < K; ++i) {
        const double* f = F + triangle_index(i, 0);
        for (int j = 0; j <= i; ++j) {
            if (j == i)
                D[i] = f[i];
            else
                S[j] += f[j];
            S[i] += f[j];
            w.total += f[j];
        }
    }
    diploid_site_rule rule;
    rule.panel = p;
    rule.type_bound = type_bound;
    rule.skip_holes = !use_holes;
    int c = 0;
    for (std::size_t k = start + 1; k < table.size() && c < n; ++k) {
        snp& s = table[k];
        if (!rule.visits(s)) continue;
        if (static_cast<std::size_t>(c) >= pair_forward_buffer.size() ||
            pair_forward_buffer[static_cast<std::size_t>(c)].size() < values)
            fail("ERROR: The diploid forward recomputation needs more buffer space than was set aside. Please "
                 "contact the authors for assistance.");
        w.advance(s, k, pair_forward_buffer[static_cast<std::size_t>(c)].data(), table.position[k]);
        ++c;
    }
}
