/*
 * Checks the textio field helpers: splitting a line at blanks, parsing whole numbers and parsing
 * reals in two syntaxes. The number tests are tables of accepted and refused texts, run row by row
 * with the text as trace. Outputs are preset to a marker value, so a refused field must also leave
 * its variable untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fields.hpp"

using textio::real_syntax;

TEST(Fields, SplitAtEveryKindOfBlank) {
    // The old entry shows that splitting replaces the vector's contents rather than appending to
    // them.
    std::vector<std::string_view> fields{"stale"};
    textio::split_fields(" a\tbb \r\v\fccc  ", fields);
    EXPECT_EQ((std::vector<std::string_view>{"a", "bb", "ccc"}), fields);
    textio::split_fields(" \t\r", fields);
    EXPECT_TRUE(fields.empty());
    textio::field_cursor cursor("x y z");
    std::string_view first;
    ASSERT_TRUE(cursor.next(first));
    EXPECT_EQ("x", first);
    // One field has been taken from "x y z", so y and z remain.
    EXPECT_EQ(2u, cursor.count_rest());
    EXPECT_TRUE(textio::is_blank_line(" \t\r"));
    EXPECT_FALSE(textio::is_blank_line(" . "));
}

TEST(Fields, WholeNumbersAreTheEntireField) {
    struct row {
        const char* text;
        bool whole, position;
        std::int64_t value;
    };
    const std::vector<row> rows{
        {"0", true, true, 0},
        {"+17", true, false, 17},
        {"-17", true, false, -17},
        {"9223372036854775807", true, true, INT64_MAX},
        {"9223372036854775808", false, false, 0},
        {"-9223372036854775808", true, false, INT64_MIN},
        {"12x", false, false, 0},
        {"1.0", false, false, 0},
        {"", false, false, 0},
        {"+", false, false, 0},
        {"-", false, false, 0},
        {"+-5", false, false, 0},
        {" 5", false, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        std::int64_t v = 42;
        EXPECT_EQ(r.whole, textio::parse_whole(r.text, v));
        // On a refused text such as "12x" the marker 42 must survive.
        EXPECT_EQ(r.whole ? r.value : 42, v);
        std::int64_t p = 42;
        EXPECT_EQ(r.position, textio::parse_position(r.text, p));
    }
    // Unlike parse_whole, this one is lenient: it stops at the first non-digit, gives 0 when no
    // digits lead, and clamps at the largest value.
    EXPECT_EQ(12, textio::parse_int64("12x"));
    EXPECT_EQ(0, textio::parse_int64("x12"));
    EXPECT_EQ(INT64_MAX, textio::parse_int64("99999999999999999999"));
}

TEST(Fields, RealNumbersInEitherSyntax) {
    struct row {
        const char* text;
        bool c_library, decimal;
        double value;
    };
    const std::vector<row> rows{
        {"0", true, true, 0},
        {"7", true, true, 7},
        {"0.25", true, true, 0.25},
        {"+2.5e-3", true, true, 0.0025},
        {"-1E2", true, true, -100},
        {".5", true, true, 0.5},
        {"0x10", true, false, 16},  // only the C library reads hex
        {"1e400", false, false, 0},
        {"inf", false, false, 0},
        {"nan", false, false, 0},
        {"1.5x", false, false, 0},
        {" 1", false, false, 0},
        {"", false, false, 0},
        {"+-1", false, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        double c = -9, d = -9;
        EXPECT_EQ(r.c_library, textio::parse_real(r.text, c, real_syntax::c_library));
        EXPECT_EQ(r.decimal, textio::parse_real(r.text, d, real_syntax::decimal));
        EXPECT_DOUBLE_EQ(r.c_library ? r.value : -9, c);
        EXPECT_DOUBLE_EQ(r.decimal ? r.value : -9, d);
    }
    EXPECT_EQ("a", textio::shown_byte('a'));
    // An unprintable byte is shown as four visible characters: backslash, x, 0, 1.
    EXPECT_EQ("\\x01", textio::shown_byte('\x01'));
}
