/*
 * Decides whether path names lead to the same file by comparing the device and inode numbers from
 * stat, so different spellings, symbolic links and hard links are seen through. place_of extends
 * this to outputs that do not exist yet by identifying their directory and last name component.
 * Character devices such as /dev/null are left out of the clash checks, because naming one twice
 * does no harm. Answers describe the file system at the moment of the call; nothing is opened or
 * locked.
 */
#include "file_identity.hpp"

#include <sys/stat.h>

#include <tuple>

// Names that cannot be examined give false, even when both strings are equal.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino && !S_ISCHR(sa.st_mode);
}

bool is_character_device(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool file_place::operator<(const file_place& o) const {
    // Uses the same members as operator==, so an ordered container treats two places as duplicates
    // exactly when they are equal.
    return std::tie(made, dev, ino, entry) < std::tie(o.made, o.dev, o.ino, o.entry);
}

bool file_place::operator==(const file_place& o) const {
    return std::tie(made, dev, ino, entry) == std::tie(o.made, o.dev, o.ino, o.entry);
}

std::optional<file_place> place_of(const std::string& name) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode)) return std::nullopt;
        // The entry stays empty so that two links to one file compare equal whatever they are
        // called.
        return file_place{true, st.st_dev, st.st_ino, ""};
    }
    const std::size_t slash = name.find_last_of('/');
    // "out" lies in ".", and "/out" in "/"; taking the text before the slash would give an empty
    // directory name for the latter.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0) return std::nullopt;
    // With the directory resolved, "out" and "./out" give the same place before either exists.
    return file_place{false, st.st_dev, st.st_ino, slash == std::string::npos ? name : name.substr(slash + 1)};
}

bool same_place(const std::string& a, const std::string& b) {
    const std::optional<file_place> pa = place_of(a);
    // Two empty optionals compare equal, so pa is tested first; otherwise two devices or two
    // unreachable paths would count as one place.
    return pa && pa == place_of(b);
}

std::optional<std::pair<std::string, std::string>> output_overwriting_input(
    const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    for (const std::string& out : outputs) {
        struct stat so;
        if (stat(out.c_str(), &so) != 0) continue;  // not there yet: cannot be an input
        if (S_ISCHR(so.st_mode)) continue;
        for (const std::string& in : inputs) {
            struct stat si;
            if (stat(in.c_str(), &si) == 0 && si.st_dev == so.st_dev && si.st_ino == so.st_ino)
                return std::make_pair(out, in);
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> pipe_named_twice(const std::vector<std::string>& inputs) {
    std::vector<std::pair<std::size_t, struct stat>> pipes;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        struct stat st;
        // Only FIFOs and sockets go on, since a regular file can be opened and read again from its
        // start.
        if (stat(inputs[i].c_str(), &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) continue;
        // The earlier index comes first: for inputs a, p, b, p the result is (1, 3).
        for (const auto& [j, earlier] : pipes)
            if (earlier.st_dev == st.st_dev && earlier.st_ino == st.st_ino) return std::make_pair(j, i);
        pipes.emplace_back(i, st);
    }
    return std::nullopt;
}

std::string pipe_named_twice_refusal(const std::string& first, const std::string& first_option,
                                     const std::string& second, const std::string& second_option) {
    const std::string why = ", which can be read only once; give each option a file of its own";
    // When the names differ, the other message shows both, as the user may not know that they lead
    // to one pipe.
    if (first == second)
        return "[" + first + "] is given as " + first_option + " and as " + second_option + ", but it is a pipe" + why;
    return "[" + first + "] given as " + first_option + " and the file [" + second + "] given as " + second_option +
           " are one pipe" + why;
}

std::string pipe_named_twice_refusal(const std::vector<std::pair<std::string, std::string>>& inputs) {
    std::vector<std::string> names;
    for (const auto& in : inputs) names.push_back(in.first);
    const auto twice = pipe_named_twice(names);
    // An empty string means that no pipe is shared, so callers can test the result for emptiness.
    if (!twice) return "";
    const auto& [first, first_option] = inputs[twice->first];
    const auto& [second, second_option] = inputs[twice->second];
    return pipe_named_twice_refusal(first, first_option, second, second_option);
}
