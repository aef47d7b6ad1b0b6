// Block compression of the merged sites: blocks of typed sites with bit
// patterns, switch terms, interpolation weights, pattern tables and the
// compact lists of reference-only and study-only sites.
#include "data.hpp"
#include "error.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

// Genetic position of a physical one, by linear interpolation between the two map entries around
// it. Beyond either end it extends the map at a fixed 1e-8 per base times 4 * Ne: with Ne = 20000,
// a position 1000 bases before the first entry lies 0.8 below it. The map positions must be
// sorted, because the search is binary.
float data::phys2gen(int64_t position) const {
    const std::size_t n = map_positions.size();
    // With an empty map all positions fall on 0, so set_rec_rates finds zero distance between
    // blocks: stay 1 and jump 0.
    if (n == 0) return 0.0f;
    const float four_ne = 4.0f * params.Ne;
    const std::vector<int64_t>& P = map_positions;
    const std::vector<float>& G = map_genetic;
    if (position < P[0])
        return static_cast<float>(static_cast<double>(G[0]) -
                                  static_cast<double>(static_cast<float>(P[0] - position) * four_ne) * 1e-8);
    // Index of the last map entry at or before the position. The test above ensures there is one,
    // so the subtraction cannot wrap.
    const std::size_t i = static_cast<std::size_t>(std::upper_bound(P.begin(), P.end(), position) - P.begin()) - 1;
    if (i == n - 1)
        return static_cast<float>(static_cast<double>(G[n - 1]) +
                                  static_cast<double>(static_cast<float>(position - P[n - 1]) * four_ne) * 1e-8);
    // The next entry lies strictly beyond the position, so the divisor is positive even where the
    // map repeats a position. Entries 100 and 200 with values 1.0 and 3.0 give t = 0.5 and 2.0 at
    // position 150.
    const float t = static_cast<float>(position - P[i]) / static_cast<float>(P[i + 1] - P[i]);
    return G[i] + t * (G[i + 1] - G[i]);
}

// Gives each type 2 site a block of its own and attaches the other sites to the block of the last
// type 2 site before them. It fixes the number of blocks, so it runs before
// compression_memory_allocation and the steps that index by block.
void data::compression_assign_blocks() {
    if (params.detail) std::cout << "assigning SNPs to blocks...\n" << std::flush;
    const float tol = params.Ne * params.block_rec * 0.04f;
    if (params.debug == 2) std::cout << "tol = " << tol << "\n";
    int counter = 0;
    block_sizes.clear();
    for (auto& [pos, s] : merged_snps) {
        if (s.type == 2) {
            s.block1 = counter++;
            s.bit_pos = 0;
            block_sizes.push_back(1);
        } else {
            // Sites ahead of the first type 2 site have no block before them and share block 0.
            // Types 1, 2, 1, 2, 3 in position order get blocks 0, 0, 0, 1, 1.
            s.block1 = counter > 0 ? counter - 1 : 0;
        }
        if (params.debug == 2) std::cout << pos << " " << s.type << " " << s.block1 << " " << phys2gen(pos) << "\n";
    }
    if (params.detail) {
        std::cout << "number of blocks = " << block_sizes.size() << "\n" << "block size distribution ";
        for (int k = 1; k <= 8; ++k)
            std::cout << k << ":" << std::count(block_sizes.begin(), block_sizes.end(), k) << " ";
        std::cout << "\n\n";
    }
    // The model moves from typed site to typed site; without one there is
    // nothing to impute from.
    if (block_sizes.empty())
        stop("ERROR : no site of the region is typed in both the study and the reference panel (0 type 2 snps), "
             "so there is nothing to impute from");
}

