// The shared pieces of the diploid backward walks, and the recomputation of
// forward matrices between checkpoints under "-mem_save_1".
#include "engine/diploid_walk.h"

#include <algorithm>
#include <limits>
#include <string>

namespace diploid {

bool uses_probs(const data& run, int p) { return p == 2 ? run.params.prob_g : run.params.prob_g_ref; }

// The weight of a pair goes to genotype g through E[sigma][g], with sigma the pair's number of
// copies of allele 1. P needs no normalising beforehand, since d is divided by its own sum. P and
// a must belong to site s, with the pairs in triangle order.
void add_genotype_probs(data& run, snp& s, int p, int ind, int K, const std::uint8_t* a, const double* P,
                        const double e[3], const data::emission_table& E) {
    const bool probs = uses_probs(run, p);
    std::size_t slot = static_cast<std::size_t>(ind);
    // Here the slot counts the missing individuals of the site, not all individuals. An individual
    // with a call returns without moving the slot, so calls must come in the same individual order
    // in each pass.
    if (run.vazuri_missing_typed) {
        if (probs || genotype_at(s, p, ind) != 3) return;
        slot = static_cast<std::size_t>(s.missing_slot);
    }
    double d[3] = {0.0, 0.0, 0.0};
    std::size_t k = 0;
    for (int i = 0; i < K; ++i)
        for (int j = 0; j <= i; ++j, ++k) {
            const int sigma = a[i] + a[j];
            const double u = e[sigma];
            if (!(u > 0.0)) continue;  // the pair's posterior holds this factor: it is 0 too
            // With P[k] = 0.06 and e[sigma] = 0.3 the pair weighs 0.2 before its own observation
            // is counted.
            const double w = P[k] / u;
            d[0] += E[sigma][0] * w;
            d[1] += E[sigma][1] * w;
            d[2] += E[sigma][2] * w;
        }
    const double sum = d[0] + d[1] + d[2];
    // A sum that is zero, subnormal or not a number fails this test and gives each genotype 1/3
    // rather than a division that could spoil the site's running sums.
    if (sum > std::numeric_limits<double>::min()) {
        for (double& v : d) v /= sum;
    } else {
        d[0] = d[1] = d[2] = 1.0 / 3.0;
    }
    // Three floats per individual, for 0, 1 and 2 copies. With d = (0.5, 0.3, 0.2) and input (0,
    // 0.5, 0.5) the products are (0, 0.15, 0.1), which rescale to (0, 0.6, 0.4).
    if (run.params.pgs_prob) {
        const float* input = &s.gen_probs[static_cast<std::size_t>(p - 1)][3 * static_cast<std::size_t>(ind)];
        double w[3];
        for (int g = 0; g < 3; ++g) w[g] = d[g] * static_cast<double>(input[g]);
        const double total = w[0] + w[1] + w[2];
        // Input probabilities that rule out every genotype leave the
        // imputed ones unweighted.
        if (total > 0.0)
            for (int g = 0; g < 3; ++g) d[g] = w[g] / total;
    }
    // Row 0 collects genotype 1 and row 1 genotype 2; genotype 0 is not stored, being what remains
    // of 1. A slot outside either row adds nothing.
    auto& sums = s.gt_sums;
    if (sums.size() >= 2 && slot < sums[0].size() && slot < sums[1].size()) {
        sums[0][slot] += d[1];
        sums[1][slot] += d[2];
    }
    if (run.vazuri_missing_typed) {
        const std::size_t width = sums.empty() ? 0 : sums[0].size();
        // Wraps to 0 after the last slot so that the next pass over the individuals starts afresh:
        // a width of 3 gives 0, 1, 2, 0. The slot moves on even when nothing was added.
        s.missing_slot = slot + 1 >= width ? 0 : static_cast<int>(slot + 1);
    }
}

// Two passes over the triangle: the first applies the emission and collects S and T, the second
// applies the transition, which needs the complete sums. B and S are the run's shared arrays,
// sized by prepare_walk, so two walks cannot be interleaved. On return S still describes site r,
// while B and F describe the site on its left.
void backward_pair_step(data& run, int K, const double e_r[3], const std::uint8_t* a_r,
                        const std::array<double, 3>& transition, double* F, const char* pass, long position,
                        int ind, int p) {
    double* B = run.pair_backward.data();
    double* S = run.pair_backward_sums.data();
    const std::size_t n = triangle_size(K);
    std::fill(S, S + K, 0.0);
    // Row by row: the off-diagonal values of row i add to S[j] (contiguous)
    // and, through four partial sums, to S[i]; each counts twice in T.
    double T = 0.0;
    for (int i = 0; i < K; ++i) {
        double* b = B + triangle_index(i, 0);
        // The two emissions row i can meet, for a partner with allele 0 or 1. With a_r[i] = 1 they
        // are e_r[1] and e_r[2]; an allele code above 1 would read past e_r.
        const double e0 = e_r[a_r[i]], e1 = e_r[a_r[i] + 1];
        double r0 = 0.0, r1 = 0.0, r2 = 0.0, r3 = 0.0;
        int j = 0;
        // Stops short of the diagonal, which needs its own weight: for i = 6 this loop takes j = 0
        // to 3, the next one 4 and 5, and the diagonal follows.
        for (; j + 4 <= i; j += 4) {
            const double v0 = b[j] * (a_r[j] ? e1 : e0), v1 = b[j + 1] * (a_r[j + 1] ? e1 : e0);
            const double v2 = b[j + 2] * (a_r[j + 2] ? e1 : e0), v3 = b[j + 3] * (a_r[j + 3] ? e1 : e0);
            b[j] = v0, b[j + 1] = v1, b[j + 2] = v2, b[j + 3] = v3;
            S[j] += v0, S[j + 1] += v1, S[j + 2] += v2, S[j + 3] += v3;
            r0 += v0, r1 += v1, r2 += v2, r3 += v3;
        }
        for (; j < i; ++j) {
            const double v = b[j] * (a_r[j] ? e1 : e0);
            b[j] = v;
            S[j] += v;
            r0 += v;
        }
        const double row = (r0 + r1) + (r2 + r3);
        const double diagonal = b[i] * e_r[2 * a_r[i]];
        b[i] = diagonal;
        // S[i] is complete only after the rows below have added their column i. With values 1 / 2,
        // 3 for K = 2, S becomes (3, 5) and T = 1 + (2 * 2 + 3) = 8, the sum of S.
        S[i] += row + diagonal;
        T += 2 * row + diagonal;
    }
    // Written as a negation so that a T that is not a number also ends the run.
    if (!(T > 0.0)) fail_empty_pair_sum(run, pass, position, ind, p);
    // B, S and T must shrink or grow together, and before x2T is formed, or the three transition
    // terms would be on different scales. The factor is not recorded, so F is a posterior only up
    // to a constant.
    if (T < 1e-50) {
        const double inv = 1.0 / T;
        for (int m = 0; m < K; ++m) S[m] *= inv;
        for (std::size_t c = 0; c < n; ++c) B[c] *= inv;
        T = 1.0;
    }
    const double x0 = transition[0], x1 = transition[1], x2T = transition[2] * T;
    for (int i = 0; i < K; ++i) {
        const std::size_t start = triangle_index(i, 0);
        double* b = B + start;
        double* f = F + start;
        // The part of the update that is the same along row i. With S = (3, 5), T = 8 and
        // transition (0.81, 0.09, 0.01), row 1 has c = 0.08 + 0.45 = 0.53, and a pair {1, 0} of
        // value 2 becomes 1.62 + 0.53 + 0.27 = 2.42.
        const double c = x2T + x1 * S[i];
        for (int j = 0; j <= i; ++j) {
            const double v = x0 * b[j] + c + x1 * S[j];
            b[j] = v;
            // Overwrites the forward matrix with the product, so the caller cannot use F as
            // forward values afterwards.
            f[j] *= v;
        }
    }
}

// The arrays only grow, and contents of an earlier walk survive when they are large enough. A walk
// therefore has to set its starting backward values itself.
const site_index& prepare_walk(data& run, int K) {
    const std::size_t k = static_cast<std::size_t>(K);
    if (run.pair_backward.size() < triangle_size(K)) run.pair_backward.assign(triangle_size(K), 0.0);
    if (run.pair_backward_sums.size() < k) run.pair_backward_sums.assign(k, 0.0);
    if (run.walk_alleles.size() < k) run.walk_alleles.assign(k, 0);
    if (run.walk_alleles_next.size() < k) run.walk_alleles_next.assign(k, 0);
    return sweep_sites(run);
}

// E is held by reference and must outlive this object. first_ starts at the table size, which
// matches no site, and is searched for only under "-mem_save_1".
forward_matrices::forward_matrices(data& run, int ind, int p, int K, const diploid_site_rule& rule, bool probs,
                                   const data::emission_table& E)
    : run_(run),
      table_(sweep_sites(run)),
      ind_(ind),
      p_(p),
      K_(K),
      rule_(rule),
      probs_(probs),
      E_(E),
      mem_save_(run.params.mem_save_1),
      bit_(checkpoint_bit(1, p - 1, p - 1)),
      values_(triangle_size(K)),
      first_(table_.size()) {
    pair_sweep_records& records = run.pair_records;
    // The records describe one sweep at a time, so individual, panel and K must match before any
    // matrix is rebuilt from them.
    if (!mem_save_ && records.on()) {
        if (!records.made_by(ind, p, K))
            run.fail("ERROR: The diploid backward walk of individual " + std::to_string(ind + 1) + " of Panel " +
                     std::to_string(p) + " does not follow its own forward sweep. Please contact the authors for "
                     "assistance.");
        records_ = &records;
    }
    if (!mem_save_) return;
    for (std::size_t x = 0; x < table_.size(); ++x)
        if (rule_.visits(table_[x])) {
            first_ = x;
            break;
        }
}

// The delegated constructor sets up the unordered case first; the body then switches to full
// squares (16 values instead of 10 for K = 4) and drops the records, which replay unordered pairs.
// H is kept by address and must outlive this object.
forward_matrices::forward_matrices(data& run, int ind, int hap_a, int p, int K, const diploid_site_rule& rule, bool probs,
                                   const data::emission_table& E, const data::emission_table& H)
    : forward_matrices(run, ind, p, K, rule, probs, E) {
    H_ = &H;
    hap_a_ = hap_a;
    values_ = square_size(K);
    records_ = nullptr;
}

// With records, x must be a site the sweep visited, or visit_of ends the run. Without them and
// without "-mem_save_1" the answer is true for any x.
bool forward_matrices::kept(std::size_t x) const {
    if (records_) return records_->kept(visit_of(x));
    return !mem_save_ || x == first_ || (table_[x].checkpoint_flags & bit_) != 0;
}

// Turns a table index into the running number of the sweep's visit, the unit in which checkpoints
// and block entries are counted. Needs records_ to be set.
std::size_t forward_matrices::visit_of(std::size_t x) const {
    const std::size_t v = records_->visit_at(x);
    if (v >= records_->visits())
        run_.fail("ERROR: The diploid backward walk asked for position " + std::to_string(table_.position[x]) +
                  ", which its forward sweep did not visit. Please contact the authors for assistance.");
    return v;
}

// Takes a visit number, not a table index. The pointer leads into the site's own storage, so
// writing through it changes the kept copy.
double* forward_matrices::kept_matrix_of(std::size_t v) const {
    const std::size_t x = records_->site(v);
    std::vector<double>& kept_values = table_[x].fwd_dip;
    if (kept_values.size() < values_)
        run_.fail("ERROR: The diploid backward walk found no forward matrix kept at position " +
                  std::to_string(table_.position[x]) + ". Please contact the authors for assistance.");
    return kept_values.data();
}

// The block holds the matrices of the visits after a kept one, up to the
// last one recomputed; a site past that is recomputed with the ones before
// it, from the kept matrix again (a walk from right to left asks for the
// rightmost first, and may have written into the entries it was given).
double* forward_matrices::recorded_matrix(std::size_t x) {
    pair_sweep_records& r = *records_;
    const std::size_t v = visit_of(x);
    if (r.kept(v)) return kept_matrix_of(v);
    const std::size_t c = pair_sweep_records::checkpoint_of(v);
    // One matrix fewer than the spacing, because the kept matrix at the start of the stretch stays
    // with its site.
    double* block = r.block(values_ * (pair_sweep_records::spacing - 1));
    if (block_from_ != c || block_to_ < v) {
        r.replay(kept_matrix_of(c), c, v, block);
        block_from_ = c;
        block_to_ = v;
    }
    // Entry 0 belongs to the visit just after the kept one: for c = 8 and v = 10 this is entry 1.
    return block + (v - c - 1) * values_;
}

// Tries the kept matrix, then the block, then a replay of the single pair. The first two return
// what is stored now, so a caller that has multiplied into such a matrix gets the product back.
double forward_matrices::value(std::size_t x, int o, int q) {
    pair_sweep_records& r = *records_;
    const std::size_t v = visit_of(x), k = triangle_index(o, q);
    if (r.kept(v)) return kept_matrix_of(v)[k];
    const std::size_t c = pair_sweep_records::checkpoint_of(v);
    if (block_from_ == c && block_to_ >= v)
        return r.block(values_ * (pair_sweep_records::spacing - 1))[(v - c - 1) * values_ + k];
    double* values = r.pair_values(pair_sweep_records::spacing);
    // A replay is needed for another pair or stretch, or for a visit further right than the last
    // replay reached. Going left with the same pair reuses the values.
    if (pair_from_ != c || pair_o_ != o || pair_q_ != q || pair_to_ < v) {
        r.replay_pair(kept_matrix_of(c)[k], c, v, o, q, values);
        pair_from_ = c;
        pair_to_ = v;
        pair_o_ = o;
        pair_q_ = q;
    }
    return values[v - c];
}

double* forward_matrices::at(std::size_t x) {
    if (records_) return recorded_matrix(x);
    if (kept(x)) {
        // Leaves the current block, so that the next site without a kept matrix starts a new
        // recomputation.
        index_ = -1;
        std::vector<double>& kept_values = table_[x].fwd_dip;
        if (kept_values.size() < values_)
            run_.fail("ERROR: The diploid backward walk found no forward matrix kept at position " +
                      std::to_string(table_.position[x]) + ". Please contact the authors for assistance.");
        return kept_values.data();
    }
    // One recomputation serves the whole stretch: with three sites index_ starts at 2, hands out
    // entries 2, 1 and 0 and ends at -1. The entry is chosen by this countdown and not by x, so a
    // skipped or repeated request would return another site's matrix.
    if (index_ < 0) recompute_block(x);
    return run_.pair_forward_buffer[static_cast<std::size_t>(index_--)].data();
}

// x is the rightmost site of a stretch without kept matrices: counts the
// stretch back to the kept site on its left (the first informative site
// at the latest) and recomputes it from there, x landing in the last entry.
void forward_matrices::recompute_block(std::size_t x) {
    int n = 0;
    std::size_t start = x;
    // Starts at x itself, so n includes it. The decrement inside the test lets the unsigned y
    // reach 0 and stop.
    for (std::size_t y = x + 1; y-- > 0;) {
        const snp& s = table_[y];
        if (!rule_.visits(s)) continue;
        if (kept(y)) {
            start = y;
            break;
        }
        ++n;
    }
    // A plan that left a longer stretch than the buffer holds (sites its
    // marking did not consider) gets a buffer long enough, once.
    if (run_.pair_forward_buffer.size() < static_cast<std::size_t>(n))
        run_.pair_forward_buffer.resize(static_cast<std::size_t>(n), table_[start].fwd_dip);
    if (H_)
        recompute_ordered(start, n);
    else
        run_.forward_sweep_phasing_local(ind_, p_, p_ - 1, K_, !rule_.skip_holes, probs_, start, n, E_);
    index_ = n - 1;
}

// The phase-known forward recursion over ordered pairs, as the phase-known
// sweep runs it (pair_steps.h), from the matrix kept at `start` over the next
// n informative sites, into buffer entries 0..n-1; the per-state sums (row
// plus column of each state) and the total are rebuilt from the kept matrix.
void forward_matrices::recompute_ordered(std::size_t start, int n) {
    const std::size_t K = static_cast<std::size_t>(K_), size = square_size(K_);
    prepare_pair_sweep(run_, K_, size, "phase-known forward recomputation");
    double* F = run_.pair_forward.data();
    double* S = run_.pair_state_sums.data();
    double* next = run_.pair_state_sums_next.data();
    const std::vector<double>& kept_values = table_[start].fwd_dip;
    // Works on a copy in the run's pair_forward, leaving the kept matrix as the sweep stored it.
    std::copy(kept_values.begin(), kept_values.begin() + static_cast<long>(size), F);
    // A diagonal value enters its state's sum twice. For the rows (1, 2) and (3, 4), S = (7, 13)
    // and the total is 10, half the sum of S.
    std::fill(S, S + K, 0.0);
    double total = 0.0;
    for (std::size_t i = 0; i < K; ++i)
        for (std::size_t j = 0; j < K; ++j) {
            const double v = F[i * K + j];
            S[i] += v;
            S[j] += v;
            total += v;
        }
    const data::emission_table& H = *H_;
    const std::size_t own = static_cast<std::size_t>(hap_a_);
    int c = 0;
    for (std::size_t x = start + 1; x < table_.size() && c < n; ++x) {
        snp& s = table_[x];
        if (!rule_.visits(s)) continue;
        gather_state_alleles(run_, s, K_, run_.pair_alleles.data(), run_.pair_allele_masks.data());
        pair_step step{};
        if (phase_known_at(s, p_, ind_)) {
            const std::vector<std::uint8_t>& mine = s.haps[static_cast<std::size_t>(p_)];
            // The individual's two haplotypes lie in rows own and own + 1. The first state of a
            // pair is matched with the first of them, so the emissions of (0, 1) and (1, 0) can
            // differ.
            const int ha = mine[own] == 1, hb = mine[own + 1] == 1;
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) step.emission[a][b] = H[a][ha] * H[b][hb];
        } else {
            // Without known phase only the number of copies counts, so both orders of a pair get
            // the same emission.
            double e[3];
            genotype_emission(run_, s, p_ - 1, ind_, probs_, E_, e);
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) step.emission[a][b] = e[a + b];
        }
        const std::array<double, 3>& tr = s.trans_diploid[static_cast<std::size_t>(p_ - 1)];
        // S, like both_move below, goes into the step already multiplied by its transition weight,
        // and both must come from the site before.
        for (std::size_t m = 0; m < K; ++m) S[m] *= tr[1];
        std::fill(next, next + K, 0.0);
        // Any resize has to happen before step.keep takes the entry's address.
        std::vector<double>& entry = run_.pair_forward_buffer[static_cast<std::size_t>(c)];
        if (entry.size() < size) entry.resize(size);
        step.pairs = F;
        step.keep = entry.data();
        step.weight = S;
        step.allele_mask = run_.pair_allele_masks.data();
        step.allele = run_.pair_alleles.data();
        step.next_sums = next;
        step.stay = tr[0];
        step.both_move = tr[2] * total;
        step.K = K_;
        const double N = ordered_pair_step(step);
        if (!(N > 0.0)) fail_empty_pair_sum(run_, "phase-known forward recomputation", table_.position[x], ind_, p_);
        // Only the local pointers change places. The swap must precede the rescaling, which is
        // meant for the new sums.
        std::swap(S, next);
        if (N < 1e-50) {
            // The scale is stored with the site because the backward draws multiply by it to undo
            // the division. The work matrix, the buffer entry and the sums are all scaled, so the
            // recursion and the stored copy agree.
            s.fwd_scale = N;
            const double inv = 1.0 / N;
            scale_values(F, size, inv);
            scale_values(entry.data(), size, inv);
            scale_values(S, K, inv);
            total = 1.0;
        } else {
            // Written at unscaled sites too, so that no scale of an earlier sweep remains.
            s.fwd_scale = 1.0;
            total = N;
        }
        ++c;
    }
}

}  // namespace diploid
