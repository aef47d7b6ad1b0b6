// docs/options-veltrane2.md lists every option of the option table, and no
// other.
#include "option_reference.hpp"
#include "run/option_table.h"

#include <gtest/gtest.h>

// Compares the two sets in both directions: an option without documentation and a documented word
// without an option each fail, and the text returned by missing() shows up in the failure.
TEST(OptionReference, ListsExactlyTheOptionsOfTheTable) {
    std::set<std::string> table;
    for (const options::option& o : options::table()) table.insert(o.word);
    const std::set<std::string> listed =
        option_reference::words_in(std::string(SOURCE_DIR) + "/docs/options-veltrane2.md");
    EXPECT_EQ("", option_reference::missing(table, listed)) << "options without a line in the reference";
    EXPECT_EQ("", option_reference::missing(listed, table)) << "reference lines for options the program lacks";
}
