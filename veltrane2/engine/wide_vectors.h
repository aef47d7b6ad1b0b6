// Whether the processor has the AVX-512 instructions the wide paths of the
// sweep kernels use (the foundation, doubleword/quadword and vector-length
// sets), asked once. The kernels choose their paths by it at run time; every
// path gives the same results.
#pragma once

bool wide_vectors();
