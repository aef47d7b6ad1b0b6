// The haploid copying model over blocks: forward-backward posteriors of the
// copied reference haplotype, and the allele-1 dosage of every interval site.
//
// The forward rows live in a buffer of K rows, row b in slot b mod K. With
// K = B the buffer is the whole block table. With a shorter K only every
// K-th row is kept as a checkpoint during the forward pass; the backward pass
// then walks the stretches of K blocks from the last to the first, recomputes
// each stretch's rows from its checkpoint (the same steps on the same inputs,
// so the same numbers), turns them into posteriors and predicts the sites of
// the stretch while its rows are still in cache.
#include "data.hpp"
#include "kernels.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace {

void print_first(const double* v, std::size_t n) {
    for (std::size_t k = 0; k < std::min<std::size_t>(n, 10); ++k) std::cout << v[k] << " ";
    std::cout << "\n";
}

// Rows of a stretch: about 1 MB of doubles, at least sqrt(B) rows so that the
// checkpoints and the stretch together hold O(sqrt(B)) rows.
std::size_t default_stretch(std::size_t B, std::size_t N) {
    std::size_t K = std::max<std::size_t>(1, (std::size_t(1) << 17) / std::max<std::size_t>(N, 1));
    K = std::max(K, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(B)))));
    return std::min(K, B);
}

}  // namespace

double data::mutation_rate() const {
    const float denominator = static_cast<float>(n_ref_haps) + model_theta;
    return (0.5 * static_cast<double>(model_theta)) / static_cast<double>(denominator);
}

void data::carriers(int b, int h, const uint16_t** first, const uint16_t** last) const {
    const std::size_t S = static_cast<std::size_t>(n_sample_haps);
    const int32_t pattern = sample_patterns[static_cast<std::size_t>(b) * S + static_cast<std::size_t>(h)];
    const long j = hash_tables.find(static_cast<std::size_t>(b), pattern);
    if (j < 0) {
        *first = *last = nullptr;
        return;
    }
    *first = hash_tables.begin(static_cast<std::size_t>(b), static_cast<std::size_t>(j));
    *last = hash_tables.end(static_cast<std::size_t>(b), static_cast<std::size_t>(j));
}

bool data::carrier_mask(int b, int h, const uint64_t** bits, uint64_t* flip) const {
    if (carrier_bits.empty()) return false;
    const std::size_t S = static_cast<std::size_t>(n_sample_haps);
    const int32_t pattern = sample_patterns[static_cast<std::size_t>(b) * S + static_cast<std::size_t>(h)];
    if (pattern != 0 && pattern != 1) return false;
    *bits = carrier_bits.data() + static_cast<std::size_t>(b) * bit_words;
    *flip = pattern == 1 ? 0 : ~uint64_t(0);
    return true;
}

uint16_t data::dosage_value(double d) {
    double v = std::floor(limit * d);
    if (!(v >= 0.0)) v = 0.0;
    if (v > limit) v = limit;
    return static_cast<uint16_t>(v);
}

void data::store_dosage(std::size_t row, int h, double d) {
    dosages[row * static_cast<std::size_t>(n_sample_haps) + static_cast<std::size_t>(h)] = dosage_value(d);
}

unsigned data::known_allele(const interval_site& site, int h) const {
    const std::size_t S = static_cast<std::size_t>(n_sample_haps), W = (S + 15) / 16;
    if (site.type == 2)
        return (sample_patterns[static_cast<std::size_t>(site.block1) * S + static_cast<std::size_t>(h)] >>
                site.bit_pos) & 1u;
    return (collapsed_type3[static_cast<std::size_t>(site.list) * W + static_cast<std::size_t>(h) / 16] >> (h % 16)) &
           1u;
}

