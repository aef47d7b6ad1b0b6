/*
 * Packs the alleles of up to three panels into rows of 64-bit words and counts masked differences
 * between such rows. Site k sits in bit k & 63 of word k >> 6 of its row, and a build on the
 * frozen table also gathers the study sites into shorter rows. build() reads every row. After
 * that, remember() queues single rows, refresh_site() re-reads those rows one site at a time, and
 * forget_rows() ends the pass. The count functions take plain word pointers, so they serve full
 * rows and study rows alike, and they choose their kernel by what the processor supports.
 */
#include "packed_haplotypes.h"

#include <algorithm>
#include <cstdint>

#include "data.h"
#include "engine/wide_vectors.h"

#if WIDE_PATHS
#include <immintrin.h>
#endif

namespace {

// Both build() and current() take the number of sites from here, so the shape stored and the shape
// compared follow the same rule: the frozen table once there is one, the table as read before
// that.
std::size_t site_count(const data& run) { return run.sites_frozen ? run.sites.size() : run.snps.size(); }

// Where a site record keeps its panels' alleles.
packed_haplotypes::site_alleles alleles_of(const snp& s) {
    // Zeroed first, so slots from `panels` up hold a null head and a count of 0.
    packed_haplotypes::site_alleles where{};
    where.panels = static_cast<std::uint8_t>(std::min<std::size_t>(s.haps.size(), 3));
    for (std::size_t p = 0; p < where.panels; ++p) {
        where.head[p] = s.haps[p].data();
        where.count[p] = static_cast<std::uint32_t>(std::min<std::size_t>(s.haps[p].size(), UINT32_MAX));
    }
    return where;
}

// A negative panel size counts as no rows; cast directly to size_t, -1 would become a huge row
// count.
std::array<std::size_t, 3> panel_rows(const data& run) {
    auto n = [](int v) { return static_cast<std::size_t>(std::max(v, 0)); };
    return {n(run.n_haps_panel0), n(run.n_haps_panel1), n(run.n_haps_panel2)};
}

// Forced inline so that the body is compiled with the target options of each caller: one source
// gives both the popcnt build and the portable one. With row 1011, x 0110 and mask 1100, the xor
// is 1101, the masked value 1100 and the count 2.
__attribute__((always_inline)) inline std::uint32_t count1(const std::uint64_t* row, const std::uint64_t* x,
                                                           const std::uint64_t* mask, std::size_t words) {
    std::uint64_t d = 0;
    for (std::size_t w = 0; w < words; ++w) d += static_cast<std::uint64_t>(__builtin_popcountll((row[w] ^ x[w]) & mask[w]));
    return static_cast<std::uint32_t>(d);
}

// Counts against two queries in one pass, loading each row and mask word for both. The results are
// assigned, not added to what to_x and to_y held.
__attribute__((always_inline)) inline void count2(const std::uint64_t* row, const std::uint64_t* x,
                                                  const std::uint64_t* y, const std::uint64_t* mask,
                                                  std::size_t words, std::uint32_t& to_x, std::uint32_t& to_y) {
    std::uint64_t dx = 0, dy = 0;
    for (std::size_t w = 0; w < words; ++w) {
        dx += static_cast<std::uint64_t>(__builtin_popcountll((row[w] ^ x[w]) & mask[w]));
        dy += static_cast<std::uint64_t>(__builtin_popcountll((row[w] ^ y[w]) & mask[w]));
    }
    to_x = static_cast<std::uint32_t>(dx);
    to_y = static_cast<std::uint32_t>(dy);
}

__attribute__((target("popcnt"))) std::uint32_t count1_hw(const std::uint64_t* row, const std::uint64_t* x,
                                                           const std::uint64_t* mask, std::size_t words) {
    return count1(row, x, mask, words);
}
std::uint32_t count1_sw(const std::uint64_t* row, const std::uint64_t* x, const std::uint64_t* mask,
                        std::size_t words) {
    return count1(row, x, mask, words);
}
__attribute__((target("popcnt"))) void count2_hw(const std::uint64_t* row, const std::uint64_t* x,
                                                  const std::uint64_t* y, const std::uint64_t* mask,
                                                  std::size_t words, std::uint32_t& to_x, std::uint32_t& to_y) {
    count2(row, x, y, mask, words, to_x, to_y);
}
void count2_sw(const std::uint64_t* row, const std::uint64_t* x, const std::uint64_t* y, const std::uint64_t* mask,
               std::size_t words, std::uint32_t& to_x, std::uint32_t& to_y) {
    count2(row, x, y, mask, words, to_x, to_y);
}

#if WIDE_PATHS
// Eight words at a time with the AVX-512 vector popcount, the words left
// over by count1 / count2: the same whole-number counts.
#define COUNT_KERNEL __attribute__((target("popcnt,avx512f,avx512vpopcntdq")))
// The loads are the unaligned kind, since the words come from ordinary vectors at arbitrary row
// offsets. The result holds eight separate counts, one per 64-bit lane.
COUNT_KERNEL inline __m512i masked_ones(const std::uint64_t* row, const std::uint64_t* x, const std::uint64_t* mask,
                                        std::size_t w) {
    const __m512i r = _mm512_loadu_si512(row + w), m = _mm512_loadu_si512(mask + w);
    return _mm512_popcnt_epi64(_mm512_and_si512(_mm512_xor_si512(r, _mm512_loadu_si512(x + w)), m));
}
// The array is aligned to 64 bytes because the aligned store requires it.
COUNT_KERNEL inline std::uint64_t lane_sum(__m512i v) {
    alignas(64) std::uint64_t lane[8];
    _mm512_store_si512(lane, v);
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}
COUNT_KERNEL std::uint32_t count1_wide(const std::uint64_t* row, const std::uint64_t* x, const std::uint64_t* mask,
                                       std::size_t words) {
    __m512i dx = _mm512_setzero_si512();
    std::size_t w = 0;
    // For 19 words the loop takes w = 0 and 8 and stops at 16, leaving 3 words to count1; below 8
    // words it does not run at all.
    for (; w + 8 <= words; w += 8) dx = _mm512_add_epi64(dx, masked_ones(row, x, mask, w));
    return static_cast<std::uint32_t>(lane_sum(dx)) + count1(row + w, x + w, mask + w, words - w);
}
COUNT_KERNEL void count2_wide(const std::uint64_t* row, const std::uint64_t* x, const std::uint64_t* y,
                              const std::uint64_t* mask, std::size_t words, std::uint32_t& to_x, std::uint32_t& to_y) {
    __m512i vx = _mm512_setzero_si512(), vy = _mm512_setzero_si512();
    std::size_t w = 0;
    for (; w + 8 <= words; w += 8) {
        vx = _mm512_add_epi64(vx, masked_ones(row, x, mask, w));
        vy = _mm512_add_epi64(vy, masked_ones(row, y, mask, w));
    }
    // Must come before the two additions: count2 overwrites to_x and to_y, so the vector totals
    // are added on top of the leftover words.
    count2(row + w, x + w, y + w, mask + w, words - w, to_x, to_y);
    to_x += static_cast<std::uint32_t>(lane_sum(vx));
    to_y += static_cast<std::uint32_t>(lane_sum(vy));
}
#endif

// The processor's popcount instruction when it has one (tested once; never
// in a build without the fast paths).
bool has_popcnt() {
#if !defined(NO_FAST_PATHS)
    static const bool v = __builtin_cpu_supports("popcnt");
    return v;
#else
    return false;
#endif
}

// Its AVX-512 vector popcount likewise.
bool has_vector_popcount() {
#if WIDE_PATHS && !defined(NO_FAST_PATHS)
    // All three features are needed, because the wide kernels are compiled for all three; lacking
    // one, the callers fall back to the scalar kernels.
    static const bool v = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512vpopcntdq");
    return v;
#else
    return false;
#endif
}

}  // namespace

