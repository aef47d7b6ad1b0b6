#include "engine/wide_vectors.h"

namespace {

bool processor_has_wide() {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(NO_FAST_PATHS)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

// Whether the wide paths run: the processor's answer until a test turns
// them off.
bool& wide_on() {
    static bool on = processor_has_wide();
    return on;
}

}  // namespace

bool wide_vectors() { return wide_on(); }

bool use_wide_vectors(bool on) {
    static const bool supported = processor_has_wide();
    wide_on() = on && supported;
    return wide_on();
}
