// Segments and classes of the reference haplotypes, by splitting: every
// haplotype starts in one class, and each column of alleles (a typed block,
// a reference-only site) splits every class into its carriers and the rest.
#include "segments.hpp"

#include <algorithm>

namespace lanes {

namespace {

// The classes of the segment being grown: a class per haplotype, their count,
// and the splitting scratch.
struct classes {
    std::vector<uint32_t> of;
    std::size_t count = 1;
    std::vector<int32_t> renumber;

    explicit classes(std::size_t N) : of(N, 0) {}

    void reset() {
        std::fill(of.begin(), of.end(), 0u);
        count = 1;
    }

    // Splits by bit(k); new classes are numbered in order of first member.
    template <class Bit>
    void split(Bit bit) {
        renumber.assign(2 * count, -1);
        int32_t next = 0;
        for (std::size_t k = 0; k < of.size(); ++k) {
            int32_t& id = renumber[2 * of[k] + (bit(k) ? 1 : 0)];
            if (id < 0) id = next++;
            of[k] = static_cast<uint32_t>(id);
        }
        count = static_cast<std::size_t>(next);
    }
};

bool block_bit(const uint64_t* bits, std::size_t bit_words, std::size_t b, std::size_t k) {
    return (bits[b * bit_words + k / 64] >> (k % 64)) & 1u;
}

// Allele 1 per haplotype at a site: its list, or everything off it.
struct site_alleles {
    std::vector<uint8_t> one;
    explicit site_alleles(std::size_t N) : one(N, 0) {}
    void load(const site& s) {
        std::fill(one.begin(), one.end(), s.complement ? 1 : 0);
        for (const uint16_t* p = s.first; p != s.last; ++p) one[*p] = s.complement ? 0 : 1;
    }
};

bool weighs_second(const site& s) { return s.weight1 != 1.0f; }

}  // namespace

void build_segments(segment_table& t, std::size_t N, std::size_t B, const uint64_t* carrier_bits,
                    std::size_t bit_words, const site* sites, std::size_t n_sites, const std::size_t* site_first,
                    bool only_if_faster) {
    t = segment_table();
    if (N == 0 || B == 0 || N > 65536 || site_first[B] > n_sites) return;
    for (std::size_t i = 0; i < site_first[B]; ++i)
        if (sites[i].block1 >= B || sites[i].block2 >= B || sites[i].block2 < sites[i].block1 ||
            sites[i].block2 > sites[i].block1 + 1)
            return;
    const std::size_t n = site_first[B];
    site_alleles alleles(N);
    classes cls(N);
    std::vector<uint32_t> saved;

    // The columns of block b: its bits, the sites whose first block it is and
    // the sites of block b - 1 whose weighted second block it is.
    auto split_block = [&](std::size_t b) {
        cls.split([&](std::size_t k) { return block_bit(carrier_bits, bit_words, b, k); });
        for (std::size_t i = site_first[b]; i < site_first[b + 1]; ++i) {
            alleles.load(sites[i]);
            cls.split([&](std::size_t k) { return alleles.one[k] != 0; });
        }
        if (b > 0)
            for (std::size_t i = site_first[b - 1]; i < site_first[b]; ++i)
                if (weighs_second(sites[i]) && sites[i].block2 == b) {
                    alleles.load(sites[i]);
                    cls.split([&](std::size_t k) { return alleles.one[k] != 0; });
                }
    };

    t.first_block.push_back(0);
    t.class_first.push_back(0);
    t.block_first.assign(B + 1, 0);
    t.first_at.assign(n + 1, 0);
    t.second_at.assign(2 * n, 0);
    std::vector<std::size_t> rep;
    double old_work = 0, new_work = 0;
    // Closes the segment of blocks c .. e with the classes as they stand.
    auto close = [&](std::size_t c, std::size_t e) {
        const std::size_t U = cls.count;
        rep.assign(U, N);
        t.class_size.resize(t.class_first.back() + U, 0.0);
        double* size = t.class_size.data() + t.class_first.back();
        for (std::size_t k = 0; k < N; ++k) {
            const uint32_t u = cls.of[k];
            if (rep[u] == N) rep[u] = k;
            size[u] += 1.0;
            t.class_of.push_back(static_cast<uint16_t>(u));
        }
        t.class_first.push_back(t.class_first.back() + U);
        t.first_block.push_back(e + 1);
        for (std::size_t b = c; b <= e; ++b) {
            t.block_first[b] = t.block_bits.size();
            for (std::size_t u = 0; u < U; ++u)
                t.block_bits.push_back(block_bit(carrier_bits, bit_words, b, rep[u]) ? 1 : 0);
        }
        t.block_first[e + 1] = t.block_bits.size();
        auto carriers = [&](const site& s, std::vector<uint16_t>& out) {
            alleles.load(s);
            for (std::size_t u = 0; u < U; ++u)
                if (alleles.one[rep[u]]) out.push_back(static_cast<uint16_t>(u));
        };
        for (std::size_t i = site_first[c]; i < site_first[e + 1]; ++i) {
            carriers(sites[i], t.first_classes);
            t.first_at[i + 1] = t.first_classes.size();
            old_work += static_cast<double>(sites[i].last - sites[i].first);
            new_work += static_cast<double>(t.first_at[i + 1] - t.first_at[i]);
        }
        // Second blocks in this segment: sites of blocks c - 1 .. e.
        for (std::size_t i = site_first[c > 0 ? c - 1 : 0]; i < site_first[e + 1]; ++i)
            if (weighs_second(sites[i]) && sites[i].block2 >= c && sites[i].block2 <= e) {
                t.second_at[2 * i] = t.second_classes.size();
                carriers(sites[i], t.second_classes);
                t.second_at[2 * i + 1] = t.second_classes.size();
                old_work += static_cast<double>(sites[i].last - sites[i].first);
                new_work += static_cast<double>(t.second_at[2 * i + 1] - t.second_at[2 * i]);
            }
        const std::size_t G = e + 1 - c;
        // Per block, a haplotype pass steps every haplotype forward, again
        // from its checkpoint, and backward. A segment pass makes four passes
        // over every haplotype at its edges, each worth about two steps, and
        // about six steps of every class per block.
        old_work += 3.0 * static_cast<double>(N) * static_cast<double>(G);
        new_work += 8.0 * static_cast<double>(N) + 6.0 * static_cast<double>(U) * static_cast<double>(G);
        t.most_classes = std::max(t.most_classes, U);
        t.most_blocks = std::max(t.most_blocks, G);
    };

    std::size_t c = 0;
    split_block(0);
    for (std::size_t b = 1; b < B; ++b) {
        saved = cls.of;
        const std::size_t saved_count = cls.count;
        split_block(b);
        if (cls.count * (b + 1 - c) > N) {
            cls.of = saved;
            cls.count = saved_count;
            close(c, b - 1);
            c = b;
            cls.reset();
            split_block(b);
        }
    }
    close(c, B - 1);

    t.second_first.assign(B + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (weighs_second(sites[i])) ++t.second_first[sites[i].block2 + 1];
    for (std::size_t b = 0; b < B; ++b) t.second_first[b + 1] += t.second_first[b];
    t.second_sites.resize(t.second_first[B]);
    std::vector<std::size_t> fill(t.second_first.begin(), t.second_first.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        if (weighs_second(sites[i])) t.second_sites[fill[sites[i].block2]++] = static_cast<uint32_t>(i);

    if (only_if_faster && 3.0 * new_work > 2.0 * old_work) t = segment_table();
}

segment_arrays arrays_of(const segment_table& t) {
    segment_arrays a;
    a.segments = t.segments();
    a.classes = t.class_first.empty() ? 0 : t.class_first.back();
    a.sites = t.first_at.empty() ? 0 : t.first_at.size() - 1;
    a.most_classes = t.most_classes;
    a.most_blocks = t.most_blocks;
    a.first_block = t.first_block.data();
    a.class_first = t.class_first.data();
    a.block_first = t.block_first.data();
    a.class_size = t.class_size.data();
    a.class_of = t.class_of.data();
    a.block_bits = t.block_bits.data();
    a.first_at = t.first_at.data();
    a.second_at = t.second_at.data();
    a.second_first = t.second_first.data();
    a.first_classes = t.first_classes.data();
    a.second_classes = t.second_classes.data();
    a.second_sites = t.second_sites.data();
    return a;
}

std::size_t segment_work_size(const segment_arrays& t, std::size_t L, std::size_t B) {
    const std::size_t U = t.most_classes * L;
    return 2 * t.most_blocks * U + t.classes * L + 5 * U + (t.sites + 1) * L + B * L;
}

}  // namespace lanes
