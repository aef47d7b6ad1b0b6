// The haploid copying model over blocks: forward-backward posteriors of the
// copied reference haplotype, and the allele-1 dosage of every interval site.
#include "data.hpp"
#include "kernels.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

void print_first(const double* v, std::size_t n) {
    for (std::size_t k = 0; k < std::min<std::size_t>(n, 10); ++k) std::cout << v[k] << " ";
    std::cout << "\n";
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

void data::store_dosage(std::size_t row, int h, double d) {
    double v = std::floor(limit * d);
    if (!(v >= 0.0)) v = 0.0;
    if (v > limit) v = limit;
    dosages[row * static_cast<std::size_t>(n_sample_haps) + static_cast<std::size_t>(h)] = static_cast<uint16_t>(v);
}

void data::forward_pass(int h, double* sums, bool rescale_small) {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps), S = static_cast<std::size_t>(n_sample_haps);
    const double dN = static_cast<double>(n_ref_haps);
    const int B = n_blocks;
    const double e = mutation_rate();
    const double r = (1.0 - e) / e;
    const bool trace = params.debug == 5;
    // The alternative pair also traces the study allele of every block.
    const bool trace_alleles = trace && params.xv;
    double* P = block_probs.get();
    const uint16_t *c0, *c1;

    if (trace)
        std::cout << "forward\n" << "mut = " << e << "\n" << "theta = " << model_theta << "\n" << "ratio = " << r << "\n";
    {
        const double rb = block_ratio(0, r);
        carriers(0, h, &c0, &c1);
        std::fill(P, P + N, 1.0);
        if (trace_alleles) std::cout << "allele = " << sample_patterns[static_cast<std::size_t>(h)] << "\n";
        for (const uint16_t* c = c0; c != c1; ++c) P[*c] *= rb;
        const double m = static_cast<double>(c1 - c0);
        const double inv = 1.0 / ((dN - m) + m * rb);
        kernels::scale(P, N, inv);
        sums[0] = 1.0;
    }
    double s = 1.0;
    for (int b = 1; b < B; ++b) {
        if (trace_alleles)
            std::cout << "allele = " << sample_patterns[static_cast<std::size_t>(b) * S + static_cast<std::size_t>(h)] << "\n";
        const double jump = rec_rates[b - 1].first, stay = rec_rates[b - 1].second;
        const double rb = block_ratio(b, r);
        const double* prev = P + static_cast<std::size_t>(b - 1) * N;
        double* row = P + static_cast<std::size_t>(b) * N;
        kernels::transition(row, prev, N, stay, jump * s);
        carriers(b, h, &c0, &c1);
        const double C = kernels::gather_sum_scale(row, c0, c1, rb);
        s = jump * s * dN + stay * s + (rb - 1.0) * C;
        if (s > sum_tol || (rescale_small && s < 1.0 / sum_tol)) {
            kernels::scale(row, N, 1.0 / s);
            s = 1.0;
        }
        sums[b] = s;
    }
    if (B >= 2) {
        kernels::scale(P + static_cast<std::size_t>(B - 1) * N, N, 1.0 / s);
        sums[B - 1] = 1.0;
    }
    if (trace) {
        std::cout << "forward probs\n";
        for (int b = 0; b < B; ++b) print_first(P + static_cast<std::size_t>(b) * N, N);
        std::cout << "backward\n";
    }
}

void data::forward_backward(int h) {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps);
    const double dN = static_cast<double>(n_ref_haps);
    const int B = n_blocks;
    const double e = mutation_rate();
    const double r = (1.0 - e) / e;
    const bool trace = params.debug == 5;
    double* P = block_probs.get();
    const uint16_t *c0, *c1;
    forward_pass(h, forward_sums.data(), true);

    // Backward pass; each block's posterior is written over its forward row.
    double* beta = backward.data();
    std::fill(beta, beta + N, 1.0);
    double t = dN;
    if (trace) {
        std::cout << "backward probs\n";
        print_first(beta, N);
    }
    for (int b = B - 1; b >= 1; --b) {
        const double rb = block_ratio(b, r);
        carriers(b, h, &c0, &c1);
        const double C = kernels::gather_sum_scale(beta, c0, c1, rb);
        t = t + (rb - 1.0) * C;
        // The second test keeps the product of a forward row and the backward
        // vector finite: each is bounded by its sum, and both sums may
        // approach sum_tol at the same block.
        if (t > sum_tol || t < 1.0 / sum_tol || t * forward_sums[b - 1] > 1e300) {
            const double inv = 1.0 / t;
            kernels::scale(beta, N, inv);
            t = 1.0;
        }
        const double jump = rec_rates[b - 1].first, stay = rec_rates[b - 1].second;
        const double jt = jump * t;
        double* row = P + static_cast<std::size_t>(b - 1) * N;
        const double Z = kernels::backward_posterior(beta, row, N, stay, jt);
        t = dN * jump * t + stay * t;
        if (trace) print_first(beta, N);
        const double inv = 1.0 / Z;
        kernels::scale(row, N, inv);
    }
}

void data::predict(int h) {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps), S = static_cast<std::size_t>(n_sample_haps);
    const std::size_t W = (S + 15) / 16;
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
            const uint16_t* c = collapsed_type1.begin(site.list);
            const uint16_t* end = collapsed_type1.end(site.list);
            const double* p1 = P + static_cast<std::size_t>(site.block1) * N;
            const double p = site.weight1 == 1.0f
                                 ? kernels::gather_sum(p1, c, end)
                                 : kernels::gather_sum2(p1, P + static_cast<std::size_t>(site.block2) * N,
                                                        site.weight1, site.weight2, c, end);
            const double q = e * (1.0 - p) + (1.0 - e) * p;
            const double d = q / (p * e + (1.0 - p) * (1.0 - e) + q);
            store_dosage(i, h, d);
        } else if (site.type == 2) {
            const unsigned a = (sample_patterns[static_cast<std::size_t>(site.block1) * S + static_cast<std::size_t>(h)] >>
                                site.bit_pos) & 1u;
            if (trace) std::cout << "snp=" << i << " type=" << 2 << " compress type=" << site.compress_type << "\n"
                                 << "type2 " << a << "\n";
            store_dosage(i, h, a);
            if (trace) std::cout << "done\n";
        } else if (site.type == 3) {
            if (trace) std::cout << "snp=" << i << " type=" << 3 << " compress type=" << site.compress_type << "\n";
            const unsigned a =
                (collapsed_type3[static_cast<std::size_t>(site.list) * W + static_cast<std::size_t>(h) / 16] >> (h % 16)) & 1u;
            store_dosage(i, h, a);
        }
    }
}