void data::forward_first(int h, double* row, double r) const {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps);
    const double dN = static_cast<double>(n_ref_haps);
    const double rb = block_ratio(0, r);
    std::fill(row, row + N, 1.0);
    double m = 0;
    const uint64_t* bits;
    uint64_t flip;
    if (carrier_mask(0, h, &bits, &flip)) {
        for (std::size_t k = 0; k < N; ++k)
            if (((bits[k / 64] ^ flip) >> (k % 64)) & 1u) {
                row[k] *= rb;
                m += 1.0;
            }
    } else {
        const uint16_t *c0, *c1;
        carriers(0, h, &c0, &c1);
        for (const uint16_t* c = c0; c != c1; ++c) row[*c] *= rb;
        m = static_cast<double>(c1 - c0);
    }
    const double inv = 1.0 / ((dN - m) + m * rb);
    kernels::scale(row, N, inv);
}

double data::forward_step(int b, int h, const double* prev, double* row, double s, double r,
                          bool rescale_small) const {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps);
    const double dN = static_cast<double>(n_ref_haps);
    const double jump = rec_rates[b - 1].first, stay = rec_rates[b - 1].second;
    const double rb = block_ratio(b, r);
    const uint16_t *c0, *c1;
    const uint64_t* bits;
    uint64_t flip;
    double C;
    if (carrier_mask(b, h, &bits, &flip)) {
        C = kernels::transition_emit(row, prev, N, stay, jump * s, kernels::emission_nibbles(rb), bits, flip);
    } else {
        kernels::transition(row, prev, N, stay, jump * s);
        carriers(b, h, &c0, &c1);
        C = kernels::gather_sum_scale(row, c0, c1, rb);
    }
    s = jump * s * dN + stay * s + (rb - 1.0) * C;
    if (s > sum_tol || (rescale_small && s < 1.0 / sum_tol)) {
        kernels::scale(row, N, 1.0 / s);
        s = 1.0;
    }
    return s;
}

void data::forward_pass(int h, double* sums, bool rescale_small, double* rows, std::size_t K) {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps), S = static_cast<std::size_t>(n_sample_haps);
    const int B = n_blocks;
    const double e = mutation_rate();
    const double r = (1.0 - e) / e;
    const bool trace = params.debug == 5;
    // The alternative pair also traces the study allele of every block.
    const bool trace_alleles = trace && params.xv;
    const bool checkpoints = K < static_cast<std::size_t>(B);

    if (trace)
        std::cout << "forward\n" << "mut = " << e << "\n" << "theta = " << model_theta << "\n" << "ratio = " << r << "\n";
    forward_first(h, rows, r);
    if (trace_alleles) std::cout << "allele = " << sample_patterns[static_cast<std::size_t>(h)] << "\n";
    if (checkpoints) std::copy(rows, rows + N, checkpoint_rows.get());
    sums[0] = 1.0;
    double s = 1.0;
    for (int b = 1; b < B; ++b) {
        if (trace_alleles)
            std::cout << "allele = " << sample_patterns[static_cast<std::size_t>(b) * S + static_cast<std::size_t>(h)] << "\n";
        const std::size_t slot = static_cast<std::size_t>(b) % K;
        const double* prev = rows + (slot == 0 ? K - 1 : slot - 1) * N;
        double* row = rows + slot * N;
        s = forward_step(b, h, prev, row, s, r, rescale_small);
        sums[b] = s;
        if (checkpoints && slot == 0) std::copy(row, row + N, checkpoint_rows.get() + (static_cast<std::size_t>(b) / K) * N);
    }
    if (B >= 2) {
        kernels::scale(rows + (static_cast<std::size_t>(B - 1) % K) * N, N, 1.0 / s);
        sums[B - 1] = 1.0;
    }
    if (trace) {
        std::cout << "forward probs\n";
        for (int b = 0; b < B; ++b) print_first(rows + static_cast<std::size_t>(b) * N, N);
        std::cout << "backward\n";
    }
}

