#include "engine/wide_vectors.h"

bool wide_vectors() {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(NO_FAST_PATHS)
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl");
    }();
    return supported;
#else
    return false;
#endif
}
