// The draws shared by the diplotype samplers and the recursive diploid
// inference.
#include "engine/diplotype_steps.h"

#include "engine/diploid_walk.h"

namespace diploid {

namespace {

// The index of the first of n values whose running share of their total
// reaches one uniform draw; the last index when rounding keeps it below.
std::size_t draw_index(data& run, const double* F, std::size_t n, long position, int ind, int p) {
    // Takes one uniform per call, before the weights are looked at.
    const double u = run.uniform.Next();
    double z = 0.0;
    for (std::size_t k = 0; k < n; ++k) z += F[k];
    if (!(z > 0.0)) fail_empty_pair_sum(run, "diplotype draw", position, ind, p);
    // The weights need not sum to 1: for 1, 3, 4 the running shares are 0.125, 0.5 and 1, and a
    // draw of 0.4 gives index 1.
    const double inv = 1.0 / z;
    double c = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        c += F[k] * inv;
        if (c >= u) return k;
    }
    return n - 1;
}

}  // namespace

pair_draw draw_unordered_pair(data& run, const double* F, int K, long position, int ind, int p) {
    std::size_t k = draw_index(run, F, triangle_size(K), position, ind, p);
    // Takes off the rows of the triangle one by one. k = 4 becomes 3 in row 1 and 1 in row 2,
    // giving the pair (2, 1), so the first state is never below the second.
    int i = 0;
    while (k > static_cast<std::size_t>(i)) k -= static_cast<std::size_t>(++i);
    return {i, static_cast<int>(k)};
}

pair_draw draw_ordered_pair(data& run, const double* F, int K, long position, int ind, int p) {
    const std::size_t k = draw_index(run, F, square_size(K), position, ind, p);
    // Undoes the row-after-row layout: with K = 4, k = 9 is the pair (2, 1).
    return {static_cast<int>(k / static_cast<std::size_t>(K)), static_cast<int>(k % static_cast<std::size_t>(K))};
}

// Needs at_t with o >= q for the triangle lookup. The pair returned keeps that order, as orient
// writes the drawn orientation only into the site.
pair_draw step_unordered(data& run, const snp& t, int p, int K, pair_draw at_t, double f_t, double e_t,
                         const double* Fs) {
    const unordered_stay stay = stay_unordered(run, t, p, at_t, f_t, e_t, Fs[triangle_index(at_t.o, at_t.q)]);
    return stay.stays ? at_t : switch_unordered(t, p, K, at_t, stay, Fs);
}

// Needs the forward value of one pair only; the whole matrix is read only on a switch. The uniform
// is passed on in the result, because switch_unordered goes on with the same draw.
unordered_stay stay_unordered(data& run, const snp& t, int p, pair_draw at_t, double f_t, double e_t, double f_s) {
    const std::size_t x = static_cast<std::size_t>(p - 1);
    const int o = at_t.o, q = at_t.q;
    unordered_stay out;
    // Takes the rescaling and the emission at t out of f_t, leaving the summed weight of all moves
    // into the pair. With f_t = 0.06, scale 1 and e_t = 0.3, N is 0.2; e_t must not be 0.
    out.N = f_t * t.fwd_scale / e_t;
    out.P = t.trans_diploid_stay[x][o == q ? 1 : 0] * f_s / out.N;
    out.u = run.uniform.Next();
    out.stays = out.P >= out.u;
    if (out.stays)
        ++run.dip_sampling_successes;
    else
        ++run.dip_sampling_failures;
    return out;
}

pair_draw switch_unordered(const snp& t, int p, int K, pair_draw at_t, const unordered_stay& stay, const double* Fs) {
    const std::size_t x = static_cast<std::size_t>(p - 1);
    const int o = at_t.o, q = at_t.q;
    const double N = stay.N, P = stay.P, u = stay.u;
    const double inv = 1.0 / N;
    // Continues the running share from the stay probability. With P = 0.6, u = 0.75 and next
    // shares 0.1 and 0.08, the sum passes 0.7 and then 0.78, so the second pair is taken.
    double c = P;
    std::size_t k = 0;
    if (o != q) {
        // Two different states can be reached in two matchings, direct (i to o, j to q) and
        // crossed (i to q, j to o), so four flags are needed. From {3, 1}, the pair {3, 2} uses
        // T[0][1][1][1].
        const auto& T = t.trans_diploid_unordered[x];
        for (int i = 0; i < K; ++i)
            for (int j = 0; j <= i; ++j, ++k) {
                // The pair itself is already in P; k still advances, which keeps it in step with
                // Fs.
                if (i == o && j == q) continue;
                c += Fs[k] * inv * T[i != o][j != q][i != q][j != o];
                if (c >= u) return {i, j};
            }
    } else {
        const auto& T = t.trans_diploid_product[x];
        for (int i = 0; i < K; ++i)
            for (int j = 0; j <= i; ++j, ++k) {
                if (i == o && j == q) continue;
                c += Fs[k] * inv * T[i != o][j != o];
                if (c >= u) return {i, j};
            }
    }
    // Reached when rounding leaves the running share just below u.
    return {K - 1, K - 1};
}

