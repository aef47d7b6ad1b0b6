/*
 * Compares the number writers with the standard library's text for the same values, character by
 * character. Each writer returns the end of its text, where the tests put the terminator before
 * comparing.
 */
#include "text_output.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

TEST(Veltrane4Numbers, FixedThreeDecimalsAsPrintf) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> values = {0.0, 1.0, 0.5, 0.0625, 0.0005, 0.0015, 0.9995, 0.1125, 2.5e-4, 1e-300,
                                  -0.0, -1e-20, 123.4565, 65535.0 / 65535.0, 1.0 / 65535.0, 0.884, 1e15};
    for (int i = 0; i < 200000; ++i) values.push_back(u(rng));
    // The quotient of each 16-bit dosage, which the output files print.
    for (unsigned v = 0; v < 65536; ++v) values.push_back(v / 65535.0);
    // Multiples of 0.0005 lie at or next to ties in the third decimal.
    for (int i = 0; i <= 2000; ++i) values.push_back(i / 2000.0);
    for (double x : values) {
        char expected[64], got[64];
        std::snprintf(expected, sizeof expected, "%.3f", x);
        *put_fixed3(got, x) = '\0';
        ASSERT_STREQ(expected, got) << x;
    }
}

TEST(Veltrane4Numbers, Integers) {
    for (int64_t v : {int64_t(0), int64_t(7), int64_t(-42), int64_t(1234567890123), INT64_MIN, INT64_MAX}) {
        char got[32];
        *put_int(got, v) = '\0';
        EXPECT_EQ(std::to_string(v), got);
    }
}
