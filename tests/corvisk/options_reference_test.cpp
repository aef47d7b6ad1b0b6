// docs/options-corvisk.md lists every option the program declares (long name
// and one-letter alias), and no other.
#include "modes/phaser/phaser.h"
#include "option_reference.hpp"

#include <gtest/gtest.h>

TEST(optionReference, ListsExactlyTheDeclaredOptions) {
    phaser run;
    run.declare_options();
    std::set<std::string> declared;
    for (const auto& option : run.descriptions.options()) {
        declared.insert("--" + option->long_name());
        // "-T" when the option has a one-letter alias, else its long form.
        const std::string alias = option->canonical_display_name(bpo::command_line_style::allow_dash_for_short);
        if (alias.size() == 2 && alias[0] == '-') declared.insert(alias);
    }
    ASSERT_GE(declared.size(), 30u);

    std::set<std::string> listed = option_reference::words_in(std::string(SOURCE_DIR) + "/docs/options-corvisk.md");
    EXPECT_EQ("", option_reference::missing(declared, listed)) << "options without a line in the reference";
    EXPECT_EQ("", option_reference::missing(listed, declared)) << "reference lines for options the program lacks";
}