std::uint32_t count_mismatches(const std::uint64_t* row, const std::uint64_t* x, const std::uint64_t* mask,
                               std::size_t words) {
#if WIDE_PATHS
    if (has_vector_popcount()) return count1_wide(row, x, mask, words);
#endif
    return has_popcnt() ? count1_hw(row, x, mask, words) : count1_sw(row, x, mask, words);
}

void count_mismatches2(const std::uint64_t* row, const std::uint64_t* x, const std::uint64_t* y,
                       const std::uint64_t* mask, std::size_t words, std::uint32_t& to_x, std::uint32_t& to_y) {
#if WIDE_PATHS
    if (has_vector_popcount()) return count2_wide(row, x, y, mask, words, to_x, to_y);
#endif
    if (has_popcnt())
        count2_hw(row, x, y, mask, words, to_x, to_y);
    else
        count2_sw(row, x, y, mask, words, to_x, to_y);
}

// Compares shape only. Alleles rewritten within the same shape leave this true, so they have to be
// reported through remember() or invalidate().
bool packed_haplotypes::current(const data& run) const {
    return built_ && sites_ == site_count(run) && rows_ == panel_rows(run);
}

void packed_haplotypes::build(data& run) {
    ++builds_;
    sites_ = site_count(run);
    // Rounded up to whole words: 130 sites take 3 words, the last holding 2 sites.
    words_ = (sites_ + 63) / 64;
    rows_ = panel_rows(run);
    // Every row is read afresh below, so nothing queued earlier needs a re-read.
    forget_rows();
    site_type_.clear();
    panels_held_.clear();
    alleles_.clear();
    if (run.sites_frozen) {
        site_type_.reserve(sites_);
        panels_held_.reserve(sites_);
        alleles_.reserve(sites_);
    }
    // Each panel is packed 64 sites at a time into one column of words
    // (contiguous over the rows), then stored into the rows.
    std::array<std::vector<std::uint64_t>, 3> column;
    for (std::size_t p = 0; p < 3; ++p) {
        bits_[p].assign(rows_[p] * words_, 0);
        column[p].assign(rows_[p], 0);
        study_unknown_[p].assign(rows_[p], 0);
    }
    // Writes word w of every row, then zeroes the columns, since the next 64 sites are only or-ed
    // into them.
    auto store = [&](std::size_t w) {
        for (std::size_t p = 0; p < 3; ++p) {
            std::uint64_t* out = bits_[p].data() + w;
            for (std::size_t r = 0; r < rows_[p]; ++r) out[r * words_] = column[p][r];
            std::fill(column[p].begin(), column[p].end(), 0);
        }
    };
    std::size_t k = 0;
    run.for_each_site([&](long, snp& s) {
        const unsigned shift = static_cast<unsigned>(k & 63);
        const bool study = run.sites_frozen && s.type >= study_type;
        for (std::size_t p = 0; p < 3 && p < s.haps.size(); ++p) {
            const std::vector<std::uint8_t>& alleles = s.haps[p];
            // Rows past the end of a site's alleles keep a 0 bit there, as do the rows of a panel
            // the site has no slot for.
            const std::size_t n = std::min(alleles.size(), rows_[p]);
            std::uint64_t* col = column[p].data();
            // A code above 1 also sets the bit; at study sites the next step records that the row
            // held one.
            for (std::size_t r = 0; r < n; ++r) col[r] |= static_cast<std::uint64_t>(alleles[r] != 0) << shift;
            if (study)
                for (std::size_t r = 0; r < n; ++r) study_unknown_[p][r] |= alleles[r] > 1;
        }
        if (run.sites_frozen) {
            // One bit per panel with alleles here: panels 0 and 2 give 5.
            std::uint8_t held = 0;
            for (std::size_t p = 0; p < 3 && p < s.haps.size(); ++p)
                if (!s.haps[p].empty()) held = static_cast<std::uint8_t>(held | (1u << p));
            // Clamped to fit eight bits. The comparison with study_type is unaffected: a type of
            // 200 is kept as 99, still a study site.
            site_type_.push_back(static_cast<std::int8_t>(std::clamp(s.type, -1, 99)));
            panels_held_.push_back(held);
            alleles_.push_back(alleles_of(s));
        }
        // Bit 63 completes a word, so site 63 stores word 0 and site 127 word 1.
        if (shift == 63) store(k >> 6);
        ++k;
    });
    // Stores the last, partly filled word. With 130 sites, k ends at 130 and word 2 is written;
    // with 128 nothing is left over.
    if (k & 63) store(k >> 6);

    // The study-site copy: the columns of the study sites, gathered from
    // the full rows.
    study_rank_.clear();
    // Emptied on every build, so that a build on the unfrozen table leaves no ranks behind; an
    // empty study_rank_ is what tells the other methods there is no study-site copy.
    study_words_ = 0;
    for (std::size_t p = 0; p < 3; ++p) study_bits_[p].clear();
    if (!site_type_.empty()) {
        // The study sites in table order: site study[y] has rank y.
        study_rank_.assign(sites_, -1);
        std::vector<std::size_t> study;
        // Site types 0, 2, 1, 3 give ranks -1, 0, -1, 1.
        for (std::size_t x = 0; x < sites_; ++x)
            if (site_type_[x] >= study_type) {
                study_rank_[x] = static_cast<long>(study.size());
                study.push_back(x);
            }
        study_words_ = (study.size() + 63) / 64;
        for (std::size_t p = 0; p < 3; ++p) {
            study_bits_[p].assign(rows_[p] * study_words_, 0);
            for (std::size_t r = 0; r < rows_[p]; ++r) {
                const std::uint64_t* in = bits_[p].data() + r * words_;
                std::uint64_t* out = study_bits_[p].data() + r * study_words_;
                for (std::size_t y = 0; y < study.size(); ++y) {
                    const std::size_t x = study[y];
                    // Moves one bit from its site position to its rank: site 70 with rank 5 is
                    // read from bit 6 of word 1 and written to bit 5 of word 0.
                    out[y >> 6] |= ((in[x >> 6] >> (x & 63)) & 1u) << (y & 63);
                }
            }
        }
    }
    built_ = true;
}

