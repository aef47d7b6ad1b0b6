// The choice of the several-haplotype pass and its set-up from the run
// object.
#include "data.hpp"
#include "lanes.hpp"
#include "segments.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lanes {

// Picks the vector implementation the processor can run, then imputes study haplotypes in groups
// with it. The group routine sizes and reuses buffers held in the run object, fills one job with
// pointers into them and runs the chosen pass once per L haplotypes, L being the lane width.
// Passes write to a group table with one column per haplotype, which is copied to the run's dosage
// table at the end. Site lists and segments are built on first need and kept for later groups, so
// the panel data they were built from must stay in place.
simd best_simd() {
    // A build without the fast paths runs the generic pass on any processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(NO_FAST_PATHS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return simd::avx512;
    if (__builtin_cpu_supports("avx2")) return simd::avx2;
#endif
    return simd::generic;
}

// Four lanes for AVX-512 too: its 512-bit vectors hold two states of four lanes, not one state of
// eight.
std::size_t width(simd s) { return s == simd::generic ? 2 : 4; }

// The clock's zero point is arbitrary, so a value has meaning only as a difference from another.
double clock_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace lanes

// A result of 1 stands for the one-haplotype code; otherwise it is the lane count of the chosen
// implementation, 2 or 4.
std::size_t data::lane_width() const {
    // The pass reads every block's emissions from carrier bits; the traces
    // and the alternative pair keep the one-haplotype code.
    if (carrier_bits.empty() || params.xv || params.debug == 5 || params.debug == 6) return 1;
    return lanes::width(lane_simd);
}

// Exactly one pass: haps must hold as many entries as the implementation has lanes.
void data::impute_lanes(const int* haps, std::size_t stretch) { impute_group(haps, lanes::width(lane_simd), stretch); }

