// Study haplotypes against Panel 0 over the observed sites only (see
// haploid_sparse.h). Forward values at an unobserved site j after anchor l:
// f_j = alpha_j f_l + beta_j (every state alike); backward values at j
// before anchor r: b_j = gamma_j v_r + delta_j, where v_r is the backward
// vector at r times r's emissions. The posterior weight of state i at j is
// (alpha f_l,i + beta)(gamma v_i + delta), summed over all states from four
// sums of the stretch (of f_l,i v_i, f_l,i, v_i and the number of states),
// and over the carriers of the rarer allele from the same four sums taken
// over them.
#include "engine/haploid_sparse.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "data.h"
#include "engine/haploid_engine.h"
#include "engine/haploid_kernels.h"
#include "engine/state_bits.h"

namespace haploid {

namespace {

constexpr int c_study = 2, d_ref = 0;

// The number of carrying rows from which a site's sums are taken over the K
// states rather than over its rows: a walk over the rows costs about one
// step per row, the states' sums about one per four states.
std::size_t carrier_bits_from(int K) { return std::max<std::size_t>(8, static_cast<std::size_t>(std::max(K, 0)) / 4); }

// A site's Panel 0 alleles are read eight rows to a word (byte k holds row
// h + k): a word of 0/1 bytes only, as nearly all are, is counted and
// turned into bits at once; one holding a code above 1 goes byte by byte.
constexpr std::uint64_t low_bits = 0x0101010101010101ull;

inline std::uint64_t eight_rows(const std::uint8_t* a) {
    std::uint64_t w;
    std::memcpy(&w, a, sizeof w);
    return w;
}

inline bool zeros_and_ones(std::uint64_t w) { return (w & ~low_bits) == 0; }

// Of a word of 0/1 bytes: bit k set where row h + k carries `allele`. One
// multiplication moves byte k's low bit to bit 56 + k, and no other partial
// product lands in the top byte.
inline unsigned carrying(std::uint64_t w, std::uint8_t allele) {
    const std::uint64_t m = allele ? w : ~w & low_bits;
    return static_cast<unsigned>((m * 0x0102040810204080ull) >> 56);
}

// The number of rows holding allele 1 and of those holding a code above 1.
void count_alleles(const std::uint8_t* a, std::size_t rows, std::size_t& ones, std::size_t& unknown) {
    ones = unknown = 0;
    std::size_t h = 0;
    for (; h + 8 <= rows; h += 8) {
        const std::uint64_t w = eight_rows(a + h);
        if (zeros_and_ones(w)) {
            // The sum of the eight bytes (at most 8) gathers in the top one.
            ones += static_cast<std::size_t>((w * low_bits) >> 56);
            continue;
        }
        for (std::size_t k = h; k < h + 8; ++k) {
            ones += a[k] == 1;
            unknown += a[k] > 1;
        }
    }
    for (; h < rows; ++h) {
        ones += a[h] == 1;
        unknown += a[h] > 1;
    }
}

// Sets bit h (of word h / 64) of `bits` for every row h carrying `allele`.
void carrying_bits(const std::uint8_t* a, std::size_t rows, std::uint8_t allele, std::uint64_t* bits) {
    std::size_t h = 0;
    for (; h + 8 <= rows; h += 8) {
        const std::uint64_t w = eight_rows(a + h);
        std::uint64_t eight = 0;
        if (zeros_and_ones(w)) {
            eight = carrying(w, allele);
        } else {
            for (std::size_t k = 0; k < 8; ++k) eight |= std::uint64_t{a[h + k] == allele} << k;
        }
        bits[h / 64] |= eight << (h % 64);
    }
    for (; h < rows; ++h) bits[h / 64] |= std::uint64_t{a[h] == allele} << (h % 64);
}

// Appends, in ascending order, the rows carrying `allele` to `list`.
void carrying_rows(const std::uint8_t* a, std::size_t rows, std::uint8_t allele, std::vector<int>& list) {
    std::size_t h = 0;
    for (; h + 8 <= rows; h += 8) {
        const std::uint64_t w = eight_rows(a + h);
        if (!zeros_and_ones(w)) {
            for (std::size_t k = h; k < h + 8; ++k)
                if (a[k] == allele) list.push_back(static_cast<int>(k));
            continue;
        }
        for (unsigned m = carrying(w, allele); m != 0; m &= m - 1)
            list.push_back(static_cast<int>(h + static_cast<std::size_t>(__builtin_ctz(m))));
    }
    for (; h < rows; ++h)
        if (a[h] == allele) list.push_back(static_cast<int>(h));
}

// Numbers the bit sites' columns in site order (an anchor's marked by its
// unknown alleles, a stored unobserved site's by index_panel0_sites) and
// builds Panel 0's rows of bits over them: each site's row of bits over the
// Panel 0 rows, then the table of those rows transposed.
void panel_bits_of_sites(sparse_imputation& x) {
    const std::size_t rows = static_cast<std::size_t>(x.n_rows);
    std::size_t a = 0, columns = 0;
    for (std::size_t j = 0; j < x.sites.size(); ++j) {
        bool bits = x.kind[j] == 1 && x.bit_column[j] >= 0;
        if (x.kind[j] == 2) bits = x.anchor_row_at[a++] == sparse_imputation::no_row;
        x.bit_column[j] = bits ? static_cast<std::int32_t>(columns++) : -1;
    }
    const std::size_t site_words = (rows + 63) / 64;
    std::vector<std::uint64_t> by_site(columns * site_words, 0);
    std::vector<int> every(columns);
    for (std::size_t j = 0; j < x.sites.size(); ++j) {
        if (x.bit_column[j] < 0) continue;
        const std::size_t c = static_cast<std::size_t>(x.bit_column[j]);
        carrying_bits(x.sites[j]->haps[0].data(), rows, x.kind[j] == 2 ? 1 : x.listed_allele[j],
                      by_site.data() + c * site_words);
        every[c] = static_cast<int>(c);
    }
    x.bit_columns = columns;
    x.bit_words = (columns + 63) / 64;
    x.panel_bits.resize(rows * x.bit_words);
    transpose_rows(by_site.data(), site_words, rows, every.data(), static_cast<int>(columns), x.panel_bits.data());
}

// The index the state-by-state pass reads: per stored unobserved site the
// rows carrying its listed allele (bit 0 of site_lists) and those of unknown
// allele (bit 1), last site first; each anchor's byte row where it has an
// unknown allele; and the bits of the bit sites (panel_bits_of_sites).
void index_rows_and_bits(sparse_imputation& x, const std::vector<std::uint8_t>& site_lists) {
    const std::size_t rows = static_cast<std::size_t>(x.n_rows);
    for (std::size_t j = 0; j < x.sites.size(); ++j) {
        const std::uint8_t* a = x.sites[j]->haps[0].data();
        if (site_lists[j] & 1) carrying_rows(a, rows, x.listed_allele[j], x.listed_rows);
        if (site_lists[j] & 2)
            for (std::size_t h = 0; h < rows; ++h)
                if (a[h] > 1) x.unknown_rows.push_back(static_cast<int>(h));
        x.listed_start.push_back(static_cast<std::uint32_t>(x.listed_rows.size()));
        x.unknown_start.push_back(static_cast<std::uint32_t>(x.unknown_rows.size()));
    }
    // The lists last site first (see the header).
    const auto last_site_first = [&](std::vector<int>& list, const std::vector<std::uint32_t>& start) {
        std::vector<int> reversed;
        reversed.reserve(list.size());
        for (std::size_t j = start.size() - 1; j-- > 0;)
            reversed.insert(reversed.end(), list.begin() + start[j], list.begin() + start[j + 1]);
        list.swap(reversed);
    };
    last_site_first(x.listed_rows, x.listed_start);
    last_site_first(x.unknown_rows, x.unknown_start);
    for (std::size_t a = 0; a < x.anchors.size(); ++a) {
        const std::uint8_t* in = x.sites[x.anchors[a]]->haps[0].data();
        // The byte row only where an update reads it: at an anchor with an
        // unknown allele.
        std::size_t ones = 0, unknown = 0;
        count_alleles(in, rows, ones, unknown);
        if (unknown > 0) {
            x.anchor_row_at[a] = x.anchor_rows.size();
            x.anchor_rows.resize(x.anchor_rows.size() + rows);
            std::uint8_t* out_row = x.anchor_rows.data() + x.anchor_row_at[a];
            for (std::size_t h = 0; h < rows; ++h) out_row[h] = std::min<std::uint8_t>(in[h], 2);
        }
    }
    panel_bits_of_sites(x);
}

}  // namespace

bool sparse_imputation_usable(const data& run) {
    const parameters& p = run.params;
    if (p.use_old_code || p.mc_vazuri || p.show_ref_copy_probs || p.weight_vazurid_gt >= 0) return false;
    if (run.n_haps_panel0 < 1) return false;
    const data::emission_table& M = run.mutation_matrix[0][c_study][d_ref];
    return M[0][2] == 1.0 && M[1][2] == 1.0;
}

namespace {

// Whether Panel 0 keeps its alleles through the MCMC: nothing updates its
// haplotypes, fills its holes or reads it anew from a file each iteration.
bool panel0_fixed(const data& run) {
    return !run.update_panel0 && run.fill_target_panel != 0 && run.params.hap_samp_in_h == "NULL";
}

// What a stored pass reads of the site records, in one walk over them: the
// sites it steps over and how it treats each, with their switch weights,
// and the sites data::store_counts_or_haps visits. Everything else of the
// index follows from these and Panel 0's alleles.
struct site_outline {
    std::vector<snp*> sites;
    std::vector<long> positions;
    std::vector<std::uint8_t> kind;
    std::vector<double> stay, move;
    std::vector<sparse_imputation::imputed_site> imputed;
    std::vector<snp*> typed;
    bool complete = true;  // every site holds a row of every Panel 0 haplotype

