// Whether the sweep kernels take their wide paths: where the processor has
// the AVX-512 instructions they use (the foundation, doubleword/quadword and
// vector-length sets), asked once, unless use_wide_vectors turned them off.
// The kernels choose their paths by it at run time; every path gives the
// same results. A build with NO_FAST_PATHS defined (the FAST_PATHS=OFF
// configuration) answers no on every processor.
#pragma once

bool wide_vectors();

// Turns the wide paths on (only where wide_vectors() could be true) or off
// for every later call, and returns whether they are now on: for tests that
// run both paths in one process and compare their values.
bool use_wide_vectors(bool on);

// Whether this build has the wide paths (GCC on x86-64), and the attribute
// their kernels carry: it allows the instruction sets wide_vectors() checks
// for, so a kernel runs only where wide_vectors() is true. Files built with
// the wide paths keep every value's multiply and add apart (no
// contraction), as their portable paths do.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define WIDE_PATHS 1
#define WIDE_KERNEL __attribute__((target("avx512f,avx512dq,avx512vl")))
#else
#define WIDE_PATHS 0
#endif
