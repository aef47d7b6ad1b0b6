/*
 * Checks the splitting of lines into tokens and the conversion of numbers and dates to text.
 * Tokens come either as strings or as spans, a pointer and a length, and both forms must split a
 * line alike. The form with a limit differs in that it leaves a final carriage return in place.
 */
#include "utils/sutils.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Tokens = std::vector<std::string>;

TEST(sutils, TokenizeSplitsOnBlanksAndTabsAndDropsOneCarriageReturn) {
    // The carriage return is dropped after splitting, so in "a b \r" it first forms a token of its
    // own and then leaves an empty one. Only one is dropped, hence "a\r" from "a\r\r".
    struct {
        std::string line;
        Tokens expected;
    } cases[] = {
        {"  a\tb   c ", {"a", "b", "c"}},
        {"a b\r", {"a", "b"}},
        {"a b \r", {"a", "b", ""}},
        {"a\r\r", {"a\r"}},
        {"", {}},
        {" \t \t", {}},
        {"x\ny", {"x\ny"}},
    };
    for (auto& c : cases) {
        // The old entry must be cleared even when the line has no tokens.
        Tokens tokens = {"stale"};
        EXPECT_EQ((int)c.expected.size(), sutils::tokenize(c.line, tokens)) << c.line;
        EXPECT_EQ(c.expected, tokens) << c.line;
    }
}

TEST(sutils, TokenSpansSplitLikeStringTokensAndReadNumbersInPlace) {
    std::vector<sutils::token> spans = {{"stale", 5}};
    for (std::string line : {"  a\tb   c ", "a b\r", "a b \r", "a\r\r", "", " \t \t", "x\ny", "1 2\r "}) {
        Tokens strings;
        ASSERT_EQ(sutils::tokenize(line, strings), sutils::tokenize(line, spans)) << line;
        // A span owns no text and is valid only while the characters it points to exist, so it is
        // compared before line changes.
        for (size_t i = 0; i < strings.size(); i++) EXPECT_EQ(strings[i], spans[i].str()) << line;
    }
    // Each token read alone, as strtol/strtod of its own text would: a stray
    // carriage return does not reach into the next token.
    std::string line = "12 -7x 0.25 \r 3e2 abc \r5\r";
    sutils::tokenize(line, spans);
    ASSERT_EQ(7u, spans.size());
    EXPECT_EQ(12, sutils::token2long(spans[0]));
    EXPECT_EQ(-7, sutils::token2long(spans[1]));
    EXPECT_EQ(0.25, sutils::token2double(spans[2]));
    // This token is a lone carriage return. Reading past its end would skip the blanks and return
    // the 3 of "3e2".
    EXPECT_EQ(0, sutils::token2long(spans[3]));
    EXPECT_EQ(0.0, sutils::token2double(spans[3]));
    EXPECT_EQ(300.0, sutils::token2double(spans[4]));
    EXPECT_EQ(0.0, sutils::token2double(spans[5]));
    // The token is "\r5": the leading carriage return counts as white space and is skipped.
    EXPECT_EQ(5, sutils::token2long(spans[6]));
    EXPECT_TRUE(spans[0] == spans[0]);
    EXPECT_FALSE(spans[0] == spans[1]);
    EXPECT_TRUE((sutils::token{"1", 1}.is('1')));
    EXPECT_FALSE((sutils::token{"10", 2}.is('1')));
}

TEST(sutils, TokenizeWithALimitStopsAndKeepsCarriageReturns) {
    Tokens tokens;
    EXPECT_EQ(2, sutils::tokenize("a b c", tokens, 2));
    EXPECT_EQ((Tokens{"a", "b"}), tokens);
    EXPECT_EQ(0, sutils::tokenize("a b c", tokens, 0));
    // A negative limit sets no limit, so the whole line is split.
    EXPECT_EQ(2, sutils::tokenize("a b\r", tokens, -1));
    EXPECT_EQ((Tokens{"a", "b\r"}), tokens);
}

TEST(sutils, NumbersToText) {
    EXPECT_EQ("-12", sutils::int2str(-12));
    EXPECT_EQ("9000000000", sutils::long2str(9000000000L));
    EXPECT_EQ("0.50", sutils::double2str(0.5, 2));
    // For a single number, precision 0 means the default six decimals, not none; for a vector it
    // gives the short form "1 2 ".
    EXPECT_EQ("0.500000", sutils::double2str(0.5, 0));
    EXPECT_EQ("0.00", sutils::double2str(1e-12, 2));
    EXPECT_EQ("1234567.0", sutils::double2str(1234567.0, 1));
    EXPECT_EQ("0.5 1.0 ", sutils::double2str(std::vector<double>{0.5, 1}, 1));
    EXPECT_EQ("1 2 ", sutils::double2str(std::vector<double>{1, 2}, 0));
    // Values follow each other without a separator, and a negative one is written as a bare "-",
    // so -7 leaves no digit.
    EXPECT_EQ("12-3", sutils::int2str(std::vector<int>{1, 2, -7, 3}));
    EXPECT_EQ("101", sutils::bool2str(std::vector<bool>{true, false, true}));
}

TEST(sutils, DatesInLocalTime) {
    setenv("TZ", "UTC", 1);
    // The new time zone is applied here, before the first conversion to local time.
    tzset();
    time_t t = 86400 + 3600 + 61;  // 2 January 1970, 01:01:01
    EXPECT_EQ("02011970_01h01m01s", sutils::date2str(&t, "%d%m%Y_%Hh%Mm%Ss"));
    EXPECT_EQ("02/01/1970 01:01:01", sutils::date2str(&t, "%d/%m/%Y %H:%M:%S"));
}
