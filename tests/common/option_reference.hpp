// The option references of docs/: each program's options in a Markdown
// table whose first column holds the option words in backquotes (an alias
// beside its long name: "`--thread`, `-T`"). Tests compare them with the
// options each program accepts, so that the two cannot drift apart.
#pragma once

#include "e2e.hpp"

#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace option_reference {

// Every option word of the first column of the tables of a reference page.
inline std::set<std::string> words_in(const std::string& path) {
    std::set<std::string> words;
    std::istringstream text(e2e::read_file(path));
    const std::regex quoted("`(-[^`]*)`");
    for (std::string line; std::getline(text, line);) {
        if (line.size() < 2 || line[0] != '|') continue;
        const std::string first = line.substr(1, line.find('|', 1) - 1);
        for (std::sregex_iterator m(first.begin(), first.end(), quoted), end; m != end; ++m)
            words.insert((*m)[1]);
    }
    return words;
}

// The words of `a` that are not in `b`, for a failure message.
inline std::string missing(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::string out;
    for (const std::string& w : a)
        if (!b.count(w)) out += " " + w;
    return out;
}

}  // namespace option_reference
