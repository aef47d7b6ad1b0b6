// Line-level edits of text inputs for the bad-input tables, and a check that
// the inputs of a run are byte for byte what they were.
#pragma once

#include "e2e.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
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

// Line i (0-based) removed.
inline std::string drop_line(const std::string& text, std::size_t i) {
    auto all = lines(text);
    all.erase(all.begin() + static_cast<long>(i));
    return join(all);
}

// Only the first n lines.
inline std::string head(const std::string& text, std::size_t n) {
    auto all = lines(text);
    all.resize(std::min(n, all.size()));
    return join(all);
}

// The white-space separated fields of a line.
inline std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Every line of `text` as its fields.
inline std::vector<std::vector<std::string>> rows_of(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : lines(text)) rows.push_back(fields_of(line));
    return rows;
}

// Field k (0-based) of a white-space separated line set to `value`; an
// empty value removes the field.
inline std::string set_field(const std::string& line, std::size_t k, const std::string& value) {
    std::vector<std::string> fields = fields_of(line);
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

// Whether the file at `path` starts as gzip data does (the bytes 1f 8b).
inline bool is_gzip(const std::string& path) { return bytes_of(path).compare(0, 2, "\x1f\x8b") == 0; }

// Writes every file of `files` (name -> content) into `dir`.
inline void write_all(const e2e::TempDir& dir, const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files) e2e::write_file(dir.file(name), content);
}

// Every file of `files` still holds exactly its content.
inline void expect_unchanged(const e2e::TempDir& dir, const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files)
        EXPECT_TRUE(bytes_of(dir.file(name)) == content) << "input file " << name << " was changed";
}

// Index of the first line whose field `k` (0-based) is a position above `pos`.
inline std::size_t first_beyond(const std::string& text, std::size_t k, long pos) {
    const auto all = lines(text);
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::istringstream in(all[i]);
        std::string f;
        for (std::size_t j = 0; j <= k; ++j) in >> f;
        if (std::atol(f.c_str()) > pos) return i;
    }
    return all.size();
}

// The input files of a run: name -> content.
using files = std::map<std::string, std::string>;
using edit = std::function<void(files&)>;
using setup = std::function<void(const e2e::TempDir&)>;

inline void none(files&) {}

// Files of the example data, each under the name a test's runs use:
// {name in the run's directory, file in example/data}.
inline files example_data(const std::map<std::string, std::string>& names) {
    files out;
    for (const auto& [name, file] : names) out[name] = e2e::read_file(std::string(SOURCE_DIR) + "/example/data/" + file);
    return out;
}

// Line i of `file` replaced by change(line).
inline edit line_of(const char* file, std::size_t i, std::function<std::string(std::string)> change) {
    return [=](files& f) { f[file] = set_line(f[file], i, change(get_line(f[file], i))); };
}

// Field k of line i of `file` set to `value` (removed when empty).
inline edit field_of(const char* file, std::size_t i, std::size_t k, const std::string& value) {
    return line_of(file, i, [=](std::string line) { return set_field(line, k, value); });
}

// A symbolic link `name` in the run's directory, pointing to `target`.
inline setup link_to(const std::string& target, const std::string& name) {
    return [=](const e2e::TempDir& d) { ASSERT_EQ(0, symlink(target.c_str(), d.file(name).c_str())); };
}

// One run on edited inputs that must fail.
struct bad_case {
    std::string name;
    edit change;                    // edits of the inputs
    std::vector<std::string> args;  // after the common ones
    std::string message;            // part of standard output
    setup prepare = nullptr;        // more set-up in the run's directory
    // When set, a text standard output must not hold: the mark of a step
    // the run must not reach (e.g. "-reading" for a fault found before any
    // input is read).
    std::string stops_before = "";
};

// The names in the directory `path` (without "." and "..").
inline std::set<std::string> entries_of(const std::string& path) {
    std::set<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        closedir(d);
    }
    return names;
}

// Runs every case in a fresh directory holding the edited `inputs`, with
// `common_args` followed by the case's own, and checks status 1, the
// message, and that every input file is byte for byte what it was. With
// `writes_nothing`, also that the run left no file in the directory (no
// output, not even a log): the fault was found before any was opened.
inline void run_bad_cases(const std::string& program, const files& inputs, const std::vector<std::string>& common_args,
                          const std::vector<bad_case>& cases, bool writes_nothing = false) {
    for (const auto& bc : cases) {
        e2e::TempDir dir;
        files in = inputs;
        bc.change(in);
        write_all(dir, in);
        if (bc.prepare) bc.prepare(dir);
        const std::set<std::string> before = entries_of(dir.path());
        e2e::Case c;
        c.name = bc.name;
        c.args = common_args;
        c.args.insert(c.args.end(), bc.args.begin(), bc.args.end());
        c.status = 1;
        c.stdout_has = {bc.message};
        const e2e::Result r = e2e::check(program, c, dir);
        SCOPED_TRACE(bc.name);
        if (!bc.stops_before.empty()) {
            EXPECT_EQ(std::string::npos, r.out.find(bc.stops_before)) << "the run went on to " << bc.stops_before;
        }
        expect_unchanged(dir, in);
        if (writes_nothing) {
            EXPECT_EQ(before, entries_of(dir.path())) << "the run left a file";
        }
    }
}

// Runs `program` with `args` (one shell-quoted string) in a directory
// holding `inputs`, its standard output going to /dev/full.
inline e2e::Result run_with_full_stdout(const std::string& program, const files& inputs, const std::string& args) {
    e2e::TempDir dir;
    write_all(dir, inputs);
    return e2e::run({"/bin/sh", "-c", "exec '" + program + "' " + args + " > /dev/full"}, dir.path());
}

}  // namespace edits