// False whenever exactness can't be shown, including for a panel or row out of range. The search
// is short, as remember() keeps at most 64 rows.
bool packed_haplotypes::study_row_exact(int panel, std::size_t r) const {
    if (!built_ || study_rank_.empty() || panel < 0 || panel > 2) return false;
    const std::size_t p = static_cast<std::size_t>(panel);
    if (r >= rows_[p] || study_unknown_[p][r]) return false;
    return std::find(pending_.begin(), pending_.end(), std::make_pair(panel, r)) == pending_.end();
}

// Queues each row once; indices outside the packed shape are dropped here, so refresh() can index
// bits_ without checking.
void packed_haplotypes::remember(int panel, long r) {
    if (!built_ || panel < 0 || panel > 2 || r < 0 || static_cast<std::size_t>(r) >= rows_[static_cast<std::size_t>(panel)])
        return;
    const std::pair<int, std::size_t> entry(panel, static_cast<std::size_t>(r));
    if (std::find(pending_.begin(), pending_.end(), entry) != pending_.end()) return;
    // Past a few dozen rows a fresh build costs about as much as re-reading.
    if (pending_.size() >= 64) {
        // Reached by the 65th distinct row. With built_ false, current() fails until the next
        // build(), and further calls return at the top.
        built_ = false;
        forget_rows();
        return;
    }
    pending_.push_back(entry);
    pending_panels_ = static_cast<std::uint8_t>(pending_panels_ | (1u << panel));
}