    // `last`: the outline of the last index, whose sizes this one nearly
    // always has (reserved, so that the copy held beside it has no slack).
    site_outline(data& run, const sparse_imputation& last) {
        sites.reserve(last.sites.size());
        positions.reserve(last.positions.size());
        kind.reserve(last.kind.size());
        stay.reserve(last.stay.size());
        move.reserve(last.move.size());
        imputed.reserve(last.imputed.size());
        typed.reserve(last.typed.size());
        const window out = output_window(run);
        const std::size_t rows = static_cast<std::size_t>(run.n_haps_panel0);
        run.for_each_site([&](long position, snp& s) {
            // The sites the storing code visits, as it selects them.
            if (out.contains(position) && s.type != run.type_bound && s.hap_type >= 0) {
                if (s.hap_type < 2) {
                    const bool pair = s.gt_sums.size() == 2;
                    imputed.push_back({&s, pair ? s.gt_sums.column(0) : nullptr,
                                       pair ? static_cast<std::uint32_t>(s.gt_sums.cols()) : 0u,
                                       static_cast<std::int32_t>(sites.size())});
                } else {
                    typed.push_back(&s);
                }
            }
            if (s.hap_type < d_ref || s.hap_type == run.type_bound) return;
            if (s.haps.empty() || s.haps[0].size() < rows) complete = false;
            sites.push_back(&s);
            positions.push_back(position);
            std::uint8_t k = 0;
            if (s.type >= c_study)
                k = 2;
            else if (out.contains(position) && s.hap_type == d_ref)
                k = 1;
            kind.push_back(k);
            stay.push_back(s.no_switch_haploid[c_study][d_ref]);
            move.push_back(s.trans_haploid[c_study][d_ref][1]);
        });
        if (sites.empty()) return;
        kind.front() = kind.back() = 2;
        // Only the unobserved sites' probabilities go to allele_probs; the
        // anchors' stay in the site records.
        for (auto& e : imputed)
            if (e.prob >= 0 && (static_cast<std::size_t>(e.prob) >= sites.size() || sites[e.prob] != e.site ||
                                kind[static_cast<std::size_t>(e.prob)] != 1))
                e.prob = -1;
    }

