// For tests that run the kernels with the wide (AVX-512) paths on and then
// off in one process and compare what both give, bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/wide_vectors.h"

// Turns the wide paths back on (where the processor has them) when a test
// that switched them ends, however it ends.
struct wide_paths_back_on {
    wide_paths_back_on() = default;
    wide_paths_back_on(const wide_paths_back_on&) = delete;
    wide_paths_back_on& operator=(const wide_paths_back_on&) = delete;
    ~wide_paths_back_on() { use_wide_vectors(true); }
};

// Two lists of doubles compared as bits; the first that differs is named.
inline testing::AssertionResult same_bits(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return testing::AssertionFailure() << x.size() << " and " << y.size() << " values";
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::memcmp(&x[i], &y[i], sizeof(double)) != 0)
            return testing::AssertionFailure() << "value " << i << ": " << x[i] << " and " << y[i];
    return testing::AssertionSuccess();
}
