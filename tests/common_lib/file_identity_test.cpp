// File identity of input and output names.
#include "file_identity.hpp"

#include "e2e.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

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
    // A character device is one with nothing: writing to /dev/null
    // overwrites no input.
    EXPECT_FALSE(same_file("/dev/null", "/dev/null"));
    EXPECT_FALSE(output_overwriting_input({"/dev/null"}, {"/dev/null"}).has_value());
    EXPECT_TRUE(is_character_device("/dev/null"));
    EXPECT_FALSE(is_character_device(dir.file("a")));
}

// A name not made yet has a place too: its directory and last component, so
// that two spellings of it are one place; a name whose directory is missing
// has none and is the same place as nothing.
TEST(FileIdentity, NamesNotMadeYetAreOnePlaceBySpelling) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("a"), "x\n");
    ASSERT_EQ(0, link(dir.file("a").c_str(), dir.file("hard").c_str()));
    const std::string up = dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1);
    ASSERT_EQ(0, symlink("/dev/null", dir.file("null").c_str()));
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
        {"a character device", "/dev/null", "/dev/null", false},
        {"a character device by a link", "/dev/null", dir.file("null"), false},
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
    EXPECT_FALSE(place_of("/dev/null").has_value());
}

// A pipe can be read once: the first two names of one pipe are found,
// whatever their spelling; a file or a character device may be named any
// number of times.
TEST(FileIdentity, APipeNamedTwiceIsFound) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("file"), "x\n");
    ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0600));
    ASSERT_EQ(0, mkfifo(dir.file("other").c_str(), 0600));
    ASSERT_EQ(0, symlink("fifo", dir.file("link").c_str()));
    using pair = std::pair<std::size_t, std::size_t>;
    struct row {
        const char* name;
        std::vector<std::string> inputs;
        std::optional<pair> twice;
    } rows[] = {
        {"a pipe named twice", {dir.file("file"), dir.file("fifo"), dir.file("fifo")}, pair{1, 2}},
        {"a pipe by its link and another spelling", {dir.file("link"), dir.file("other"), dir.path() + "/./fifo"},
         pair{0, 2}},
        {"two pipes", {dir.file("fifo"), dir.file("other")}, std::nullopt},
        {"a file named twice", {dir.file("file"), dir.file("file")}, std::nullopt},
        {"a character device named twice", {"/dev/null", "/dev/null"}, std::nullopt},
        {"names that do not exist", {dir.file("none"), dir.file("none")}, std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.twice, pipe_named_twice(r.inputs));
    }
    EXPECT_EQ("[p] is given as -m and as -g, but it is a pipe, which can be read only once; give each option a file "
              "of its own",
              pipe_named_twice_refusal("p", "-m", "p", "-g"));
    EXPECT_EQ("[p] given as -m and the file [./p] given as -g are one pipe, which can be read only once; give each "
              "option a file of its own",
              pipe_named_twice_refusal("p", "-m", "./p", "-g"));
}
