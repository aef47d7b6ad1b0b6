// Two doubles operated on lane by lane (SSE2 on x86-64, the compiler's
// generic vectors elsewhere): each lane does the same IEEE operations as
// scalar code, so a loop written with them gives the scalar loop's results
// bit for bit (in files built without contraction into fused multiply-adds).
#pragma once

#include <cstring>

typedef double v2d __attribute__((vector_size(16)));

inline v2d load2(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store2(double* p, v2d v) { std::memcpy(p, &v, sizeof v); }

inline v2d splat2(double x) { return v2d{x, x}; }
