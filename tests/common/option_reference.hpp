// The option references of docs/: each program's options in a Markdown
// table whose first column holds the option words in backquotes (an alias
// beside its long name: "`--thread`, `-T`"). Tests compare them with the
// options each program accepts, so that the two cannot drift apart.
#pragma once

#include "e2e.hpp"

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace option_reference {

// The words of `text` that begin with '-' right after an `open` and run to
// the next `close`, each at least `least` characters long, in order; the
// search goes on after a word's `close`. A word without its `close` is not
// taken.
inline std::vector<std::string> dashed_words(const std::string& text, const std::string& open, char close,
                                             std::size_t least = 1) {
    std::vector<std::string> words;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        const std::size_t start = at + open.size();
        const std::size_t end = start < text.size() && text[start] == '-' ? text.find(close, start + 1)
                                                                           : std::string::npos;
        if (end == std::string::npos || end - start < least) {
            ++at;
            continue;
        }
        words.push_back(text.substr(start, end - start));
        at = end + 1;
    }
    return words;
}

// Every option word of the first column of the tables of a reference page.
inline std::set<std::string> words_in(const std::string& path) {
    std::set<std::string> words;
    std::istringstream text(e2e::read_file(path));
    for (std::string line; std::getline(text, line);) {
        if (line.size() < 2 || line[0] != '|') continue;
        const std::string first = line.substr(1, line.find('|', 1) - 1);
        for (const std::string& word : dashed_words(first, "`", '`')) words.insert(word);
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