// Sizes the per-block and per-haplotype tables from block_sizes and the haplotype and interval
// site counts, which must be final by now. It also resets the position sums that
// compression_type2_snps adds to.
void data::compression_memory_allocation() {
    std::cout << "assigning memory..." << std::flush;
    n_blocks = static_cast<int>(block_sizes.size());
    block_pos.assign(n_blocks, 0.0);
    block_gen_pos.assign(n_blocks, 0.0f);
    if (params.detail) std::cout << "using " << n_blocks << " blocks..." << std::flush;
    const std::size_t B = static_cast<std::size_t>(n_blocks), N = static_cast<std::size_t>(n_ref_haps),
                      S = static_cast<std::size_t>(n_sample_haps), I = static_cast<std::size_t>(n_interval_snps);
    // Zero-filled because compression_type2_snps ORs single bits into it and does not write the
    // cells of haplotypes without the allele.
    sample_patterns.allocate(checked_product(B, S, "study pattern table"), true, "study pattern table");
    // The two large tables here start with undefined content, so a row has to be written before it
    // is read.
    if (params.xv) {
        block_probs.allocate(checked_product(B, N, "block probability table"), false, "block probability table");
        block_probs_bwd.allocate(checked_product(B, N, "backward probability table"), false,
                                 "backward probability table");
        block_probs_sums.assign(B, 0.0);
        block_probs_bwd_sums.assign(B, 0.0);
        predict_temp.assign(N, 0.0);
    }
    dosages.allocate_zero_on_huge_pages(checked_product(I, S, "dosage table"), "dosage table");
    backward.assign(N, 0.0);
    forward_sums.assign(B, 1.0);
    // An estimate in megabytes for the log; no allocation depends on it. Starting each product
    // with a double keeps large tables from overflowing. 1000 blocks, 100 study and 1000 reference
    // haplotypes and 10000 interval sites give 12.2.
    const double M = (2.0 * B * S + 2.0 * B * N + 8.0 * B * N + 2.0 * S * I) * 1e-6;
    if (M < 500)
        std::cout << "[" << M << "Mb]";
    else
        std::cout << "[" << M * 0.001 << "Gb]";
    std::cout << "...done\n\n";
}

// Fills the study pattern table, one row of S patterns per block, and leaves in block_pos the sum
// of the positions of the block's sites. set_rec_rates turns that sum into a mean, so it must come
// after.
void data::compression_type2_snps() {
    if (params.detail) std::cout << "making compressed binary representation of haplotype variation..." << std::flush;
    const std::size_t S = static_cast<std::size_t>(n_sample_haps);
    long count = 0;
    for (const auto& [pos, s] : merged_snps) {
        if (s.type != 2) continue;
        const std::size_t b = static_cast<std::size_t>(s.block1);
        const uint16_t m = static_cast<uint16_t>(1u << s.bit_pos);
        block_pos[b] += static_cast<double>(pos);
        const uint16_t* codes = sample_haps.data() + static_cast<std::size_t>(s.sample_index) * S;
        uint16_t* study_row = sample_patterns.get() + b * S;
        // Code 1 sets the site's bit; any other code leaves it 0. In block 3 with S = 4, codes 0 1
        // 1 0 set the bit in cells 13 and 14 of the table.
        for (std::size_t h = 0; h < S; ++h)
            if (codes[h] == 1) study_row[h] |= m;
        ++count;
        if (params.debug == 8) std::cout << count << "\n";
    }
    if (params.detail) std::cout << "[" << count << " snps compressed]" << std::flush << "\n\n";
}

