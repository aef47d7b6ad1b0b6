// File identity of input and output names.
#include "file_identity.hpp"

#include "e2e.hpp"

#include <unistd.h>

TEST(FileIdentity, LinksAndSpellingsAreOneFile) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("a"), "x\n");
    e2e::write_file(dir.file("b"), "x\n");  // same content, another file
    ASSERT_EQ(0, link(dir.file("a").c_str(), dir.file("hard").c_str()));
    ASSERT_EQ(0, symlink("a", dir.file("soft").c_str()));
    EXPECT_TRUE(same_file(dir.file("a"), dir.path() + "/./a"));
    EXPECT_TRUE(same_file(dir.file("a"), dir.file("hard")));
    EXPECT_TRUE(same_file(dir.file("soft"), dir.file("a")));
    EXPECT_FALSE(same_file(dir.file("a"), dir.file("b")));
    EXPECT_FALSE(same_file(dir.file("missing"), dir.file("missing")));

    const auto clash = output_overwriting_input({dir.file("new"), dir.file("b"), dir.file("soft")},
                                                {dir.file("hard"), dir.file("b")});
    ASSERT_TRUE(clash.has_value());
    EXPECT_EQ(dir.file("b"), clash->first);
    EXPECT_EQ(dir.file("b"), clash->second);
    EXPECT_FALSE(output_overwriting_input({dir.file("new")}, {dir.file("a")}).has_value());
}
