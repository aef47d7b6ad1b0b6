#include "file_identity.hpp"

#include <sys/stat.h>

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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
