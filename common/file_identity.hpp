// File identity: whether two names denote one file (the same device and
// inode), so that links and different spellings of a path count as one. A
// character device (/dev/null, a terminal) is one with nothing: writing to it
// overwrites no input, and reading it twice takes nothing from another
// reader.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// True when both names can be stat'ed and denote the same file, not a
// character device.
bool same_file(const std::string& a, const std::string& b);
// True when `name` leads to a character device (/dev/null, /dev/stdin on a
// terminal).
bool is_character_device(const std::string& name);

// Where a name puts its file: the file itself (device and inode, links
// followed) when it exists; otherwise the directory it would be made in and
// its last component, so that two spellings of a name not yet made ("x",
// "./x", "d/../x") are one place.
struct file_place {
    bool made = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string entry;  // for a file not made yet
    bool operator<(const file_place& o) const;
    bool operator==(const file_place& o) const;
};
// Nothing when neither the file nor the directory it would be made in
// exists, and for a character device.
std::optional<file_place> place_of(const std::string& name);
// True when both names have a place and it is the same one: one file, or,
// for two names of a file not made yet, one entry of one directory.
bool same_place(const std::string& a, const std::string& b);

// The first (output, input) pair of names that denote one file, checked in
// the order given; nothing when every output is a file apart from every
// input. Names that do not exist match nothing.
std::optional<std::pair<std::string, std::string>> output_overwriting_input(
    const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// The first two of `inputs` (their indices, in order) that lead to one pipe:
// a named pipe, a process substitution or /dev/stdin on a pipe (or a
// socket), which can be read only once, so that the second reader would
// wait for ever for data that the first took. Nothing when no pipe is named
// twice.
std::optional<std::pair<std::size_t, std::size_t>> pipe_named_twice(const std::vector<std::string>& inputs);
// The words that refuse such a pipe, to follow "the file ": "[f] is given as
// -m and as -g, but it is a pipe, which can be read only once; give each
// option a file of its own" (with both names when they are spelt apart).
std::string pipe_named_twice_refusal(const std::string& first, const std::string& first_option,
                                     const std::string& second, const std::string& second_option);
// The same for a command line's inputs, each a name with the option that
// gave it: the words refusing the first pipe among them named twice, or ""
// when none is.
std::string pipe_named_twice_refusal(const std::vector<std::pair<std::string, std::string>>& inputs);
