// The several-haplotype pass built for processors with AVX2: 4 doubles per vector.
#include "lane_pass.hpp"

namespace lanes {

typedef double v4d_avx2 __attribute__((vector_size(32)));

void impute_avx2(job& j) { lane_pass<v4d_avx2>(j).run(); }

}  // namespace lanes
