/*
 * Checks how text fields of input files become numbers, and what is reported when they do not. The
 * parse functions return success and write the number through their second argument, while the
 * checked forms return the value or raise an error that quotes the field. Each takes a token, a
 * start pointer with a length, so a field can be read in place within a longer line.
 */
#include "io/readers/input_fields.h"

#include "../corvisk_test_util.hpp"

#include <gtest/gtest.h>

using input_fields::token_of;

TEST(input_fields, IntegersAreWholeDecimalTokensWithinThirtyTwoBits) {
    // 4294967396 is 2^32 + 100, so a parser that narrowed without a range check would accept it as
    // 100.
    struct {
        std::string text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},           {"1005668", true, 1005668}, {"-5", true, -5},
        {"+7", true, 7},          {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"4294967396", false, 0},   {"99999999999999999999", false, 0},
        {"", false, 0},           {"12a", false, 0},          {"1e3", false, 0},
        {"1.0", false, 0},        {"0x10", false, 0},         {"\r5", false, 0},
        {"-", false, 0},
    };
    for (auto& c : cases) {
        int v = -1;
        EXPECT_EQ(c.ok, input_fields::parse_int(token_of(c.text), v)) << "[" << c.text << "]";
        if (c.ok) {
            EXPECT_EQ(c.value, v) << c.text;
        }
    }
}

TEST(input_fields, NumbersAreWholeFiniteTokens) {
    // 1e400 exceeds the largest double, about 1.8e308, and must be refused rather than become
    // infinity.
    struct {
        std::string text;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0},      {"1", true, 1},       {"7", true, 7},         {"0.25", true, 0.25}, {".5", true, 0.5},
        {"-1e-3", true, -1e-3}, {"2E2", true, 200}, {"nan", false, 0},     {"-inf", false, 0}, {"inf", false, 0},
        {"1e400", false, 0}, {"", false, 0},       {"0.5x", false, 0},     {"x", false, 0},     {"\v1", false, 0},
    };
    for (auto& c : cases) {
        double v = -1;
        EXPECT_EQ(c.ok, input_fields::parse_finite(token_of(c.text), v)) << "[" << c.text << "]";
        if (c.ok) {
            // Exact comparison: the parsed double must equal the compiler's own literal, even for
            // -1e-3, which binary cannot hold exactly.
            EXPECT_EQ(c.value, v) << c.text;
        }
    }
    // Only the token is read, not the line that follows it.
    std::string line = "0.5 7";
    sutils::token first{line.data(), 3};
    double v;
    ASSERT_TRUE(input_fields::parse_finite(first, v));
    EXPECT_EQ(0.5, v);
    // Length 2 leaves "0.", refused even though the characters after it would complete a valid
    // 0.5.
    sutils::token cut{line.data(), 2};
    EXPECT_FALSE(input_fields::parse_finite(cut, v));
}

TEST(input_fields, CheckedFormsNameTheFileLineAndField) {
    std::string bad = "1.5";
    // Arguments run file, line, field, but the message puts the field first; 4 and 9 differ, so a
    // swap would show.
    EXPECT_RUN_ERROR(input_fields::probability(token_of(bad), "a.gen", 4, 9),
                     "Field 9 [1.5] is not a probability between 0 and 1 in [a.gen], line 4");
    std::string negative = "-0.0001";
    EXPECT_RUN_ERROR(input_fields::probability(token_of(negative), "a.gen", 2, 6),
                     "Field 6 [-0.0001] is not a probability between 0 and 1 in [a.gen], line 2");
    std::string text = "abc";
    EXPECT_RUN_ERROR(input_fields::number(token_of(text), "m.map", 3, 3),
                     "Field 3 [abc] is not a finite number in [m.map], line 3");
    EXPECT_RUN_ERROR(input_fields::position(token_of(text), "s.bim", 1, 4),
                     "Field 4 [abc] is not a base-pair position (a whole number up to 2147483647) in [s.bim], line 1");
    // The upper bound is inclusive.
    std::string edge = "1";
    EXPECT_EQ(1.0, input_fields::probability(token_of(edge), "a.gen", 1, 6));
}
