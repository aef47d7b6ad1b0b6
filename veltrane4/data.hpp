// The run object: the whole state of one imputation run, with one method per
// step of the run.
#pragma once

#include "compact.hpp"
#include "lanes.hpp"
#include "parameters.hpp"
#include "segments.hpp"
#include "snp.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Scale of the stored dosages and the bounds of the running sums.
constexpr double limit = 65535.0;
constexpr double sum_tol = 1e200;

// One site of the analysis interval as the prediction reads it.
struct interval_site {
    int64_t position;
    int32_t type;
    int32_t block1, block2, bit_pos;
    float weight1, weight2;
    float gen_pos;        // scaled genetic position (reference-only sites)
    int32_t list;         // index into collapsed_type1 or collapsed_type3
    int32_t compress_type;
};

class data {
public:
    parameters params;

    // Sizes and model settings.
    int n_ref_haps = 0;     // N
    int n_sample_haps = 0;  // S
    int n_ind = 0;          // study haplotypes imputed
    float model_Ne = 0;
    float model_theta = 0;
    int64_t region_start = 0, region_end = 0;
    int64_t interval_start = 0, interval_end = 0;

    // Input tables.
    site_table sample_snps;
    site_table ref_snps;
    std::vector<uint16_t> sample_haps;  // S codes per study site, site after site
    index_lists ref_carriers;           // allele-1 carriers per reference site
    std::vector<int64_t> map_positions;
    std::vector<float> map_genetic;
    std::set<int64_t> include_positions;
    site_table include_alleles;
    std::vector<int> sexes;

    // Merged table.
    site_table merged_snps;
    int n_type2 = 0, n_type3 = 0, n_interval_snps = 0;

    // Block representation.
    int n_blocks = 0;
    std::vector<int> block_sizes;
    std::vector<std::pair<int64_t, int64_t>> block_limits;
    std::vector<double> block_pos;
    std::vector<float> block_gen_pos;
    std::vector<std::pair<float, float>> rec_rates;  // (jump, stay) to the next block
    std::vector<double> block_ratios;
    big_array<uint16_t> sample_patterns;  // B x S
    pattern_tables hash_tables;
    // Where every pattern is 0 or 1 (one site per block), the reference
    // haplotypes of pattern 1 as bits: bit_words words per block, bit k of
    // the block's words for haplotype k. Empty otherwise.
    std::vector<uint64_t> carrier_bits;
    std::size_t bit_words = 0;
    index_lists collapsed_type1;            // carriers of allele 1 per reference-only site, or
    std::vector<uint8_t> type1_complement;  // where 1, the haplotypes without it (the shorter list)
    std::vector<uint16_t> collapsed_type3;  // ceil(S/16) words per study-only site
    std::vector<interval_site> interval_sites;
    // Interval sites by kind: the reference-only ones in order, those of
    // block b at type1_sites[type1_first[b] .. type1_first[b + 1]); the typed
    // and study-only ones, whose dosage is the study allele.
    std::vector<std::size_t> type1_sites, type1_first, known_sites;

    // Forward-backward and prediction.
    big_array<double> block_probs;      // B x N, allocated by the first forward_backward call or for -xv
    big_array<double> stretch_rows;     // K x N: the rows of one stretch of blocks (impute)
    big_array<double> checkpoint_rows;  // ceil(B / K) x N: forward rows 0, K, 2K, ... (impute)
    big_array<double> next_posterior;   // N: posterior of the first block after the current stretch
    double predict_seconds = 0;         // time impute spent predicting
    big_array<double> block_probs_bwd;  // B x N, -xv only
    std::vector<double> block_probs_sums, block_probs_bwd_sums, predict_temp;
    std::vector<double> backward;       // the backward vector, N
    std::vector<double> forward_sums;   // sum of each forward row as left by the forward pass
    big_array<uint16_t> dosages;        // n_interval_snps x S

    // Several haplotypes per pass (lanes.cpp): the implementation, its
    // buffers (rows of N x L doubles, as impute's) and its site list.
    lanes::simd lane_simd = lanes::best_simd();
    big_array<double> lane_rows, lane_checkpoints, lane_scratch, lane_beta, lane_sums;
    std::vector<lanes::site> lane_sites;
    big_array<uint16_t> group_dosages;  // n_interval_snps x haplotypes of a group
    // Segments of blocks whose classes a pass steps instead of the
    // haplotypes (segments.hpp), built by the first group that predicts
    // when they save work (or always); off, every pass steps the haplotypes
    // (the two agree up to rounding).
    enum class segment_use { off, when_faster, always };
    segment_use segment_passes = segment_use::when_faster;
    bool segments_built = false;
    lanes::segment_table lane_segments;
    lanes::segment_arrays lane_segment_arrays;
    big_array<double> lane_segment_rows;  // a forward row per segment
    big_array<double> lane_segment_work;  // the work space of a pass
    std::size_t segment_fallbacks = 0;    // passes that gave up on segments (numbers out of range)

