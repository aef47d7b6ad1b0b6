#include "engine/wide_vectors.h"

namespace {

// The processor's answer, asked once.
bool processor_has_wide() {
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

// Whether the wide paths run: the processor's answer until a test turns
// them off.
bool& wide_on() {
    static bool on = processor_has_wide();
    return on;
}

}  // namespace

bool wide_vectors() { return wide_on(); }

bool use_wide_vectors(bool on) {
    wide_on() = on && processor_has_wide();
    return wide_on();
}