// Ordered pairs have a single matching, hence the stay entry 1 even when o and q differ, and a
// table with two flags. One uniform decides both whether to stay and where to switch.
pair_draw step_ordered(data& run, const snp& t, int p, int K, pair_draw at_t, double f_t, double e_t,
                       const double* Fs) {
    const std::size_t x = static_cast<std::size_t>(p - 1);
    const int o = at_t.o, q = at_t.q;
    const double N = f_t * t.fwd_scale / e_t;
    const double P = t.trans_diploid_stay[x][1] * Fs[static_cast<std::size_t>(o) * K + q] / N;
    const double u = run.uniform.Next();
    if (P >= u) {
        ++run.dip_sampling_successes;
        return at_t;
    }
    ++run.dip_sampling_failures;
    const auto& T = t.trans_diploid_product[x];
    const double inv = 1.0 / N;
    double c = P;
    std::size_t k = 0;
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j, ++k) {
            if (i == o && j == q) continue;
            c += Fs[k] * inv * T[i != o][j != q];
            if (c >= u) return {i, j};
        }
    return {K - 1, K - 1};
}

// Reads the orientation stored at t, so t must have been oriented before s.
void orient(data& run, const snp& t, snp& s, int p, pair_draw pair) {
    const auto& R = t.trans_diploid_single[static_cast<std::size_t>(p - 1)];
    const int c = t.dip_state_1, b = t.dip_state_2;
    const int o = pair.o, q = pair.q;
    double pi = 0.5;
    if (o != q && c != b) {
        // Compares keeping the order with crossing it. With R = (0.9, 0.1) and the same two
        // distinct states at both sites in the same order, kept is 0.81, crossed 0.01 and pi about
        // 0.988. If either pair has equal states both products agree, hence 0.5 above.
        const double kept = R[c != o] * R[b != q];
        pi = kept / (R[c != q] * R[b != o] + kept);
    }
    const double u = run.uniform.Next();
    if (u <= pi) {
        s.dip_state_1 = o;
        s.dip_state_2 = q;
    } else {
        s.dip_state_1 = q;
        s.dip_state_2 = o;
    }
}

void draw_alleles(data& run, snp& s, int p, int ind, int h, bool probs, int a, int b, bool count) {
    if (phase_known_at(s, p, ind)) return;
    int g = 3;
    if (!probs) {
        g = genotype_at(s, p, ind);
        // A homozygous call leaves nothing to draw: the stored alleles stay and no uniform is
        // used. With probabilities in force the call is not read and all four outcomes remain
        // open.
        if (g == 0 || g == 2) return;
    }
    const std::size_t x = static_cast<std::size_t>(p - 1);
    const double p00 = run.ordered_emission_00[x][a][b];
    const double p01 = run.ordered_emission_01[x][a][b];
    const double p10 = run.ordered_emission_10[x][a][b];
    const double u = run.uniform.Next();
    int first, second;
    if (g == 1) {
        // Only the two heterozygous orders are possible, so their weights are rescaled to each
        // other: 0.72 and 0.02 give the first order about 0.973.
        first = u <= p01 / (p01 + p10) ? 0 : 1;
        second = 1 - first;
    } else {
        if (u <= p00)
            first = 0, second = 0;
        else if (u <= p00 + p01)
            first = 0, second = 1;
        else if (u <= p00 + p01 + p10)
            first = 1, second = 0;
        else
            first = 1, second = 1;
        if (count && !s.gt_counts.empty() && !s.gt_counts[0].empty()) {
            const std::size_t slot = static_cast<std::size_t>(s.missing_slot);
            const int copies = first + second;
            // Zero copies are not counted, but the slot below moves on all the same, to stay in
            // step with the missing individuals.
            if (copies > 0 && slot < s.gt_counts[0].size()) ++s.gt_counts[static_cast<std::size_t>(copies - 1)][slot];
            s.missing_slot = slot + 1 >= s.gt_counts[0].size() ? 0 : static_cast<int>(slot + 1);
        }
    }
    std::vector<std::uint8_t>& row = s.haps[static_cast<std::size_t>(p)];
    // The pair of haplotypes occupies rows h and h + 1 of the panel.
    row[static_cast<std::size_t>(h)] = static_cast<std::uint8_t>(first);
    row[static_cast<std::size_t>(h) + 1] = static_cast<std::uint8_t>(second);
}

}  // namespace diploid
