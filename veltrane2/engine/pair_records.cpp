/*
 * Stores what each step of a sweep was fed, then runs those steps again from a kept matrix to get
 * back the values in between. A sweep calls start, then add_first once, then add_step for each
 * later site, so visit v's alleles and weights both begin at v K and its inputs at v. Both replays
 * only read these arrays: replay rebuilds whole matrices, replay_pair follows a single pair.
 */
#include "engine/pair_records.h"

#include <algorithm>
#include <cstring>

#include "engine/pair_steps.h"

void pair_sweep_records::start(bool on, int ind, int p, int K) {
    on_ = on && K > 0;
    ind_ = ind;
    p_ = p;
    K_ = K;
    sites_.clear();
    alleles_.clear();
    weights_.clear();
    steps_.clear();
}

std::size_t pair_sweep_records::add_first(std::size_t x, const std::uint8_t* alleles) {
    const std::size_t k = static_cast<std::size_t>(K_);
    sites_.push_back(x);
    alleles_.insert(alleles_.end(), alleles, alleles + k);
    // Zeros hold the first visit's place, so that the offset u K finds visit u's weights.
    weights_.resize(weights_.size() + k, 0.0);
    steps_.emplace_back();
    return sites_.size() - 1;
}

std::size_t pair_sweep_records::add_step(std::size_t x, const std::uint8_t* alleles, const double* weights,
                                         const step_inputs& in) {
    const std::size_t k = static_cast<std::size_t>(K_);
    sites_.push_back(x);
    alleles_.insert(alleles_.end(), alleles, alleles + k);
    weights_.insert(weights_.end(), weights, weights + k);
    steps_.push_back(in);
    return sites_.size() - 1;
}

std::size_t pair_sweep_records::visit_at(std::size_t x) const {
    // The binary search needs sites added in ascending x. With sites 3, 7, 9, x = 7 gives visit 1,
    // while x = 8 stops at 9, differs and gives 3.
    const auto at = std::lower_bound(sites_.begin(), sites_.end(), x);
    return at != sites_.end() && *at == x ? static_cast<std::size_t>(at - sites_.begin()) : sites_.size();
}

void pair_sweep_records::replay(const double* from, std::size_t c, std::size_t v, double* out) {
    const std::size_t k = static_cast<std::size_t>(K_), n = triangle_size(K_);
    masks_.resize(k);
    sums_.resize(k);
    diagonal_.resize(k);
    const double* previous = from;
    for (std::size_t u = c + 1; u <= v; ++u) {
        double* F = out + (u - c - 1) * n;
        // The step overwrites its matrix, so it works on a copy. With c = 32 and v = 34, visit 33
        // goes to out and visit 34 to out + n.
        std::memcpy(F, previous, n * sizeof(double));
        const std::uint8_t* a = alleles(u);
        for (std::size_t m = 0; m < k; ++m) masks_[m] = a[m] ? -1 : 0;
        // The step adds into these sums but overwrites the diagonal, so only the sums need
        // clearing.
        std::fill(sums_.begin(), sums_.end(), 0.0);
        const step_inputs& in = steps_[u];
        pair_step step{};
        step.pairs = F;
        step.weight = weights_.data() + u * k;
        step.allele_mask = masks_.data();
        step.allele = a;
        step.next_sums = sums_.data();
        step.next_diagonal = diagonal_.data();
        step.stay = in.stay;
        step.both_move = in.both_move;
        // The index is the pair's count of allele 1, so (0,1) and (1,0) both take emission[1].
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y) step.emission[x][y] = in.emission[x + y];
        step.K = K_;
        unordered_pair_step(step);
        if (in.rescale != 0.0) scale_values(F, n, in.rescale);
        previous = F;
    }
}

// The arithmetic of unordered_pair_step for one pair, operation for
// operation: off the diagonal ((x0 f + (2 x2T + w[o])) + w[q]) e, on it
// ((x0 f + x2T) + w[o]) e; then the rescaling.
void pair_sweep_records::replay_pair(double from, std::size_t c, std::size_t v, int o, int q,
                                     double* values) const {
    const std::size_t k = static_cast<std::size_t>(K_);
    const std::size_t io = static_cast<std::size_t>(o), iq = static_cast<std::size_t>(q);
    double f = from;
    values[0] = f;
    for (std::size_t u = c + 1; u <= v; ++u) {
        const step_inputs& in = steps_[u];
        const double* w = weights_.data() + u * k;
        const std::uint8_t* a = alleles(u);
        if (o != q) {
            // w[o] must go in before w[q]: floating-point sums depend on order, and swapping them
            // could change the last bit.
            const double offset = 2.0 * in.both_move + w[io];
            f = (in.stay * f + offset + w[iq]) * in.emission[a[io] + a[iq]];
        } else {
            f = (in.stay * f + in.both_move + w[io]) * in.emission[2 * a[io]];
        }
        if (in.rescale != 0.0) f *= in.rescale;
        values[u - c] = f;
    }
}
