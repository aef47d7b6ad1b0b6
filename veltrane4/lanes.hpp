// Several study haplotypes imputed in one pass over the blocks. Their rows are
// stored interleaved (state k of lane l at k * L + l), so that each state of
// all lanes is one vector: every block's carrier bits, switch terms and
// emission weights are read once for L haplotypes, and a reference-only
// site's gather over its carrier list loads L posteriors per listed state.
// A pass that steps every reference haplotype does in each lane the same
// floating-point operations in the same order as the one-haplotype pass, so
// the dosages are the same to the bit. Where the panel's haplotypes fall into
// few classes over runs of blocks, a pass steps the classes instead
// (segment_pass.hpp): the same model, the dosages the same up to rounding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace lanes {

// The vector width of an implementation; chosen once per run from what the
// processor supports.
enum class simd { generic, avx2, avx512 };

// The widest implementation this processor runs: generic in a build whose
// fast paths are off, whatever the processor.
simd best_simd();
// Haplotypes per pass of an implementation.
std::size_t width(simd s);

struct segment_arrays;

// A reference-only site as the pass predicts it: dosage row `row`, carrier
// list [first, last) of its allele (or of the other allele when `complement`),
// weights of blocks block1 and block2.
struct site {
    std::size_t row;
    std::size_t block1, block2;
    float weight1, weight2;
    const uint16_t* first;
    const uint16_t* last;
    bool complement;
};

// Everything one pass reads and writes, as plain arrays. Buffers of states
// hold N * L doubles per row, 64-byte aligned.
struct job {
    std::size_t N = 0, B = 0, S = 0, K = 0;  // reference haplotypes, blocks, study haplotypes, rows per stretch
    const int* haps = nullptr;               // the L study haplotypes
    const uint64_t* carrier_bits = nullptr;  // bit_words words per block
    std::size_t bit_words = 0;
    const uint16_t* patterns = nullptr;                // B x S study patterns
    const std::pair<float, float>* rec_rates = nullptr;  // (jump, stay) to the next block
    const double* block_ratios = nullptr;              // per block, or null: `ratio` everywhere
    double ratio = 0, mutation = 0, sum_tol = 0;
    double* rows = nullptr;         // K rows
    double* checkpoints = nullptr;  // ceil(B / K) rows
    double* scratch = nullptr;      // 2 rows (forward rows, then posteriors)
    double* beta = nullptr;         // 1 row
    double* sums = nullptr;         // B x L forward sums
    // Prediction (when `predict`): the reference-only sites of block b are
    // sites[site_first[b] .. site_first[b + 1]).
    bool predict = false;
    const site* sites = nullptr;
    const std::size_t* site_first = nullptr;
    // Lane l's dosage of the site of row i goes to dosages[i * dosage_stride
    // + columns[l]].
    uint16_t* dosages = nullptr;
    std::size_t dosage_stride = 0;
    const std::size_t* columns = nullptr;
    double dosage_scale = 0;
    double predict_seconds = 0;  // added to by the pass
    // When set (and `predict`), the pass steps the classes of these segments
    // (segment_pass.hpp); segment_rows then holds a row per segment and
    // segment_work segment_work_size() doubles.
    const segment_arrays* segments = nullptr;
    double* segment_rows = nullptr;
    double* segment_work = nullptr;
};

// One pass over job j. False when a segment pass (j.segments) gave up on
// numbers out of range; its dosages are then incomplete.
bool impute_generic(job& j);
bool impute_avx2(job& j);
bool impute_avx512(job& j);

// Seconds on a monotonic clock (for the prediction time).
double clock_seconds();

}  // namespace lanes
