// Texts that every end-to-end expectation of veltrane2 shares: the banner,
// the error layout and the opening of the reading sequence.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "e2e.hpp"

namespace expected {

inline std::string command_text(const std::vector<std::string>& args) {
    std::string text = std::string("Command-line input: ") + PROGRAM_PATH;
    for (const auto& a : args) text += " " + a;
    return text + "\n";
}

inline std::string banner(const std::string& seed, const std::vector<std::string>& args) {
    return "\n======================\n VELTRANE version 2.0.0 \n======================\n\n\n"
           "The seed for the random number generator is " +
           seed + ".\n\n" + command_text(args);
}

inline std::string error(const std::string& message) { return "\n" + message + "\n\n"; }

inline const std::string goodbye = "\nHave a nice day!\n";

inline const std::string data_processing =
    "\n-----------------\n Data processing \n-----------------\n";

// A section header: an empty line, the title and the file-name line.
inline std::string section(const std::string& title, const std::string& file) {
    return "\n" + title + "\n --filename=[" + file + "]\n";
}

// The opening of the reading sequence and the map section for a map file
// named "m.txt" with `inside` points in the region.
inline std::string map_lines(int inside) {
    return data_processing + section("-reading genetic map from -m file", "m.txt") + " --read " +
           std::to_string(inside) + " SNPs in the analysis interval+buffer region\n";
}

inline const std::string no_sites_removed =
    "\n-removing SNPs that violate the hierarchical data requirements\n --no SNPs removed\n";

// A case run with "-seed 5" among its arguments and "-o r": standard output
// is the banner, `tail` and (on status 0) the closing line; the summary log
// "r_summary" holds the same without the closing line.
inline e2e::Case logged(const std::string& name, std::vector<std::string> args, int status,
                        const std::string& tail,
                        std::vector<std::pair<std::string, std::string>> more_files = {}) {
    e2e::Case c;
    c.name = name;
    c.status = status;
    const std::string head = banner("5", args);
    c.args = std::move(args);
    c.stdout_exact = head + tail + (status == 0 ? goodbye : "");
    c.files = {{"{dir}/r_summary", head + tail}};
    for (auto& f : more_files) c.files.push_back(std::move(f));
    return c;
}

}  // namespace expected