void packed_haplotypes::prefetch_rows(const snp& s) const { prefetch(alleles_of(s)); }

void packed_haplotypes::refresh_site(const snp& s, std::size_t k) { refresh(alleles_of(s), k); }

// The overloads taking only k need a build on the frozen table and k below its number of sites;
// alleles_ is indexed unchecked.
void packed_haplotypes::prefetch_rows(std::size_t k) const { prefetch(alleles_[k]); }

void packed_haplotypes::refresh_site(std::size_t k) { refresh(alleles_[k], k); }

// The bounds test keeps the address within the site's alleles; a row without an allele here has
// nothing to fetch.
void packed_haplotypes::prefetch(const site_alleles& at) const {
    for (const auto& [panel, r] : pending_) {
        const std::size_t p = static_cast<std::size_t>(panel);
        if (p < at.panels && r < at.count[p]) __builtin_prefetch(at.head[p] + r);
    }
}

// Updates one site of the queued rows and leaves the queue as it is, so forget_rows() must wait
// until the pass has covered the sites where refresh_needed() holds; earlier, the remaining bits
// would stay stale.
void packed_haplotypes::refresh(const site_alleles& at, std::size_t k) {
    const std::size_t w = k >> 6;
    const std::uint64_t bit = std::uint64_t{1} << (k & 63);
    for (const auto& [panel, r] : pending_) {
        const std::size_t p = static_cast<std::size_t>(panel);
        const bool one = p < at.panels && r < at.count[p] && at.head[p][r] != 0;
        std::uint64_t& word = bits_[p][r * words_ + w];
        // Sets or clears, unlike build(), which starts from zeroed words: a rewritten allele may
        // have gone from 1 to 0.
        word = one ? word | bit : word & ~bit;
        // The study-site copy has to change together with the full row, since study_row_exact()
        // vouches for it once the queue is emptied.
        if (!study_rank_.empty() && study_rank_[k] >= 0) {
            if (p < at.panels && r < at.count[p] && at.head[p][r] > 1) study_unknown_[p][r] = 1;
            const std::size_t y = static_cast<std::size_t>(study_rank_[k]);
            const std::uint64_t study_bit = std::uint64_t{1} << (y & 63);
            std::uint64_t& study_word = study_bits_[p][r * study_words_ + (y >> 6)];
            study_word = one ? study_word | study_bit : study_word & ~study_bit;
        }
    }
}
