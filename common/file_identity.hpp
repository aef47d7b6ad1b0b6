// File identity: whether two names denote one file (the same device and
// inode), so that links and different spellings of a path count as one.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// True when both names can be stat'ed and denote the same file.
bool same_file(const std::string& a, const std::string& b);

// The first (output, input) pair of names that denote one file, checked in
// the order given; nothing when every output is a file apart from every
// input. Names that do not exist match nothing.
std::optional<std::pair<std::string, std::string>> output_overwriting_input(
    const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);
