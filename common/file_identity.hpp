// File identity: whether two names denote one file (the same device and
// inode), so that links and different spellings of a path count as one.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// True when both names can be stat'ed and denote the same file.
bool same_file(const std::string& a, const std::string& b);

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
// exists.
std::optional<file_place> place_of(const std::string& name);
// True when both names have a place and it is the same one: one file, or,
// for two names of a file not made yet, one entry of one directory.
bool same_place(const std::string& a, const std::string& b);

// The first (output, input) pair of names that denote one file, checked in
// the order given; nothing when every output is a file apart from every
// input. Names that do not exist match nothing.
std::optional<std::pair<std::string, std::string>> output_overwriting_input(
    const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);
