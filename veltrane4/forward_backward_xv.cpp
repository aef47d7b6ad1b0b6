// The alternative pair ("-xv"): forward and backward rows kept per block,
// and reference-only sites predicted from the rows of the blocks around them
// carried to the site's own genetic position.
#include "data.hpp"
#include "kernels.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

void print_first(const double* v, std::size_t n, std::size_t most) {
    for (std::size_t k = 0; k < std::min(n, most); ++k) std::cout << v[k] << " ";
    std::cout << "\n";
}

}  // namespace

void data::forward_backward_new(int h) {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps);
    const double dN = static_cast<double>(n_ref_haps);
    const int B = n_blocks;
    const double e = mutation_rate();
    const double r = (1.0 - e) / e;
    const bool trace = params.debug == 5;
    double* Q = block_probs_bwd.get();
    forward_pass(h, block_probs_sums.data(), false, block_probs.get(), static_cast<std::size_t>(B));

    double* beta = backward.data();
    std::fill(beta, beta + N, 1.0);
    double t = dN;
    for (int b = B - 1; b >= 0; --b) {
        double t2 = backward_emission(b, h, beta, t, r);
        if (t2 > sum_tol) {
            const double inv = 1.0 / t2;
            kernels::scale(beta, N, inv);
            t2 = 1.0;
        }
        block_probs_bwd_sums[b] = t2;
        std::copy(beta, beta + N, Q + static_cast<std::size_t>(b) * N);
        if (b > 0) {
            const double jump = rec_rates[b - 1].first, stay = rec_rates[b - 1].second;
            const double jt = jump * t2;
            kernels::transition_in_place(beta, N, stay, jt);
            t = dN * jump * t2 + stay * t2;
        }
    }
    if (trace) {
        std::cout << "backward probs\n";
        for (int b = 0; b < B; ++b) print_first(Q + static_cast<std::size_t>(b) * N, N, 10);
    }
}

void data::predict_new(int h) {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps);
    const double dN = static_cast<double>(n_ref_haps);
    const double e = mutation_rate();
    const bool trace5 = params.debug == 5, trace6 = params.debug == 6;
    const double* P = block_probs.get();
    const double* Q = block_probs_bwd.get();
    double* temp = predict_temp.data();
    if (trace5) std::cout << "\npredict_new\n";
    // Neighbouring reference-only sites share their pair of blocks (lo, hi);
    // the sums over all states that the normalisation needs are taken once
    // per pair.
    int pair_lo = -1, pair_hi = -1;
    double f_scale = 1.0, b_scale = 1.0, sum_b = 0.0, sum_f = 0.0, sum_bf = 0.0;
    for (std::size_t i = 0; i < interval_sites.size(); ++i) {
        const interval_site& site = interval_sites[i];
        if (site.type == 1) {
            const int lo = std::min(site.block1, site.block2), hi = std::max(site.block1, site.block2);
            const float g = site.gen_pos;
            const double d_lo = std::fabs(g - block_gen_pos[lo]);
            const double d_hi = std::fabs(block_gen_pos[hi] - g);
            const double e_lo = std::exp(-d_lo / dN), j_lo = (1.0 - e_lo) / dN;
            const double e_hi = std::exp(-d_hi / dN), j_hi = (1.0 - e_hi) / dN;
            const double* fwd = P + static_cast<std::size_t>(lo) * N;
            const double* bwd = Q + static_cast<std::size_t>(hi) * N;
            const double fs = block_probs_sums[lo], bs = block_probs_bwd_sums[hi];
            if (lo != pair_lo || hi != pair_hi) {
                pair_lo = lo;
                pair_hi = hi;
                // Each factor is bounded by its row sum; when both sums are
                // large their product would overflow, so the rows are then
                // taken relative to their sums (the weights are normalised).
                f_scale = b_scale = 1.0;
                if (fs * bs > 1e300) {
                    f_scale = 1.0 / fs;
                    b_scale = 1.0 / bs;
                }
                if (!trace5) kernels::product_sums(bwd, fwd, N, b_scale, f_scale, &sum_b, &sum_f, &sum_bf);
            }
            const double be = e_hi * b_scale, bj = bs * b_scale * j_hi;
            const double fe = e_lo * f_scale, fj = fs * f_scale * j_lo;
            const uint16_t* list = collapsed_type1.begin(site.list);
            const uint16_t* list_end = collapsed_type1.end(site.list);
            double p;
            if (!trace5) {
                // The weight of state k is (B[k] e_hi + bj) (F[k] e_lo + fj)
                // with B, F the scaled rows, so the weights of all N states
                // sum to e_hi e_lo sum(B F) + e_hi fj sum(B) + bj e_lo sum(F)
                // + N bj fj: only the carriers need a sweep.
                const double total = e_hi * e_lo * sum_bf + e_hi * fj * sum_b + bj * e_lo * sum_f + dN * bj * fj;
                p = kernels::gather_product(bwd, fwd, be, bj, fe, fj, list, list_end) / total;
                if (type1_complement[static_cast<std::size_t>(site.list)]) p = 1.0 - p;
            } else {
                const double sum = kernels::interpolate_product(temp, bwd, fwd, N, be, bj, fe, fj);
                kernels::scale(temp, N, 1.0 / sum);
                std::cout << "predict_temp = ";
                print_first(temp, N, N);
                std::cout << "block_probs[" << lo << "] = ";
                print_first(P + static_cast<std::size_t>(lo) * N, N, N);
                std::cout << "block_probs[" << hi << "] = ";
                print_first(P + static_cast<std::size_t>(hi) * N, N, N);
                std::cout << "block_probs_bwd[" << lo << "] = ";
                print_first(Q + static_cast<std::size_t>(lo) * N, N, N);
                std::cout << "block_probs_bwd[" << hi << "] = ";
                print_first(Q + static_cast<std::size_t>(hi) * N, N, N);
                std::cout << "block_probs_sums[" << lo << "] = " << block_probs_sums[lo] << "\n"
                          << "block_probs_sums[" << hi << "] = " << block_probs_sums[hi] << "\n"
                          << "block_probs_bwd_sums[" << lo << "] = " << block_probs_bwd_sums[lo] << "\n"
                          << "block_probs_bwd_sums[" << hi << "] = " << block_probs_bwd_sums[hi] << "\n";
                p = kernels::gather_sum(temp, list, list_end);
                if (type1_complement[static_cast<std::size_t>(site.list)]) p = 1.0 - p;
            }
            const double q = e * (1.0 - p) + (1.0 - e) * p;
            const double d = q / (p * e + (1.0 - p) * (1.0 - e) + q);
            store_dosage(i, h, d);
        } else if (site.type == 2) {
            const unsigned a = known_allele(site, h);
            if (trace6) std::cout << "snp=" << i << " type=" << 2 << " compress type=" << site.compress_type << "\n"
                                  << "type2 " << a << "\n";
            store_dosage(i, h, a);
        } else if (site.type == 3) {
            if (trace6) std::cout << "snp=" << i << " type=" << 3 << " compress type=" << site.compress_type << "\n";
            const unsigned a = known_allele(site, h);
            store_dosage(i, h, a);
        }
    }
}
