// The several-haplotype pass built for processors with AVX2: 4 doubles per vector.
#include "lane_pass.hpp"
#include "segment_pass.hpp"

namespace lanes {

typedef double v4d_avx2 __attribute__((vector_size(32)));

bool impute_avx2(job& j) { return run_pass<v4d_avx2>(j); }

}  // namespace lanes
