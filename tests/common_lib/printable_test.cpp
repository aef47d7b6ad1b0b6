// Input text quoted in messages: binary bytes are escaped, long text cut.
#include "printable.hpp"

#include <gtest/gtest.h>

TEST(Printable, EscapesWhatATerminalWouldNotShowAndCutsLongText) {
    EXPECT_EQ("rs1 1000 A\tG", textio::printable("rs1 1000 A\tG"));
    EXPECT_EQ("\\x1f\\x8b\\x08", textio::printable(std::string_view("\x1f\x8b\x08", 3)));
    EXPECT_EQ("BCF\\x02\\x02", textio::printable(std::string_view("BCF\x02\x02", 5)));
    EXPECT_EQ("a\\x00b\\x0d", textio::printable(std::string_view("a\0b\r", 4)));
    EXPECT_EQ("\\x7f\\xff", textio::printable("\x7f\xff"));
    EXPECT_EQ("abc...", textio::printable("abcdef", 3));
    EXPECT_EQ("", textio::printable(""));
}
