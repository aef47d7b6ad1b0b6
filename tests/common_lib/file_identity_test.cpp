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

// A name not made yet has a place too: its directory and last component, so
// that two spellings of it are one place; a name whose directory is missing
// has none and is the same place as nothing.
TEST(FileIdentity, NamesNotMadeYetAreOnePlaceBySpelling) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("a"), "x\n");
    ASSERT_EQ(0, link(dir.file("a").c_str(), dir.file("hard").c_str()));
    const std::string up = dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1);
    struct row {
        const char* name;
        std::string a, b;
        bool same;
    } rows[] = {
        {"one file by a hard link", dir.file("a"), dir.file("hard"), true},
        {"a name not made, spelt two ways", dir.file("new"), up + "/./new", true},
        {"two names not made", dir.file("new"), dir.file("other"), false},
        {"a file and a name not made", dir.file("a"), dir.file("new"), false},
        {"the same name in a missing directory", dir.file("no/dir/x"), dir.file("no/dir/x"), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.same, same_place(r.a, r.b));
        EXPECT_EQ(r.same, same_place(r.b, r.a));
    }
    EXPECT_FALSE(place_of(dir.file("no/dir/x")).has_value());
    ASSERT_TRUE(place_of(dir.file("new")).has_value());
    EXPECT_FALSE(place_of(dir.file("new"))->made);
    EXPECT_TRUE(place_of(dir.file("a"))->made);
}