// Derives the transition terms between neighbouring blocks, then the two blocks and weights of
// each type 1 site. The order inside matters: the weights need the block limits and the genetic
// positions set first.
void data::set_rec_rates() {
    std::cout << "setting recom rates..." << std::flush;
    const bool dbg = params.debug == 3;
    const int B = n_blocks;
    for (int b = 0; b < B; ++b) {
        const double sum = block_pos[b];
        // From here on block_pos holds the mean position, no longer the sum, and the genetic
        // position is taken at that mean cut to a whole base.
        block_pos[b] = block_pos[b] / block_sizes[b];
        block_gen_pos[b] = phys2gen(static_cast<int64_t>(block_pos[b]));
        if (dbg) std::cout << sum << " " << block_sizes[b] << " " << block_pos[b] << " " << block_gen_pos[b] << "\n";
    }
    if (dbg) std::cout << "done\n";
    // The last block has no successor and keeps the pair (0, 0).
    rec_rates.assign(B, std::make_pair(0.0f, 0.0f));
    const double N = n_ref_haps;
    for (int b = 0; b + 1 < B; ++b) {
        const double d = static_cast<double>(block_gen_pos[b + 1] - block_gen_pos[b]);
        // The two terms satisfy stay + N * jump = 1, so a step between blocks conserves total
        // probability. With N = 100 and d = 10, stay is about 0.9048 and jump about 0.00095.
        const double stay = std::exp(-d / N);
        const double jump = (1.0 - stay) / N;
        rec_rates[b] = std::make_pair(static_cast<float>(jump), static_cast<float>(stay));
        if (dbg) std::cout << d << " " << jump << " " << stay << "\n";
    }
    if (dbg) std::cout << "setting block limits\n";
    block_limits.assign(B, std::make_pair(int64_t(0), int64_t(0)));
    // Marks blocks whose first position is already recorded, so that later sites of the block move
    // just the upper limit. The walk is in position order, which makes these the lowest and
    // highest positions.
    std::vector<bool> seen(B, false);
    for (const auto& [pos, s] : merged_snps) {
        if (s.type != 2) continue;
        if (!seen[s.block1]) block_limits[s.block1].first = pos;
        seen[s.block1] = true;
        block_limits[s.block1].second = pos;
    }
    if (dbg) {
        std::cout << "block_limits\n";
        for (int b = 0; b < B; ++b) std::cout << b << " " << block_limits[b].first << " " << block_limits[b].second << "\n";
    }
    for (auto& [pos, s] : merged_snps) {
        if (s.type == 1) {
            const int b = s.block1;
            const float g = phys2gen(pos);
            s.block2 = b;
            s.weight1 = 1.0f;
            s.weight2 = 0.0f;
            // Sites before the first typed site, or after the last one, have a typed block on one
            // side at most and keep weight 1 on block1.
            if (b < B - 1 && pos >= block_limits[b].second && pos < block_limits[b + 1].first) {
                s.block2 = b + 1;
                const float span = block_gen_pos[b + 1] - block_gen_pos[b];
                // Two blocks at one genetic position (a flat stretch of the
                // map) leave no distance to split: the site keeps the earlier
                // block alone rather than a weight of 0/0.
                if (span != 0.0f) {
                    // The nearer block gets the larger weight: blocks at 2.0 and 6.0 with the site
                    // at 3.0 give 0.75 and 0.25.
                    s.weight1 = (block_gen_pos[b + 1] - g) / span;
                    s.weight2 = 1.0f - s.weight1;
                }
            }
        }
        if (dbg) {
            // Study-only sites get no line end of their own: the next site's
            // line continues theirs.
            std::cout << "pos = " << pos << " type = " << s.type << " block = " << s.block1 << " ";
            if (s.type == 1)
                std::cout << " block_limits = [" << block_limits[s.block1].first << "," << block_limits[s.block1].second
                          << "] " << " block2 = " << s.block2 << " w1 = " << s.weight1 << " w2 = " << s.weight2;
            if (s.type == 1 || s.type == 2) std::cout << "\n";
        }
    }
    std::cout << "done\n\n";
}

