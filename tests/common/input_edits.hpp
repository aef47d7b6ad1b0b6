// Line-level edits of text inputs for the bad-input tables, and a check that
// the inputs of a run are byte for byte what they were.
#pragma once

#include "e2e.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace edits {

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// Line i (0-based, header lines included) replaced by `line`.
inline std::string set_line(const std::string& text, std::size_t i, const std::string& line) {
    auto all = lines(text);
    all.at(i) = line;
    return join(all);
}

inline std::string get_line(const std::string& text, std::size_t i) { return lines(text).at(i); }

// Lines i and i + 1 swapped.
inline std::string swap_lines(const std::string& text, std::size_t i) {
    auto all = lines(text);
    std::swap(all.at(i), all.at(i + 1));
    return join(all);
}

// Only the first n lines.
inline std::string head(const std::string& text, std::size_t n) {
    auto all = lines(text);
    all.resize(std::min(n, all.size()));
    return join(all);
}

// Field k (0-based) of a white-space separated line set to `value`; an
// empty value removes the field.
inline std::string set_field(const std::string& line, std::size_t k, const std::string& value) {
    std::istringstream in(line);
    std::vector<std::string> fields{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    if (value.empty())
        fields.erase(fields.begin() + static_cast<long>(k));
    else
        fields.at(k) = value;
    std::string out;
    for (const auto& f : fields) out += (out.empty() ? "" : " ") + f;
    return out;
}

inline std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes every file of `files` (name -> content) into `dir`.
inline void write_all(const e2e::TempDir& dir, const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files) e2e::write_file(dir.file(name), content);
}

// Every file of `files` still holds exactly its content.
inline void expect_unchanged(const e2e::TempDir& dir, const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files)
        EXPECT_TRUE(bytes_of(dir.file(name)) == content) << "input file " << name << " was changed";
}

}  // namespace edits
