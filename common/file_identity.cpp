#include "file_identity.hpp"

#include <sys/stat.h>

#include <tuple>

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool file_place::operator<(const file_place& o) const {
    return std::tie(made, dev, ino, entry) < std::tie(o.made, o.dev, o.ino, o.entry);
}

bool file_place::operator==(const file_place& o) const {
    return std::tie(made, dev, ino, entry) == std::tie(o.made, o.dev, o.ino, o.entry);
}

std::optional<file_place> place_of(const std::string& name) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) return file_place{true, st.st_dev, st.st_ino, ""};
    const std::size_t slash = name.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0) return std::nullopt;
    return file_place{false, st.st_dev, st.st_ino, slash == std::string::npos ? name : name.substr(slash + 1)};
}

bool same_place(const std::string& a, const std::string& b) {
    const std::optional<file_place> pa = place_of(a);
    return pa && pa == place_of(b);
}

std::optional<std::pair<std::string, std::string>> output_overwriting_input(
    const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    for (const std::string& out : outputs) {
        struct stat so;
        if (stat(out.c_str(), &so) != 0) continue;  // not there yet: cannot be an input
        for (const std::string& in : inputs) {
            struct stat si;
            if (stat(in.c_str(), &si) == 0 && si.st_dev == so.st_dev && si.st_ino == so.st_ino)
                return std::make_pair(out, in);
        }
    }
    return std::nullopt;
}