    bool same_as(const sparse_imputation& x) const {
        const auto same_entry = [](const sparse_imputation::imputed_site& a, const sparse_imputation::imputed_site& b) {
            return a.site == b.site && a.sums == b.sums && a.cols == b.cols && a.prob == b.prob;
        };
        return sites == x.sites && positions == x.positions && kind == x.kind && stay == x.stay &&
               move == x.move && typed == x.typed &&
               std::equal(imputed.begin(), imputed.end(), x.imputed.begin(), x.imputed.end(), same_entry);
    }
};

// Per anchor, where the study panel's alleles are read (null where the
// site is untyped) and how many rows it holds.
void study_rows_at_anchors(sparse_imputation& x) {
    x.anchor_study.assign(x.anchors.size(), nullptr);
    x.anchor_study_rows.assign(x.anchors.size(), 0);
    for (std::size_t a = 0; a < x.anchors.size(); ++a) {
        const snp& s = *x.sites[x.anchors[a]];
        if (s.type >= c_study && s.haps.size() > c_study) {
            x.anchor_study[a] = s.haps[c_study].data();
            x.anchor_study_rows[a] = s.haps[c_study].size();
        }
    }
}

}  // namespace

void index_panel0_sites(data& run) {
    sparse_imputation& x = run.sparse_imp;
    const int K = run.n_states[0][c_study][d_ref];
    site_outline outline(run, x);
    // Every stored pass asks for the index. Where Panel 0 and the outline
    // are as the last index found them, the rest of it (the carrier lists,
    // the bits, the blocks: a read of the whole panel) stands, and so do the
    // work tables taken for the states and the scales taken for K.
    if (x.ready && x.indexed_states == K && x.n_rows == run.n_haps_panel0 && panel0_fixed(run) &&
        outline.same_as(x)) {
        x.imputed_hap = {{-1, -1}};
        x.pending_columns.clear();
        std::fill(x.allele_probs.begin(), x.allele_probs.end(), 0.0);
        study_rows_at_anchors(x);
        return;
    }
    x.ready = false;
    x.n_rows = run.n_haps_panel0;
    x.indexed_states = K;
    x.sites.swap(outline.sites);
    x.positions.swap(outline.positions);
    x.kind.swap(outline.kind);
    x.stay.swap(outline.stay);
    x.move.swap(outline.move);
    x.imputed.swap(outline.imputed);
    x.typed.swap(outline.typed);
    x.listed_start.assign(1, 0);
    x.unknown_start.assign(1, 0);
    x.listed_rows.clear();
    x.unknown_rows.clear();
    x.listed_allele.clear();
    x.bit_column.clear();
    x.imputed_hap = {{-1, -1}};
    x.scales_for = -1;
    x.alleles_of.clear();
    x.pending_columns.clear();
    x.blocks.ready = false;
    if (!outline.complete || x.sites.empty()) return;
    const window out = output_window(run);
    const std::size_t rows = static_cast<std::size_t>(x.n_rows);
    const std::size_t bits_from = carrier_bits_from(K);
    // Per site: 1 listed rows, 2 unknown rows (index_rows_and_bits).
    std::vector<std::uint8_t> site_lists(x.sites.size(), 0);
    x.listed_allele.assign(x.sites.size(), 1);
    // For now 0 where the site's sums are taken over the states; its column
    // is numbered below, once the anchors are known.
    x.bit_column.assign(x.sites.size(), -1);
    for (std::size_t j = 0; j < x.sites.size(); ++j) {
        if (x.kind[j] != 1) continue;
        std::size_t ones = 0, unknown = 0;
        count_alleles(x.sites[j]->haps[0].data(), rows, ones, unknown);
        const std::uint8_t listed = 2 * ones <= rows - unknown ? 1 : 0;
        const std::size_t carriers = listed ? ones : rows - unknown - ones;
        const bool many_carriers = carriers >= bits_from;
        x.listed_allele[j] = listed;
        site_lists[j] = static_cast<std::uint8_t>((many_carriers ? 0 : 1) | (unknown > 0 ? 2 : 0));
        if (many_carriers) x.bit_column[j] = 0;
    }
    x.allele_probs.assign(2 * x.sites.size(), 0.0);
    x.anchors.clear();
    for (std::size_t j = 0; j < x.sites.size(); ++j)
        if (x.kind[j] == 2) x.anchors.push_back(j);
    x.anchor_rows.clear();
    x.anchor_row_at.assign(x.anchors.size(), sparse_imputation::no_row);
    x.anchor_output.assign(x.anchors.size(), 0);
    for (std::size_t a = 0; a < x.anchors.size(); ++a) {
        const snp& s = *x.sites[x.anchors[a]];
        if (out.contains(x.positions[x.anchors[a]]))
            x.anchor_output[a] = static_cast<std::uint8_t>((s.hap_type == d_ref ? 1 : 0) | (s.type == 2 ? 2 : 0));
    }
    study_rows_at_anchors(x);
    // Which pass the updates take decides the index they read: the groups
    // of the pass by blocks, else the rows and bits below.
    index_blocks(x, K);
    if (!x.blocks.ready) index_rows_and_bits(x, site_lists);
    x.state_of_row.clear();
    x.pending.resize(sparse_imputation::group * 2 * x.imputed.size());
    x.ready = true;
}

namespace {

// The states' bits at the bit sites and their alleles at the anchors, unless
// they are those of the states taken last in this pass.
void gather_anchor_alleles(sparse_imputation& x, const std::vector<int>& state_row, int K) {
    const std::size_t k = static_cast<std::size_t>(K);
    const int* const state = state_row.data();
    if (x.alleles_of.size() == k && std::equal(state, state + k, x.alleles_of.begin())) return;
    x.alleles_of.clear();
    x.state_words = (k + 63) / 64;
    x.state_bits.resize(x.bit_columns * x.state_words);
    transpose_rows(x.panel_bits.data(), x.bit_words, x.bit_columns, state, K, x.state_bits.data());
    x.alleles.resize(x.anchors.size() * k);
    x.unknown.resize(x.anchors.size());
    for (std::size_t a = 0; a < x.anchors.size(); ++a) {
        std::uint8_t* out = x.alleles.data() + a * k;
        if (x.anchor_row_at[a] == sparse_imputation::no_row) {
            const std::size_t c = static_cast<std::size_t>(x.bit_column[x.anchors[a]]);
            expand_bits(x.state_bits.data() + c * x.state_words, K, out);
            x.unknown[a] = 0;
            continue;
        }
        const std::uint8_t* in = x.anchor_rows.data() + x.anchor_row_at[a];
        for (std::size_t i = 0; i < k; ++i) out[i] = in[state[i]];
        x.unknown[a] = std::find(out, out + k, std::uint8_t{2}) != out + k;
    }
    x.alleles_of.assign(state, state + k);
}

// The forward table of an update: the forward values of every
// `forward_block`-th anchor (the checkpoints), and those of the anchors
// after one checkpoint in a buffer of forward_block rows (the first unused).
// Each row holds K values and then a zero, which the carrier sums read for
// rows of Panel 0 that are not states.
// The forward pass leaves the last checkpoint's block in the buffer; the
// backward pass, which visits the anchors last to first, recomputes each
// earlier block from its checkpoint as it enters it, with the same steps and
// so the same values. A buffer that stays in the inner caches then holds
// what a row for every anchor held (megabytes, written out to memory and
// read back): with 16 rows, 64 KB at 500 states, which ran about 3% faster
// at the defaults than 32 rows, and as fast as 8.
constexpr std::size_t forward_block = 16;

struct forward_rows {
    double* checkpoints;
    double* buffer;
    std::size_t stride;  // at least K + 1
    double* row(std::size_t a) const {
        return a % forward_block == 0 ? checkpoints + (a / forward_block) * stride
                                      : buffer + (a % forward_block) * stride;
    }
};

}  // namespace

// The observed alleles of study haplotype `hap` at the anchors (2 where
// missing or untyped), as the plain sweeps read them, into `observed`.
void observe_anchors(const sparse_imputation& x, int hap, std::vector<std::uint8_t>& observed) {
    observed.resize(x.anchors.size());
    const std::size_t h = static_cast<std::size_t>(hap);
    for (std::size_t a = 0; a < x.anchors.size(); ++a) {
        const std::uint8_t* row = x.anchor_study[a];
        observed[a] = row && hap >= 0 && h < x.anchor_study_rows[a] && row[h] < 2 ? row[h] : 2;
    }
}

// The forward and backward scales of every site for K states (see the
// header), unless the pass has them already.
void site_scales(sparse_imputation& x, int K) {
    if (x.scales_for == K) return;
    const std::size_t n = x.sites.size();
    const double Kd = static_cast<double>(K);
    x.alpha.assign(n, 1.0);
    x.beta_per_sum.assign(n, 0.0);
    for (std::size_t j = 1; j < n; ++j) {
        if (x.kind[j] == 2) continue;  // an anchor: 1 and 0
        const double E = x.stay[j], move = x.move[j];
        const double alpha = x.alpha[j - 1], c = x.beta_per_sum[j - 1];
        x.alpha[j] = E * alpha;
        x.beta_per_sum[j] = E * c + move * (alpha + Kd * c);
    }
    // Backward from each anchor r > 0 to the one before it, l: gamma_j and
    // delta_j / O at the sites between, then the step's own at l.
    x.gamma.assign(n, 0.0);
    x.delta_per_sum.assign(n, 0.0);
    x.back_gamma.assign(x.anchors.size(), 0.0);
    x.back_delta_per_sum.assign(x.anchors.size(), 0.0);
    for (std::size_t a = 1; a < x.anchors.size(); ++a) {
        const std::size_t r = x.anchors[a], l = x.anchors[a - 1];
        double gamma = x.stay[r], d = x.move[r];
        for (std::size_t j = r - 1; j > l; --j) {
            x.gamma[j] = gamma;
            x.delta_per_sum[j] = d;
            // One step back over the unobserved site j (emission 1).
            const double E = x.stay[j];
            d = E * d + x.move[j] * (gamma + Kd * d);
            gamma = E * gamma;
        }
        x.back_gamma[a] = gamma;
        x.back_delta_per_sum[a] = d;
    }
    x.anchor_scales.assign(4 * x.anchors.size(), 0.0);
    for (std::size_t a = 1; a < x.anchors.size(); ++a) {
        const std::size_t j = x.anchors[a];
        double* const s = x.anchor_scales.data() + 4 * a;
        s[0] = x.stay[j];
        s[1] = x.move[j];
        s[2] = x.alpha[j - 1];
        s[3] = x.beta_per_sum[j - 1];
    }
    x.scales_for = K;
}

namespace {

// The forward step from anchor a - 1 (values `from`) to anchor a >= 1
// (into `to`). Returns the sum of the new values, rescaled to 1 when small.
double step_to_anchor(data& run, const sparse_imputation& x, const emission& M, std::size_t a, const double* from,
                      double* to, int K, int hap) {
    const std::size_t j = x.anchors[a];
    const anchor_step w = anchor_step_weights(x, a, x.forward_sum[a - 1], static_cast<double>(K));
    const site_emission e(M, x.observed[a]);
    const double S = haploid_forward_step(from, to, x.alleles.data() + a * static_cast<std::size_t>(K), K, w.keep,
                                          w.join, e.e, x.unknown[a]);
    if (!(S > 0)) zero_sum(run, "forward sweep", hap, c_study, d_ref, x.positions[j]);
    return rescale_if_small(to, K, S);
}

}  // namespace

namespace {

// The states of cond_states in state_of_row (each row's state, K for none);
// false where one is not a row of Panel 0 or a row comes twice.
bool take_states(data& run, sparse_imputation& x, int K) {
    x.state_of_row.assign(static_cast<std::size_t>(x.n_rows), K);
    for (std::size_t set = 0; set < static_cast<std::size_t>(K); ++set) {
        const int panel = run.cond_states[0][set], row = run.cond_states[1][set];
        if (panel != d_ref || row < 0 || row >= x.n_rows || x.state_of_row[static_cast<std::size_t>(row)] != K)
            return false;
        x.state_of_row[static_cast<std::size_t>(row)] = static_cast<int>(set);
    }
    return true;
}

}  // namespace

bool whole_panel_states(data& run) {
    sparse_imputation& x = run.sparse_imp;
    const int K = states_of_kind(run, c_study, d_ref);
    return x.ready && x.blocks.ready && K == x.n_rows && take_states(run, x, K);
}

bool impute_pair_from_panel0(data& run, int hap0, int hap1, bool self_check) {
    sparse_imputation& x = run.sparse_imp;
    const int K = states_of_kind(run, c_study, d_ref);
    double* const probs0 = x.allele_probs.data();
    x.imputed_hap = {{-1, -1}};
    if (run.params.verbose) std::cout << " [hap " << d_ref << "]" << std::flush;
    if (take_states(run, x, K) && impute_pair_by_blocks(run, hap0, hap1, self_check, probs0, probs0 + 1)) {
        if (run.params.verbose) std::cout << " [hap " << d_ref << "]" << std::flush;
        x.imputed_hap = {{hap0, hap1}};
        return true;
    }
    // hap0 by itself, over the whole panel as its choice was.
    for (int row = 0; row < x.n_rows; ++row) x.state_of_row[static_cast<std::size_t>(row)] = row;
    impute_by_blocks(run, hap0, 0, self_check, probs0);
    x.imputed_hap[0] = hap0;
    return false;
}

bool impute_from_panel0(data& run, int hap, int slot, bool self_check) {
    sparse_imputation& x = run.sparse_imp;
    if (!x.ready) return false;
    // Slots 0 and 1 keep their probabilities in allele_probs (the site
    // records hold no others).
    double* const probs = slot == 0 || slot == 1 ? x.allele_probs.data() + slot : nullptr;
    if (probs) x.imputed_hap[static_cast<std::size_t>(slot)] = -1;
    const int K = states_of_kind(run, c_study, d_ref);
    const std::size_t k = static_cast<std::size_t>(K);
    // The states: distinct rows of Panel 0, each row's state (K for none)
    // in the table the carrier sums read.
    if (!take_states(run, x, K)) return false;
    if (run.params.verbose) std::cout << " [hap " << d_ref << "]" << std::flush;
    if (x.blocks.ready) {
        impute_by_blocks(run, hap, slot, self_check, probs);
        if (probs) x.imputed_hap[static_cast<std::size_t>(slot)] = hap;
        return true;
    }

    const emission M = emission_of_kind(run, c_study, d_ref);
    const bool type_d_output = !run.output_types.empty() && run.output_types[d_ref];
    const std::size_t A = x.anchors.size();
    gather_anchor_alleles(x, run.cond_states[1], K);
    observe_anchors(x, hap, x.observed);
    // Rows K + 1 values long, rounded up to whole cache lines: the table
    // starts on one, and so then does every row.
    const std::size_t checkpoints = (A - 1) / forward_block + 1, stride = (k + 1 + 7) & ~std::size_t{7};
    x.forward.resize((checkpoints + forward_block) * stride);
    for (std::size_t q = 0; q < checkpoints + forward_block; ++q) x.forward[q * stride + k] = 0.0;
    const forward_rows rows{x.forward.data(), x.forward.data() + checkpoints * stride, stride};
    x.forward_sum.resize(A);
    x.backward.resize(k + 1);
    x.backward[k] = 0.0;
    site_scales(x, K);
    const double Kd = static_cast<double>(K);
    const allele_zero_weights zero_weights(M);

    // Forward over the anchors.
    {
        const site_emission e(M, x.observed[0]);
        const double T = haploid_first_site(rows.row(0), x.alleles.data(), K, 1.0 / K, e.e, x.unknown[0]);
        if (!(T > 0)) zero_sum(run, "forward sweep", hap, c_study, d_ref, x.positions[0]);
        x.forward_sum[0] = T;
        for (std::size_t a = 1; a < A; ++a)
            x.forward_sum[a] = step_to_anchor(run, x, M, a, rows.row(a - 1), rows.row(a), K, hap);
    }

    // Backward over the anchors, storing the probabilities on the way. At
    // each anchor one sweep over the states takes b back over the step from
    // the anchor after it (held over from that anchor's visit), takes the
    // anchor's class sums, times b by its emissions and takes the dot
    // product with the forward values of the anchor before.
    double* b = x.backward.data();
    std::fill(b, b + K, 1.0);
    bool move = false;             // b has yet to step back to this anchor
    double move_E = 0.0, move_t = 0.0;
    for (std::size_t a = A; a-- > 0;) {
        const std::size_t r = x.anchors[a];
        const std::uint8_t* row = x.alleles.data() + a * k;
        const double* F = rows.row(a);
        const bool leave_out = self_check && (x.anchor_output[a] & 2) != 0;
        const bool classes =
            x.anchor_output[a] != 0 && ((x.anchor_output[a] & 1) != 0 || (leave_out && type_d_output));
        double W[3];
        // The class sums and the probability they give at the anchor.
        const auto put_probability = [&] {
            // The left-out allele is the haplotype's own at the anchor,
            // which observe_anchors read (2 where missing).
            const int y = leave_out ? x.observed[a] : 0;
            put_allele_probability(*x.sites[r], d_ref, slot, leave_out,
                                   allele_one_from_class_sums(W, M, leave_out, y));
        };
        if (a == 0) {
            if (move) haploid_backward_move(b, K, move_E, move_t);
            if (classes) {
                haploid_class_dots(F, b, row, K, x.unknown[a], W);
                put_probability();
            }
            break;
        }
        // Entering the block before a checkpoint: its rows again (the
        // anchor's own row is a checkpoint, which this leaves alone).
        if (a % forward_block == 0)
            for (std::size_t q = a - forward_block + 1; q < a; ++q)
                step_to_anchor(run, x, M, q, rows.row(q - 1), rows.row(q), K, hap);

        // v = b times the emissions at r; b then runs back to the anchor l.
        const site_emission e(M, x.observed[a]);
        const double* Fl = rows.row(a - 1);
        double dot = 0.0;
        double O = haploid_backward_visit(b, row, K, e.e, x.unknown[a], move, move_E, move_t, classes ? F : nullptr,
                                          W, Fl, &dot);
        if (classes) put_probability();
        if (!(O > 0)) zero_sum(run, "posterior walk", hap, c_study, d_ref, x.positions[r]);
        if (O < rescale_below) {
            O = rescale_if_small(b, K, O);
            dot = haploid_dot(Fl, b, K);
        }
        const std::size_t l = x.anchors[a - 1];
        const double Tl = x.forward_sum[a - 1];
        for (std::size_t j = r - 1; j > l; --j) {
            if (x.kind[j] == 1) {
                const stretch_site w(x, j, Tl, O);
                const double total = w.total(dot, Tl, O, Kd);
                const int* const state = x.state_of_row.data();
                // The weight of the states among `rows` from four sums over
                // them, the same expansion as `total`'s: of F_i b_i, F_i,
                // b_i and their number, each a running sum of its own (one
                // sum of the products would make every row wait on the one
                // before). A row that is not a state reads the zeros after
                // the states' values, so the loop has no branch on it; the
                // number is counted in an integer (exact, as a sum of ones
                // in doubles is).
                const auto sum_over = [&](const std::vector<int>& rows, const std::vector<std::uint32_t>& start) {
                    const auto span = list_span(start, rows.size(), j);
                    // No rows (the unknown list nearly always): the zero
                    // that the expansion below gives for zero sums.
                    if (span.first == span.second) return 0.0;
                    double fb = 0.0, f = 0.0, bs = 0.0;
                    std::uint32_t n = 0;
                    for (std::uint32_t q = span.first; q < span.second; ++q) {
                        const int at = state[static_cast<std::size_t>(rows[q])];
                        const double fi = Fl[at], bi = b[at];
                        fb += fi * bi;
                        f += fi;
                        bs += bi;
                        n += at != K;
                    }
                    const double count = static_cast<double>(n);
                    return w.weight(fb, f, bs, count);
                };
                // The weights of the listed allele, of the unknown one and of
                // the other, in registers rather than an array indexed by
                // the listed allele.
                double listed;
                if (x.bit_column[j] >= 0) {
                    const carrier_sums c = haploid_carrier_sums(
                        x.state_bits.data() + static_cast<std::size_t>(x.bit_column[j]) * x.state_words, K, Fl, b);
                    listed = w.weight(c.fb, c.f, c.b, static_cast<double>(c.n));
                } else {
                    listed = sum_over(x.listed_rows, x.listed_start);
                }
                const double unknown = sum_over(x.unknown_rows, x.unknown_start);
                const double other = std::max(0.0, total - listed - unknown);
                const bool one_listed = x.listed_allele[j] != 0;
                if (probs)
                    probs[2 * j] = allele_one_from_weights(one_listed ? other : listed, one_listed ? listed : other,
                                                           unknown, zero_weights);
            }
        }
        move = true;
        move_E = x.back_gamma[a];
        move_t = O * x.back_delta_per_sum[a];
    }

    if (probs) x.imputed_hap[static_cast<std::size_t>(slot)] = hap;
    return true;
}

void add_pending_sums(sparse_imputation& x) {
    const std::size_t n = x.imputed.size(), members = x.pending_columns.size();
    const double* const pending = x.pending.data();
    constexpr std::size_t ahead = 16;
    for (std::size_t k = 0; k < n; ++k) {
        if (k + ahead < n) {
            const sparse_imputation::imputed_site& later = x.imputed[k + ahead];
            if (later.sums && members > 0) __builtin_prefetch(later.sums + 2 * x.pending_columns[0], 1);
        }
        const sparse_imputation::imputed_site& e = x.imputed[k];
        if (!e.sums) continue;
        for (std::size_t b = 0; b < members; ++b) {
            const std::size_t c = x.pending_columns[b];
            if (c >= e.cols) continue;
            const double* const g = pending + b * 2 * n + 2 * k;
            e.sums[2 * c] += g[0];
            e.sums[2 * c + 1] += g[1];
        }
    }
    x.pending_columns.clear();
}

void end_panel0_pass(data& run) {
    sparse_imputation& x = run.sparse_imp;
    add_pending_sums(x);
    for (std::size_t slot = 0; slot < 2; ++slot) {
        if (x.imputed_hap[slot] < 0) continue;
        for (std::size_t j = 0; j < x.sites.size(); ++j)
            if (x.kind[j] == 1) x.sites[j]->hap_allele_probs[slot] = x.allele_probs[2 * j + slot];
    }
    x.imputed_hap = {{-1, -1}};
}

}  // namespace haploid
