// The several-haplotype pass built for any processor of the target: 2 doubles per vector.
#include "lane_pass.hpp"
#include "segment_pass.hpp"

namespace lanes {

typedef double v2d_generic __attribute__((vector_size(16)));

bool impute_generic(job& j) { return run_pass<v2d_generic>(j); }

}  // namespace lanes
