// The work arrays' storage starts on a cache line whatever its size and
// however it grew, and holds what a plain vector would.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "aligned_vector.h"

TEST(AlignedVector, StorageStartsOnACacheLineAsItGrows) {
    aligned_vector<double> v;
    std::vector<double> plain;
    for (int n = 1; n <= 1000; n += 37) {
        v.resize(static_cast<std::size_t>(n), 0.5 * n);
        plain.resize(static_cast<std::size_t>(n), 0.5 * n);
        v.push_back(n);
        plain.push_back(n);
        ASSERT_EQ(0u, reinterpret_cast<std::uintptr_t>(v.data()) % 64) << "size " << v.size();
        ASSERT_EQ(plain, std::vector<double>(v.begin(), v.end()));
    }
    aligned_vector<std::int64_t> masks(3, -1);
    aligned_vector<std::int64_t> other(1, 0);
    masks.swap(other);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(masks.data()) % 64);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(other.data()) % 64);
    EXPECT_EQ(3u, other.size());
}
