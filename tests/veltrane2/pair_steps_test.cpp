// The pair-matrix kernels of pair_steps.h against plain loops written from
// the model, on sizes that leave every remainder of the vector widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pair_steps.h"

TEST(PairKernels, StreamedCopyEqualsTheSourceAndLeavesTheRestAlone) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Every destination offset within a 64-byte line, lengths around the
    // vector widths and a long run; the guard values around it must stay.
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 15u, 17u, 3241u}) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", n " + std::to_string(n));
            std::vector<double> from(n);
            for (double& v : from) v = u(rng);
            if (n > 2) from[1] = 1e-300 * 1e-10;  // a subnormal copies as it is
            std::vector<double> to(n + 16, -7.0);
            stream_values(to.data() + offset, from.data(), n);
            for (std::size_t k = 0; k < to.size(); ++k) {
                if (k >= offset && k < offset + n)
                    ASSERT_EQ(0, std::memcmp(&to[k], &from[k - offset], sizeof(double))) << "value " << k - offset;
                else
                    ASSERT_EQ(-7.0, to[k]) << "guard " << k;
            }
        }
    }
}