    // Driver (run.cpp).
    void screen_out();
    void vazuri();
    void set_model_parameters();

    // Study side (study_readers.cpp).
    void load_include_file();
    void load_sample_haps();
    void load_sample_file();
    void load_sample_strand_and_flip();

    // Reference side (reference_readers.cpp).
    void load_ref_haps();
    void load_genetic_map();

    // Merging (merge.cpp).
    static int match(const std::string& s0, const std::string& s1, float fs, const std::string& r0,
                     const std::string& r1, float fr, int strand, bool maf_align);
    void merge_haps();

    // Block compression (compression.cpp).
    float phys2gen(int64_t position) const;
    void compression_assign_blocks();
    void compression_memory_allocation();
    void compression_type2_snps();
    void set_rec_rates();
    void compression_create_hash_tables();
    void compression_type1_snps();
    void compression_type3_snps();
    void release_raw_lists();
    void output_haps();
    void make_interval_sites();

    // Forward-backward and prediction (forward_backward.cpp, forward_backward_xv.cpp).
    double mutation_rate() const;
    void forward_backward(int h);
    void predict(int h);
    // Both of the above for haplotype h without the B x N table: forward
    // rows kept at every `stretch`-th block (0: a size chosen from B and N)
    // and recomputed stretch by stretch; the same dosages.
    void impute(int h, std::size_t stretch = 0);
    // Haplotypes imputed together by impute_lanes; 1 where that pass does
    // not apply (blocks of several sites, the traces, "-xv").
    std::size_t lane_width() const;
    // impute for the lane_width() haplotypes haps[0 ..], in one pass.
    void impute_lanes(const int* haps, std::size_t stretch = 0);
    // impute_lanes for the `count` haplotypes haps[0 ..] (a multiple of
    // lane_width()), pass after pass. Their dosages gather in a buffer of
    // `count` columns, copied into `dosages` at the end: every row of that
    // table is then written once per group rather than once per pass (a
    // pass touches one cache line and one page per site).
    void impute_group(const int* haps, std::size_t count, std::size_t stretch = 0);
    void forward_backward_new(int h);
    void predict_new(int h);

    // Writers (writers.cpp).
    bool check_include(int64_t position, const snp& s) const;
    void output_gen();
    void output_hap();
    void output_ped();
    void output_phase();

private:
    // The carriers of study haplotype h's pattern at block b: [*first, *last).
    void carriers(int b, int h, const uint16_t** first, const uint16_t** last) const;
    // The carriers of haplotype h's pattern at block b as bits (each word of
    // *bits taken XOR *flip); false when the block has no such form.
    bool carrier_mask(int b, int h, const uint64_t** bits, uint64_t* flip) const;
    // The forward rows of haplotype h, row b into slot b mod K of `rows`
    // (every K-th row also into checkpoint_rows when K < B), their sums into
    // `sums`; rows are rescaled when a sum exceeds sum_tol and, with
    // `rescale_small`, when it falls below 1 / sum_tol.
    void forward_pass(int h, double* sums, bool rescale_small, double* rows, std::size_t K);
    void forward_first(int h, double* row, double r) const;
    // Row b from row b - 1 (`prev`, running sum s); returns row b's sum.
    double forward_step(int b, int h, const double* prev, double* row, double s, double r, bool rescale_small) const;
    // Block b's emission applied to the backward vector; returns its new sum.
    double backward_emission(int b, int h, double* beta, double t, double r) const;
    // Backward step over block b >= 1; `row`, the forward row b - 1, becomes
    // that block's posterior. Returns the new running sum of beta. *carried
    // (-1 for none) is the carrier sum of block b's emission when the
    // previous step applied it; on return, that of block b - 1 when this
    // step applied it.
    double backward_step(int b, int h, double* beta, double t, double* row, double r, double* carried) const;
    // Forward and backward passes with stretches of K rows in `rows`, the
    // reference-only sites predicted stretch by stretch when `fused_predict`.
    void passes(int h, std::size_t K, double* rows, bool fused_predict);
    void predict_stretch(int h, std::size_t c, std::size_t end, const double* rows, const double* next, double e);
    void predict_type1(std::size_t i, int h, const double* row1, const double* row2, double e);
    unsigned known_allele(const interval_site& site, int h) const;
    double block_ratio(int b, double r) const { return params.epsilon != -1 ? block_ratios[b] : r; }
    void store_dosage(std::size_t row, int h, double d);
    // floor(65535 d), within 0 and 65535.
    static uint16_t dosage_value(double d);
};

// Wall-clock milliseconds; 0 when the clock cannot be read.
uint64_t GetTickCount();