// Groups the reference haplotypes of each block by pattern, and also stores the patterns as bit
// rows when one bit is enough. It reads ref_carriers, so it must run before compression_type1_snps
// moves them away.
void data::compression_create_hash_tables() {
    if (params.detail) std::cout << "making hash tables for haplotype variation..." << std::flush;
    const std::size_t B = static_cast<std::size_t>(n_blocks), N = static_cast<std::size_t>(n_ref_haps);
    hash_tables = pattern_tables();
    // In each block a haplotype falls in exactly one list, so the lists hold B * N items in total
    // and the reserve spares regrowth.
    hash_tables.reserve_items(B * N);
    // The reference patterns of one block at a time, from the carrier lists
    // of its typed sites (in block order in the merged table).
    std::vector<uint16_t> row(N);
    std::vector<int32_t> keys;
    // One bit per reference haplotype, rounded up to whole words: 100 haplotypes take 2 words.
    bit_words = (N + 63) / 64;
    carrier_bits.assign(checked_product(B, bit_words, "carrier bit table"), 0);
    bool binary = true;
    auto site = merged_snps.begin();
    // The site iterator carries over from block to block. The break leaves it on the first typed
    // site of the next block, so the table is walked once.
    for (std::size_t b = 0; b < B; ++b) {
        std::fill(row.begin(), row.end(), uint16_t(0));
        for (; site != merged_snps.end(); ++site) {
            const snp& s = site->second;
            if (s.type != 2) continue;
            if (static_cast<std::size_t>(s.block1) != b) break;
            const uint16_t m = static_cast<uint16_t>(1u << s.bit_pos);
            for (const uint16_t* k = ref_carriers.begin(s.ref_index); k != ref_carriers.end(s.ref_index); ++k)
                row[*k] |= m;
        }
        // Distinct patterns of the block, including 0 for haplotypes that carry none of its
        // alleles. They are sorted because pattern_tables expects keys in increasing order.
        keys.clear();
        for (std::size_t k = 0; k < N; ++k)
            if (std::find(keys.begin(), keys.end(), row[k]) == keys.end()) keys.push_back(row[k]);
        std::sort(keys.begin(), keys.end());
        uint64_t* bits = carrier_bits.data() + b * bit_words;
        // Haplotype 70 lands in word 1, bit 6. The lowest bit stands for the whole pattern only
        // while no pattern exceeds 1, which `binary` tracks over all blocks.
        for (std::size_t k = 0; k < N; ++k) {
            binary = binary && row[k] <= 1;
            bits[k / 64] |= static_cast<uint64_t>(row[k] & 1u) << (k % 64);
        }
        for (int32_t key : keys) {
            hash_tables.add_key(key);
            // Scanning k upwards keeps each list in increasing haplotype order.
            for (std::size_t k = 0; k < N; ++k)
                if (row[k] == key) hash_tables.lists().push(static_cast<uint16_t>(k));
            hash_tables.lists().end_list();
        }
        hash_tables.end_block();
    }
    // Patterns wider than one bit cannot be told apart by these rows, so the whole table is
    // dropped and its memory freed.
    if (!binary) std::vector<uint64_t>().swap(carrier_bits);
    if (params.debug == 4) {
        std::cout << "\n";
        for (std::size_t b = 0; b < B; ++b) {
            std::cout << "block " << b << "\n";
            for (std::size_t j = 0; j < hash_tables.key_count(b); ++j) {
                std::cout << hash_tables.key(b, j) << ":";
                for (const uint16_t* k = hash_tables.begin(b, j); k != hash_tables.end(b, j); ++k) std::cout << *k << " ";
                std::cout << "\n";
            }
        }
    }
    block_ratios.clear();
    // An epsilon of -1 leaves block_ratios empty. Otherwise, one site with epsilon 0.01 and 2
    // patterns gives 1 * 0.99 / 0.01 = 99, and 3 patterns give 198. Once x reaches 0.5 both terms
    // are 0.5 and the ratio is K - 1.
    if (params.epsilon != -1) {
        for (std::size_t b = 0; b < B; ++b) {
            const double x = block_sizes[b] * params.epsilon;
            const double match = x <= 0.5 ? 1.0 - x : 0.5;
            const double mismatch = std::min(x, 0.5);
            const std::size_t K = hash_tables.key_count(b);
            // A block where every reference haplotype has the same pattern
            // tells nothing apart: ratio 1 (a ratio of 0 would zero the row).
            block_ratios.push_back(K <= 1 ? 1.0 : static_cast<double>(K - 1) * (match / mismatch));
        }
    }
    if (params.detail) std::cout << "done\n\n";
}

// Turns the reference carrier lists into the lists of the type 1 sites, numbered in merged order.
// ref_carriers is empty afterwards, so the steps that read it come first.
void data::compression_type1_snps() {
    if (params.detail) std::cout << "compressing type 1 SNPs..." << std::flush;
    // The lists of the reference-only sites are the carrier lists of their
    // reference sites: they are kept in place rather than copied.
    std::vector<std::size_t> lists;
    for (auto& [pos, s] : merged_snps) {
        if (s.type != 1) continue;
        lists.push_back(static_cast<std::size_t>(s.ref_index));
        s.compress_type = 2;
    }
    const long n = static_cast<long>(lists.size());
    collapsed_type1 = std::move(ref_carriers);
    // A moved-from index_lists may lack the leading 0 that size() relies on; a fresh object
    // restores it.
    ref_carriers = index_lists();
    // Selecting first gives the lists their final numbers, so the flags in type1_complement follow
    // the same numbering. Of 5 haplotypes, a list 0 1 3 is then stored as 2 4 with flag 1.
    collapsed_type1.keep(lists);
    // A site carried by most reference haplotypes is predicted from the
    // haplotypes that lack it: the shorter list.
    collapsed_type1.complement_long_lists(static_cast<std::size_t>(n_ref_haps), &type1_complement);
    if (params.detail) std::cout << "0 " << n << " 0 " << "done\n" << "collapsed_type1.size() = " << n << "\n";
}

// Packs the study haplotypes of each type 3 site into W 16-bit words, sites back to back in merged
// order, so the n-th row starts at n * W. With 20 haplotypes W is 2, and haplotype 18 is bit 2 of
// the second word.
void data::compression_type3_snps() {
    if (params.detail) std::cout << "compressing type 3 SNPs..." << std::flush;
    const std::size_t S = static_cast<std::size_t>(n_sample_haps), W = (S + 15) / 16;
    long n = 0;
    collapsed_type3.clear();
    for (const auto& [pos, s] : merged_snps) {
        if (s.type != 3) continue;
        const std::size_t base = collapsed_type3.size();
        collapsed_type3.resize(base + W, 0);
        const uint16_t* codes = sample_haps.data() + static_cast<std::size_t>(s.sample_index) * S;
        for (std::size_t h = 0; h < S; ++h)
            if (codes[h] == 1) collapsed_type3[base + h / 16] |= static_cast<uint16_t>(1u << (h % 16));
        ++n;
    }
    if (params.detail) std::cout << "collapsed_type3.size() = " << n << "...done\n";
}