double data::backward_emission(int b, int h, double* beta, double t, double r) const {
    const uint16_t *c0, *c1;
    const uint64_t* bits;
    uint64_t flip;
    const double rb = block_ratio(b, r);
    double C;
    if (carrier_mask(b, h, &bits, &flip)) {
        C = kernels::emit(beta, static_cast<std::size_t>(n_ref_haps), kernels::emission_nibbles(rb), bits, flip);
    } else {
        carriers(b, h, &c0, &c1);
        C = kernels::gather_sum_scale(beta, c0, c1, rb);
    }
    return t + (rb - 1.0) * C;
}

double data::backward_step(int b, int h, double* beta, double t, double* row, double r, double* carried) const {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps);
    const double dN = static_cast<double>(n_ref_haps);
    // Block b's emission, unless the previous step applied it already.
    if (*carried >= 0)
        t = t + (block_ratio(b, r) - 1.0) * *carried;
    else
        t = backward_emission(b, h, beta, t, r);
    *carried = -1.0;
    // The second test keeps the product of a forward row and the backward
    // vector finite: each is bounded by its sum, and both sums may approach
    // sum_tol at the same block.
    if (t > sum_tol || t < 1.0 / sum_tol || t * forward_sums[b - 1] > 1e300) {
        kernels::scale(beta, N, 1.0 / t);
        t = 1.0;
    }
    const double jump = rec_rates[b - 1].first, stay = rec_rates[b - 1].second;
    const uint64_t* bits;
    uint64_t flip;
    double Z;
    // The trace shows beta before the next emission, so it keeps the passes
    // apart.
    if (b >= 2 && params.debug != 5 && carrier_mask(b - 1, h, &bits, &flip)) {
        Z = kernels::backward_posterior_emit(beta, row, N, stay, jump * t, kernels::emission_nibbles(block_ratio(b - 1, r)),
                                             bits, flip, carried);
    } else {
        Z = kernels::backward_posterior(beta, row, N, stay, jump * t);
    }
    t = dN * jump * t + stay * t;
    if (params.debug == 5) print_first(beta, N);
    kernels::scale(row, N, 1.0 / Z);
    return t;
}

void data::passes(int h, std::size_t K, double* rows, bool fused_predict) {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps);
    const std::size_t B = static_cast<std::size_t>(n_blocks);
    const double e = mutation_rate();
    const double r = (1.0 - e) / e;
    forward_pass(h, forward_sums.data(), true, rows, K);

    // Backward pass; each block's posterior is written over its forward row.
    double* beta = backward.data();
    std::fill(beta, beta + N, 1.0);
    double t = static_cast<double>(n_ref_haps);
    if (params.debug == 5) {
        std::cout << "backward probs\n";
        print_first(beta, N);
    }
    // The carrier sum of the emission that the last step applied ahead, or
    // -1 when there is none.
    double carried = -1.0;
    const std::size_t last = (B - 1) / K;
    for (std::size_t j = last + 1; j-- > 0;) {
        const std::size_t c = j * K, end = std::min(c + K, B) - 1;
        if (j != last) {
            // The rows of the stretch again, from its checkpoint and the
            // running sums that the forward pass left.
            std::copy(checkpoint_rows.get() + j * N, checkpoint_rows.get() + (j + 1) * N, rows);
            for (std::size_t b = c + 1; b <= end; ++b)
                forward_step(static_cast<int>(b), h, rows + (b - 1 - c) * N, rows + (b - c) * N, forward_sums[b - 1], r,
                             true);
        }
        for (std::size_t b = std::min(end + 1, B - 1); b > c; --b)
            t = backward_step(static_cast<int>(b), h, beta, t, rows + (b - 1 - c) * N, r, &carried);
        if (fused_predict) {
            const auto t0 = std::chrono::steady_clock::now();
            predict_stretch(h, c, end, rows, next_posterior.get(), e);
            if (j > 0) std::copy(rows, rows + N, next_posterior.get());
            predict_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
}

void data::forward_backward(int h) {
    const std::size_t B = static_cast<std::size_t>(n_blocks), N = static_cast<std::size_t>(n_ref_haps);
    if (block_probs.size() != B * N)
        block_probs.allocate(checked_product(B, N, "block probability table"), false, "block probability table");
    passes(h, B, block_probs.get(), false);
}

void data::impute(int h, std::size_t stretch) {
    const std::size_t B = static_cast<std::size_t>(n_blocks), N = static_cast<std::size_t>(n_ref_haps);
    const std::size_t K = stretch == 0 ? default_stretch(B, N) : std::min(stretch, B);
    if (stretch_rows.size() != K * N) {
        stretch_rows.allocate(checked_product(K, N, "block probability table"), false, "block probability table");
        checkpoint_rows.allocate(checked_product((B + K - 1) / K, N, "block probability table"), false,
                                 "block probability table");
        next_posterior.allocate(N, false, "block probability table");
    }
    passes(h, K, stretch_rows.get(), params.predict);
    if (params.predict) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i : known_sites) store_dosage(i, h, known_allele(interval_sites[i], h));
        predict_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
}