// count must be a multiple of L, since the pass loop takes full sets of L while the final copy
// reads every column. A stretch of 0 lets the size be worked out here.
void data::impute_group(const int* haps, std::size_t count, std::size_t stretch) {
    const std::size_t L = lanes::width(lane_simd);
    const std::size_t B = static_cast<std::size_t>(n_blocks), N = static_cast<std::size_t>(n_ref_haps);
    // Stretches of about 4 MB, so that a stretch's rows are still in cache
    // when the backward pass reads them back, but at least sqrt(B) / 2 rows,
    // so that stretch and checkpoints together stay within 2.5 sqrt(B) rows.
    const std::size_t fit = (std::size_t(1) << 22) / std::max<std::size_t>(1, 8 * N * L);
    const std::size_t half_root = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(B)) / 2));
    // With B = 10000, N = 5000 and L = 4, a row takes 160000 bytes, so fit is 26 and half_root is
    // 50. K becomes 50, which needs 200 checkpoints: 250 rows in total, or 2.5 times sqrt(B).
    const std::size_t K = std::min(B, stretch == 0 ? std::max({fit, half_root, std::size_t(1)}) : stretch);
    const std::size_t row = checked_product(N, L, "block probability table");
    // lane_beta needs no test of its own, because its size follows row just as lane_scratch's
    // does.
    if (lane_scratch.size() != 2 * row || lane_sums.size() != B * L) {
        const char* what = "block probability table";
        lane_scratch.allocate_aligned(checked_product(2, row, what), what);
        lane_beta.allocate_aligned(row, what);
        lane_sums.allocate_aligned(checked_product(B, L, what), what);
    }
    // The stretch rows and checkpoints of the passes that step every
    // haplotype, allocated when such a pass first runs.
    auto haplotype_pass_rows = [&](lanes::job& j) {
        // The checkpoint count is B / K rounded up: 10 blocks in stretches of 4 need 3.
        if (lane_rows.size() != K * row || lane_checkpoints.size() != ((B + K - 1) / K) * row) {
            const char* what = "block probability table";
            lane_rows.allocate_aligned(checked_product(K, row, what), what);
            lane_checkpoints.allocate_aligned(checked_product((B + K - 1) / K, row, what), what);
        }
        j.rows = lane_rows.get();
        j.checkpoints = lane_checkpoints.get();
        j.segments = nullptr;
    };
    // The order of type1_sites is kept because type1_first indexes this array by block. Each entry
    // points into collapsed_type1 instead of copying its carrier list.
    if (params.predict && lane_sites.size() != type1_sites.size()) {
        lane_sites.clear();
        for (std::size_t i : type1_sites) {
            const interval_site& s = interval_sites[i];
            const std::size_t list = static_cast<std::size_t>(s.list);
            lane_sites.push_back({i, static_cast<std::size_t>(s.block1), static_cast<std::size_t>(s.block2), s.weight1,
                                  s.weight2, collapsed_type1.begin(list), collapsed_type1.end(list),
                                  type1_complement[list] != 0});
        }
    }
    lanes::job j;
    if (params.predict && segment_passes != segment_use::off) {
        // The flag is set even when the build yields no segments, so an empty result is not built
        // again for each group.
        if (!segments_built) {
            lanes::build_segments(lane_segments, N, B, carrier_bits.data(), bit_words, lane_sites.data(),
                                  lane_sites.size(), type1_first.data(),
                                  segment_passes == segment_use::when_faster);
            lane_segment_arrays = lanes::arrays_of(lane_segments);
            segments_built = true;
        }
        if (!lane_segments.empty()) {
            const std::size_t size = checked_product(lane_segments.segments(), row, "segment table");
            if (lane_segment_rows.size() != size) lane_segment_rows.allocate_aligned(size, "segment table");
            const std::size_t work = lanes::segment_work_size(lane_segment_arrays, L, B);
            if (lane_segment_work.size() != work) lane_segment_work.allocate_aligned(work, "segment table");
            // The job points at a member, not a local, and a null pointer here means that
            // haplotypes are stepped instead.
            j.segments = &lane_segment_arrays;
            j.segment_rows = lane_segment_rows.get();
            j.segment_work = lane_segment_work.get();
        }
    }
    j.N = N;
    j.B = B;
    j.S = static_cast<std::size_t>(n_sample_haps);
    j.K = K;
    j.carrier_bits = carrier_bits.data();
    j.bit_words = bit_words;
    j.patterns = sample_patterns.get();
    j.rec_rates = rec_rates.data();
    j.block_ratios = params.epsilon != -1 ? block_ratios.data() : nullptr;
    const double e = mutation_rate();
    // The odds of no mutation: a rate of 0.01 gives 99. The rate must be above zero.
    j.ratio = (1.0 - e) / e;
    j.mutation = e;
    j.sum_tol = sum_tol;
    // Stretch rows and checkpoints are large, so a segment pass goes without them unless it has to
    // fall back.
    if (!j.segments) haplotype_pass_rows(j);
    j.scratch = lane_scratch.get();
    j.beta = lane_beta.get();
    j.sums = lane_sums.get();
    j.predict = params.predict;
    j.sites = lane_sites.data();
    j.site_first = type1_first.data();
    // The group's dosages, row after row of `count` columns.
    const std::size_t rows = static_cast<std::size_t>(n_interval_snps);
    // The table only grows, and its row length changes with count, so old values may remain in it;
    // a row has to be written for this group before it is read.
    if (params.predict && group_dosages.size() < rows * count)
        group_dosages.allocate(checked_product(rows, count, "dosage table"), false, "dosage table");
    std::vector<std::size_t> columns(count);
    for (std::size_t g = 0; g < count; ++g) columns[g] = g;
    j.dosages = group_dosages.get();
    j.dosage_stride = count;
    j.dosage_scale = limit;
    auto pass = [&] {
        switch (lane_simd) {
            case lanes::simd::avx512: return lanes::impute_avx512(j);
            case lanes::simd::avx2: return lanes::impute_avx2(j);
            case lanes::simd::generic: break;
        }
        return lanes::impute_generic(j);
    };
    for (std::size_t first = 0; first + L <= count; first += L) {
        j.haps = haps + first;
        // Lane l writes column first + l: with 8 haplotypes and 4 lanes, the second pass fills
        // columns 4 to 7.
        j.columns = columns.data() + first;
        if (!pass()) {
            // A class sum out of range: this pass and the rest of the group
            // step every haplotype.
            ++segment_fallbacks;
            // This clears j.segments, which also holds for the later passes of this loop. The
            // repeated pass writes the same columns, replacing the incomplete dosages. The job is
            // local, so the next group tries segments again.
            haplotype_pass_rows(j);
            pass();
        }
    }
    predict_seconds += j.predict_seconds;
    if (params.predict) {
        const double t0 = lanes::clock_seconds();
        uint16_t* buffer = group_dosages.get();
        // These sites take their dosage straight from the study haplotype's own allele, without
        // the pass.
        for (std::size_t i : known_sites)
            for (std::size_t g = 0; g < count; ++g)
                buffer[i * count + g] = dosage_value(known_allele(interval_sites[i], haps[g]));
        const std::size_t S = static_cast<std::size_t>(n_sample_haps);
        // Columns move from group order to the haplotype's own place: if haps[1] is 9, column 1 of
        // site i goes to dosages[i * S + 9].
        for (const std::vector<std::size_t>* list : {&type1_sites, &known_sites})
            for (std::size_t i : *list)
                for (std::size_t g = 0; g < count; ++g)
                    dosages[i * S + static_cast<std::size_t>(haps[g])] = buffer[i * count + g];
        predict_seconds += lanes::clock_seconds() - t0;
    }
}