// Frees the raw input once the compressed forms exist; the compression steps that read sample_haps
// or ref_carriers cannot run after it. Swapping with an empty vector gives the memory back, where
// clear() would keep the capacity.
void data::release_raw_lists() {
    ref_carriers.release();
    std::vector<uint16_t>().swap(sample_haps);
    // The panels' own site tables: the merged table holds all that the
    // imputation and the writers still read.
    site_table().swap(ref_snps);
    site_table().swap(sample_snps);
}

// Prints the haplotypes back from the compressed tables as a check on them. It needs the lists of
// hash_tables, so it must run before those are released.
void data::output_haps() {
    const std::size_t N = static_cast<std::size_t>(n_ref_haps), S = static_cast<std::size_t>(n_sample_haps);
    std::vector<uint16_t> row(N);
    std::cout << "haplotypes at type 2 snps\n";
    for (const auto& [pos, s] : merged_snps) {
        std::cout << s.type << " " << s.block1 << " " << s.bit_pos << "\n";
        if (s.type != 2) continue;
        // The lists of a block cover all the reference haplotypes, so the row is fully overwritten
        // and needs no clearing between sites.
        for (std::size_t j = 0; j < hash_tables.key_count(s.block1); ++j)
            for (const uint16_t* k = hash_tables.begin(s.block1, j); k != hash_tables.end(s.block1, j); ++k)
                row[*k] = static_cast<uint16_t>(hash_tables.key(s.block1, j));
        for (std::size_t k = 0; k < N; ++k) std::cout << ((row[k] >> s.bit_pos) & 1) << " ";
        std::cout << "\n";
    }
    std::cout << "samples at type 2 snps\n";
    for (const auto& [pos, s] : merged_snps) {
        if (s.type != 2) continue;
        const uint16_t* study_row = sample_patterns.get() + static_cast<std::size_t>(s.block1) * S;
        for (std::size_t h = 0; h < S; ++h) std::cout << ((study_row[h] >> s.bit_pos) & 1) << " ";
        std::cout << "\n";
    }
}

// Copies the sites of the interval into a flat array and indexes it by kind. Weights and
// compress_type are copied as they stand, so set_rec_rates and compression_type1_snps must have
// run.
void data::make_interval_sites() {
    interval_sites.clear();
    int32_t i1 = 0, i3 = 0;
    for (const auto& [pos, s] : merged_snps) {
        // Both ends belong to the interval. The list counters below advance just for sites that
        // pass this test, separately for types 1 and 3; type 2 sites keep list -1.
        if (pos < interval_start || pos > interval_end) continue;
        interval_site site{pos, s.type, s.block1, s.block2, s.bit_pos, s.weight1, s.weight2, 0.0f, -1, s.compress_type};
        if (s.type == 1) {
            site.list = i1++;
            site.gen_pos = phys2gen(pos);
        } else if (s.type == 3) {
            site.list = i3++;
        }
        interval_sites.push_back(site);
    }
    type1_sites.clear();
    known_sites.clear();
    // One entry more than there are blocks, so that block b can end where block b + 1 starts.
    type1_first.assign(static_cast<std::size_t>(n_blocks) + 1, 0);
    for (std::size_t i = 0; i < interval_sites.size(); ++i) {
        const interval_site& site = interval_sites[i];
        if (site.type == 1) {
            type1_sites.push_back(i);
            const std::size_t b = static_cast<std::size_t>(site.block1);
            if (b + 1 >= type1_first.size()) type1_first.resize(b + 2, 0);
            // Counts go one place up, so that the running sum below turns them into start offsets.
            ++type1_first[b + 1];
        } else if (site.type == 2 || site.type == 3) {
            known_sites.push_back(i);
        }
    }
    // Afterwards the type 1 sites of block b are type1_sites[type1_first[b] .. type1_first[b+1]),
    // which holds because block1 does not decrease along the sites. Counts 2, 0, 3 become 0, 2, 2,
    // 5, and an empty block has equal ends.
    for (std::size_t b = 1; b < type1_first.size(); ++b) type1_first[b] += type1_first[b - 1];
}