void data::predict_type1(std::size_t i, int h, const double* row1, const double* row2, double e) {
    const interval_site& site = interval_sites[i];
    const uint16_t* c = collapsed_type1.begin(site.list);
    const uint16_t* end = collapsed_type1.end(site.list);
    double p = site.weight1 == 1.0f ? kernels::gather_sum(row1, c, end)
                                    : kernels::gather_sum2(row1, row2, site.weight1, site.weight2, c, end);
    // Over the haplotypes without the allele: the rest of the weight, each
    // posterior row summing to 1.
    if (type1_complement[static_cast<std::size_t>(site.list)])
        p = (site.weight1 == 1.0f ? 1.0 : static_cast<double>(site.weight1) + static_cast<double>(site.weight2)) - p;
    const double q = e * (1.0 - p) + (1.0 - e) * p;
    const double d = q / (p * e + (1.0 - p) * (1.0 - e) + q);
    store_dosage(i, h, d);
}

void data::predict_stretch(int h, std::size_t c, std::size_t end, const double* rows, const double* next, double e) {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps);
    for (std::size_t k = type1_first[c]; k < type1_first[end + 1]; ++k) {
        const std::size_t i = type1_sites[k];
        const interval_site& site = interval_sites[i];
        const std::size_t b1 = static_cast<std::size_t>(site.block1), b2 = static_cast<std::size_t>(site.block2);
        predict_type1(i, h, rows + (b1 - c) * N, b2 > end ? next : rows + (b2 - c) * N, e);
    }
}

void data::predict(int h) {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps);
    const double e = mutation_rate();
    const bool trace = params.debug == 6;
    const double* P = block_probs.get();
    for (std::size_t i = 0; i < interval_sites.size(); ++i) {
        const interval_site& site = interval_sites[i];
        if (trace) std::cout << "pos = " << site.position << " " << std::flush;
        if (site.type == 1) {
            if (trace)
                std::cout << "block1 = " << site.block1 << " block2 = " << site.block2 << " weight1 = " << site.weight1
                          << " weight 2 = " << site.weight2 << "\n";
            predict_type1(i, h, P + static_cast<std::size_t>(site.block1) * N,
                          P + static_cast<std::size_t>(site.block2) * N, e);
        } else if (site.type == 2) {
            const unsigned a = known_allele(site, h);
            if (trace) std::cout << "snp=" << i << " type=" << 2 << " compress type=" << site.compress_type << "\n"
                                 << "type2 " << a << "\n";
            store_dosage(i, h, a);
            if (trace) std::cout << "done\n";
        } else if (site.type == 3) {
            if (trace) std::cout << "snp=" << i << " type=" << 3 << " compress type=" << site.compress_type << "\n";
            store_dosage(i, h, known_allele(site, h));
        }
    }
}
