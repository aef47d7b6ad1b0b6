// docs/options-veltrane4.md lists every option the command-line scan knows,
// and no other.
#include "option_reference.hpp"

#include <gtest/gtest.h>

TEST(Veltrane4OptionReference, ListsExactlyTheOptionsTheScanKnows) {
    // The scan compares each word with the option literals, one test each.
    const std::string scan = e2e::read_file(std::string(SOURCE_DIR) + "/veltrane4/parameters.cpp");
    std::set<std::string> known;
    for (const std::string& word : option_reference::dashed_words(scan, "o == \"", '"', 2)) known.insert(word);
    ASSERT_GE(known.size(), 30u) << "the scan's form changed; this test no longer reads it";

    const std::set<std::string> listed =
        option_reference::words_in(std::string(SOURCE_DIR) + "/docs/options-veltrane4.md");
    EXPECT_EQ("", option_reference::missing(known, listed)) << "options without a line in the reference";
    EXPECT_EQ("", option_reference::missing(listed, known)) << "reference lines for options the program lacks";
}
